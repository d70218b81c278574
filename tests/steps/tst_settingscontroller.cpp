/*
 * Tests the step that writes attenuation, link frequency and EPC size to a reader and then saves
 * them permanently, against a simulated reader that records the frames it receives. A test usually
 * connects the harness, writes the step's group into the graph, creates the step, lets init()
 * check it and calls run(). It then compares the frames, messages, errors and report with what the
 * stored values call for. Three rules run through the tests: only items switched on are sent, the
 * save comes last, and a failure in the midst of a run is followed by a restore.
 */
#include "readerstepharness.h"
#include "settingscontroller.h"
#include "settingscontrollersettings.h"

#include <QtTest>

namespace {

const QString catalogueName = QStringLiteral("Set Settings Permanent");
// The step's key followed by its index. Tests write their values here before create(), so that the
// step finds them when it reads its settings.
const QString group = QStringLiteral("SetSettingsPerm_0");
// Printed as the last line of the settings list, after an empty line, even when no item is
// switched on.
const QString caution = QStringLiteral(
        "CAUTION: Some elements restore factory settings and thus overwrite these settings!!!");

// Yields null for a step of another class. identity() verifies the cast once; the other tests rely
// on it and use the result directly.
SettingsController *settingsStep(Controller *step)
{
    return qobject_cast<SettingsController *>(step);
}

// The simulated reader's firmware takes the RF commands under their older codes (02-81).
QByteArray attenuationFrame(quint16 steps)
{
    QByteArray payload;
    // The high byte goes first: 7 becomes 00 07 and 65535 becomes FF FF. The parameter is 16 bits
    // wide, so a larger number cannot be expressed in this frame at all.
    payload.append(char(steps >> 8)).append(char(steps & 0xFF));
    return SimFrame::encode(0x02, 0x81, payload);
}

// Both frames carry no payload. A good run ends with the save frame, a failed one with the restore
// frame, and the tests tell the two endings apart by them.
const QByteArray saveFrame = SimFrame::encode(0x03, 0x21, QByteArray());
const QByteArray restoreFrame = SimFrame::encode(0x03, 0x20, QByteArray());

} // namespace

class TstSettingsController : public QObject
{
    Q_OBJECT

private slots:
    void identity()
    {
        // No connection is made here: the step's names, flags and dialog must be available without
        // a reader.
        ReaderStepHarness h;
        Controller *step = h.create(catalogueName);
        QVERIFY(settingsStep(step));
        QCOMPARE(step->key, QStringLiteral("SetSettingsPerm"));
        QCOMPARE(step->name, QStringLiteral("Set Settings Permanent"));
        QVERIFY(!step->replugAfter);
        QVERIFY(!step->longWaitAfter);
        QVERIFY(step->hasSettings);
        QVERIFY(step->inherits("QzatTraceModule"));
        QCOMPARE(dynamic_cast<QzatTraceModule *>(step)->moduleName(),
                 QzatTraceModule::padName(QStringLiteral("SettingsController")));
        auto *dialog = settingsStep(step)->dialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Set Settings Permanent - Settings"));
        QCOMPARE(ReaderStepHarness::widget<QLabel>(dialog, "moduleLabel")->text(),
                 QStringLiteral("Set Settings"));
        // The list position is what the graph stores and the reader receives, so the number of
        // entries and their order matter. Index 2, the default, stands for 160 kHz.
        QCOMPARE(ReaderStepHarness::widget<QComboBox>(dialog, "linkFrequComboBox")->count(), 6);
        QCOMPARE(ReaderStepHarness::widget<QComboBox>(dialog, "linkFrequComboBox")->itemText(2),
                 QStringLiteral("160 kHz"));
        // The dialog stops at 99, although the graph may hold and the step may send attenuations
        // up to 65535.
        QCOMPARE(ReaderStepHarness::widget<QSpinBox>(dialog, "attenuationSpinBox")->maximum(), 99);
        QCOMPARE(ReaderStepHarness::widget<QSpinBox>(dialog, "epcSizeSpinBox")->singleStep(), 2);
    }

    // What a group reads as; a save writes all six keys back as they were read.
    void graphKeys_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("expected"); // the record, flattened

        // The six figures are switch and value for attenuation, link frequency and EPC size in
        // turn. An empty group therefore reads as everything off, with 0, 2 and 6 as the values.
        QTest::newRow("missing keys") << QVariantMap() << "0 0 0 2 0 6";
        QTest::newRow("all set") << QVariantMap{{"SetAttenuation", true},   {"Attenuation", 17},
                                                {"SetLinkFreuqency", true}, {"LinkFrequency", 4},
                                                {"SetEPCsize", true},       {"EPCsize", 12}}
                                 << "1 17 1 4 1 12";
        // Only the graph file's own spelling switches the link frequency on.
        QTest::newRow("switch spelled otherwise")
                << QVariantMap{{"SetLinkFrequency", true}} << "0 0 0 2 0 6";
        // Reading does not cut or limit the number: the record holds 70000 although the frame has
        // room for 16 bits only. Refusing it is left to the check.
        QTest::newRow("attenuation beyond the dialog")
                << QVariantMap{{"SetAttenuation", true}, {"Attenuation", 70000u}}
                << "1 70000 0 2 0 6";
    }
    void graphKeys()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, expected);
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.writeGroup(group, stored);
        Controller *step = h.create(catalogueName);
        // The result is not verified because the row with 70000 is refused by the check. The
        // values are read all the same, and only they are compared here.
        h.init();
        const SettingsController::Settings s = settingsStep(step)->currentSettings();
        const QString flat = QStringLiteral("%1 %2 %3 %4 %5 %6")
                                     .arg(int(s.setAttenuation))
                                     .arg(s.attenuation)
                                     .arg(int(s.setLinkFrequency))
                                     .arg(s.linkFrequency)
                                     .arg(int(s.setEpcSize))
                                     .arg(s.epcSize);
        QCOMPARE(flat, expected);

        // Saved into a fresh file: every key, in the stored forms.
        // Saved into an emptied group: every key, in its stored form.
        QSettings &copy = *h.graph;
        copy.remove(group);
        step->saveSettings(QDir(h.graphPath()));
        copy.beginGroup(group);
        QCOMPARE(copy.childKeys().size(), 6);
        // The switches are compared as booleans and the numbers as text, so the test does not
        // depend on the type in which QSettings hands a value back.
        QCOMPARE(copy.value("SetAttenuation").toBool(), s.setAttenuation);
        QCOMPARE(copy.value("Attenuation").toString(), QString::number(s.attenuation));
        QCOMPARE(copy.value("SetLinkFreuqency").toBool(), s.setLinkFrequency);
        QCOMPARE(copy.value("LinkFrequency").toString(), QString::number(s.linkFrequency));
        QCOMPARE(copy.value("SetEPCsize").toBool(), s.setEpcSize);
        QCOMPARE(copy.value("EPCsize").toString(), QString::number(s.epcSize));
    }

    void checkLists_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QStringList>("lines");

        // With all three items off the list still ends with the empty line and the caution,
        // because the run will save on the reader even then.
        QTest::newRow("all off") << QVariantMap() << QStringList{QString(), caution};
        QTest::newRow("all on") << QVariantMap{{"SetAttenuation", true},   {"Attenuation", 7},
                                               {"SetLinkFreuqency", true}, {"LinkFrequency", 2},
                                               {"SetEPCsize", true},       {"EPCsize", 8}}
                                << QStringList{" Attenuation:          7",
                                               " LinkFrequency         2",
                                               " EPCsize:              8", QString(), caution};
        // An item switched off is neither shown nor refused.
        QTest::newRow("off items unchecked")
                << QVariantMap{{"Attenuation", 70000u}, {"EPCsize", 300}}
                << QStringList{QString(), caution};
    }
    void checkLists()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QStringList, lines);
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.writeGroup(group, stored);
        h.create(catalogueName);
        QVERIFY(h.init());
        // The connection lines come first in any case; the row supplies only what follows them.
        // The whole list is compared, so a line for an item that is switched off would fail the
        // test.
        const QStringList expected
                = QStringList{"Settings:", " Reader Interface:     TCP",
                              " Reader Address:       " + h.globals.readerAddress(0)}
                + lines;
        QCOMPARE(h.messages(), expected);
        QVERIFY(h.errors().isEmpty());
    }

    void checkWithoutConnection()
    {
        ReaderStepHarness h;
        h.create(catalogueName);
        QVERIFY(!h.init());
        QCOMPARE(h.errors(),
                 QStringList{
                         "\nERROR: Settings invalid or missing\nReader connection is not set. \n"});
        // Without a connection not even the settings are listed, unlike a refused value, which is
        // shown and then refused.
        QVERIFY(h.messages().isEmpty());
    }

    // Values that the reader could not take as they would be documented.
    void checkRefuses_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("reasons");

        // The first number above the range: its lower 16 bits are all 0, so a cut value would go
        // out as attenuation 0 while the report said 65536.
        QTest::newRow("attenuation above 16 bits")
                << QVariantMap{{"SetAttenuation", true}, {"Attenuation", 65536}}
                << " Attenuation:          65536"
                << "Attenuation is not a number from 0 to 65535. \n";
        // A text that is no number is shown as it was stored instead of being replaced by 0, which
        // would pass the range check.
        QTest::newRow("attenuation no number")
                << QVariantMap{{"SetAttenuation", true}, {"Attenuation", "ten"}}
                << " Attenuation:          ten"
                << "Attenuation is not a number from 0 to 65535. \n";
        // 258 is 0x102. Cut to one byte it would become 2, a perfectly usable index, and the
        // mistake would go unnoticed.
        QTest::newRow("link frequency above a byte")
                << QVariantMap{{"SetLinkFreuqency", true}, {"LinkFrequency", 258}}
                << " LinkFrequency         258"
                << "LinkFrequency is not a number from 0 to 255. \n";
        // Below the range: kept in one byte, -2 would turn into 254.
        QTest::newRow("negative EPC size")
                << QVariantMap{{"SetEPCsize", true}, {"EPCsize", -2}} << " EPCsize:              -2"
                << "EPCsize is not a number from 0 to 255. \n";
        // The check does not stop at the first bad value. Its reasons are strung together in the
        // order attenuation, link frequency, EPC size.
        QTest::newRow("two at once") << QVariantMap{{"SetAttenuation", true},
                                                    {"Attenuation", 99999},
                                                    {"SetEPCsize", true},
                                                    {"EPCsize", 256}}
                                     << " Attenuation:          99999"
                                     << "Attenuation is not a number from 0 to 65535. \n"
                                        "EPCsize is not a number from 0 to 255. \n";
    }
    // Goes through the three places where a refused value could do harm: the check itself, saving
    // the graph and a run that is started in spite of the check.
    void checkRefuses()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, shown);
        QFETCH(QString, reasons);
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.writeGroup(group, stored);
        Controller *step = h.create(catalogueName);
        QVERIFY(!h.init());
        QVERIFY(h.messages().contains(shown));
        QCOMPARE(h.errors(), QStringList{"\nERROR: Settings invalid or missing\n" + reasons});

        // Saved back as it stands, so that nothing of the file is lost.
        step->saveSettings(QDir(h.graphPath()));
        h.graph->beginGroup(group);
        // Compared with the stored texts and not with the record, whose numeric fields could not
        // hold a value such as "ten".
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QCOMPARE(h.graph->value(it.key()).toString(), it.value().toString());
        h.graph->endGroup();

        // A run started anyway sends nothing the check refused.
        QVERIFY(h.run());
        // run() tells that the run came to its end, lastOk() whether it succeeded. The run is
        // expected to end, but with the same error as the check.
        QVERIFY(!h.lastOk());
        QCOMPARE(h.errors().first(), "\nERROR: Settings invalid or missing\n" + reasons);
        // None of the three kinds of frame may have gone out: attenuation (02-81), parameter write
        // (03-30) or save (03-21).
        QVERIFY(h.payloadsOf(0x02, 0x81).isEmpty());
        QVERIFY(h.payloadsOf(0x03, 0x30).isEmpty());
        QVERIFY(h.payloadsOf(0x03, 0x21).isEmpty());
    }

    void runSendsTheSwitchedOnItems_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QVariantMap>("report");

        const QVariantMap all{{"SetAttenuation", true},   {"Attenuation", 7},
                              {"SetLinkFreuqency", true}, {"LinkFrequency", 2},
                              {"SetEPCsize", true},       {"EPCsize", 8}};
        // The order is part of the expectation: attenuation, the parameter at 0x0020 for the link
        // frequency, the one at 0x0023 for the EPC size, and the save last, since it has to cover
        // what was set before.
        const QList<QByteArray> allFrames{
                attenuationFrame(7),
                ReaderStepHarness::setParamFrame(0x0020, QByteArray::fromHex("02")),
                ReaderStepHarness::setParamFrame(0x0023, QByteArray::fromHex("08")), saveFrame};
        // The report uses its own names, so "EpcSize" here belongs to "EPCsize" in the graph. The
        // values are documented as text.
        const QVariantMap allReport{{"Attenuation", "7"}, {"LinkFrequency", "2"}, {"EpcSize", "8"}};
        // The frames must be the same over both transports, so one set of values serves for two
        // rows.
        for (const QString transport : {"tcp", "serial"})
            QTest::newRow(qPrintable("all on " + transport))
                    << transport << all << allFrames << allReport;
        // A step with nothing switched on still saves what the reader currently has and reports
        // success with an empty record.
        QTest::newRow("all off: only the save")
                << "tcp" << QVariantMap() << QList<QByteArray>{saveFrame} << QVariantMap();
        // 70000 cannot reach the reader whole: the check refuses it (see checkRefuses); the
        // largest value the frame holds goes out as it is.
        QTest::newRow("attenuation 65535")
                << "tcp" << QVariantMap{{"SetAttenuation", true}, {"Attenuation", 65535}}
                << QList<QByteArray>{attenuationFrame(65535), saveFrame}
                << QVariantMap{{"Attenuation", "65535"}};
        // 255 is the largest value one byte holds and goes out as ff. With the other items off,
        // neither their frames nor their report entries may appear.
        QTest::newRow("EPC size only")
                << "tcp" << QVariantMap{{"SetEPCsize", true}, {"EPCsize", 255}}
                << QList<QByteArray>{ReaderStepHarness::setParamFrame(0x0023,
                                                                      QByteArray::fromHex("ff")),
                                     saveFrame}
                << QVariantMap{{"EpcSize", "255"}};
    }
    void runSendsTheSwitchedOnItems()
    {
        QFETCH(QString, transport);
        QFETCH(QVariantMap, stored);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QVariantMap, report);
        ReaderStepHarness h;
        QVERIFY(h.connect(transport));
        // Raises the simulated reader's own limit. Otherwise the row with 65535 would depend on
        // what that reader accepts and not on what the step sends.
        h.sim.updateState([](SimReaderState &s) { s.maxAttenuation = 0xFFFF; });
        h.writeGroup(group, stored);
        h.create(catalogueName);
        QVERIFY(h.init());
        QVERIFY(h.run());
        QVERIFY2(h.lastOk(), qPrintable(h.errors().join(QString())));

        // From the step's first frame on: its items, the save, and no restore after it.
        const QList<QByteArray> received = h.stepFrames();
        // Frames received before the step's first item are skipped. From there on the rest must
        // match exactly, so an additional frame at the end fails the comparison as well.
        const int first = received.indexOf(frames.first());
        QVERIFY(first >= 0);
        QCOMPARE(received.mid(first), frames);
        QCOMPARE(h.restores(), 0);
        QCOMPARE(h.sim.state().settingsSaved, 1);

        const ReportTask task = h.reportTask();
        QCOMPARE(task.name, QStringLiteral("SetSettingsPerm"));
        QVERIFY(task.result);
        const QVariantMap documented = h.documented();
        QCOMPARE(documented, report);
        // 10 is the type number of QString in QMetaType, the text form expected for these values.
        for (int type : h.documentedTypes())
            QCOMPARE(type, 10); // text
        QVERIFY(h.messages().contains("Assigning Settings \n"));
        // The 2 is written out because the rows that switch the link frequency on all use that
        // value. A new row with another one needs this line adapted.
        if (stored.value("SetLinkFreuqency").toBool())
            QVERIFY(h.messages().contains("Assigning LinkFrequency 2\n"));
    }

    // Each failure stops the later items, documents nothing and is followed by the restore.
    void runFailures_data()
    {
        QTest::addColumn<int>("failingCommand"); // cmd1 << 8 | cmd2, or the parameter address
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("paramWrites");

        // The last column counts the parameter writes that reach the reader, the failing one
        // included: attenuation comes before both, so 0; the link frequency is the first, so 1;
        // the EPC size is the second, so 2. When the save fails, both have been made.
        QTest::newRow("attenuation") << 0x0281 << "Could not set Attenuation." << 0;
        QTest::newRow("link frequency") << 0x0020 << "Could not set LinkFrequency." << 1;
        QTest::newRow("EPC size") << 0x0023 << "Could not set EpcSize." << 2;
        QTest::newRow("save") << 0x0321 << "Could not save settings permamnent." << 2;
    }
    void runFailures()
    {
        QFETCH(int, failingCommand);
        QFETCH(QString, text);
        QFETCH(int, paramWrites);
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.writeGroup(group,
                     {{"SetAttenuation", true},
                      {"Attenuation", 3},
                      {"SetLinkFreuqency", true},
                      {"LinkFrequency", 5},
                      {"SetEPCsize", true},
                      {"EPCsize", 10}});
        h.create(catalogueName);
        QVERIFY(h.init());
        // Parameter writes share one command, so they have to be told apart by address. Numbers
        // below 0x0100 are such addresses, here 0x0020 and 0x0023; the others are commands, as
        // 0x0281 splits into 0x02 and 0x81.
        if (failingCommand > 0xFF00 || failingCommand < 0x0100) {
            // A parameter write: fail the one at that address.
            h.failParameterWrite(quint16(failingCommand));
        } else {
            h.sim.scriptAlways(quint8(failingCommand >> 8), quint8(failingCommand),
                               SimResponse::failure(0x01));
        }
        QVERIFY(h.run());
        QVERIFY(!h.lastOk());
        QCOMPARE(h.errors(), QStringList{"\nERROR: " + text});
        // Shows that the run stopped at the failing item: an item after it would raise the count.
        QCOMPARE(h.payloadsOf(0x03, 0x30).size(), paramWrites);
        // The restore must come last, so that items already set before the failure do not stay in
        // effect on the reader.
        QCOMPARE(h.stepFrames().last(), restoreFrame);
        QCOMPARE(h.restores(), 1);
        // A failed run still files its task, with a negative result and no values.
        QVERIFY(h.taskFiled());
        QVERIFY(h.documented().isEmpty());
        QVERIFY(!h.reportTask().result);
    }

    // The attenuation goes to any reader; the MOX items need a MOX reader.
    void plainReader_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("ok");
        QTest::newRow("attenuation only")
                << QVariantMap{{"SetAttenuation", true}, {"Attenuation", 9}} << true;
        // No link frequency is stored, so the default 2 would apply. The switch alone is enough to
        // make the run need a MOX reader.
        QTest::newRow("attenuation and link frequency") << QVariantMap{{"SetAttenuation", true},
                                                                       {"Attenuation", 9},
                                                                       {"SetLinkFreuqency", true}}
                                                        << false;
        QTest::newRow("EPC size") << QVariantMap{{"SetEPCsize", true}} << false;
    }
    void plainReader()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, ok);
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.sim.updateState([](SimReaderState &s) { s.readerType = 0x01000001; });
        h.writeGroup(group, stored);
        // The step is built here and handed over with take() instead of being made by create(),
        // because it has to be the variant that works on a plain reader.
        h.take(new OnPlainReader<SettingsController>(&h.sim, 0, 1));
        // The check passes even for the rows that fail later: the kind of reader is no reason for
        // refusal until the run.
        QVERIFY(h.init());
        QVERIFY(h.run());
        QCOMPARE(h.lastOk(), ok);
        // The attenuation is sent before the first MOX item is reached, so it goes out even in the
        // row that fails afterwards. Only the row without that key expects no such frame.
        QCOMPARE(h.payloadsOf(0x02, 0x81).size(), stored.contains("Attenuation") ? 1 : 0);
        QVERIFY(h.payloadsOf(0x03, 0x30).isEmpty());
        if (ok) {
            QCOMPARE(h.payloadsOf(0x03, 0x21).size(), 1);
            QCOMPARE(h.restores(), 0);
        } else {
            QCOMPARE(h.errors(), QStringList{"\nERROR: Reader is no MOX reader."});
            // A run that stopped early must not save, or the attenuation set so far would become
            // permanent. The restore comes in its place.
            QVERIFY(h.payloadsOf(0x03, 0x21).isEmpty());
            QCOMPARE(h.stepFrames().last(), restoreFrame);
        }
    }

    void dialogRoundTrip()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.writeGroup(group,
                     {{"SetLinkFreuqency", true},
                      {"LinkFrequency", 3},
                      {"SetEPCsize", true},
                      {"EPCsize", 300}});
        Controller *step = h.create(catalogueName);
        QVERIFY(!h.init()); // 300 is refused
        // Both spies are created after init(), so they count only what the dialogs cause. Their
        // counts add up over the whole test.
        QSignalSpy initState(step, &Controller::initStateChanged);
        QSignalSpy changed(step, &Controller::settingsChanged);

        // Cancelled: nothing changes, no new check.
        ReaderStepHarness::answerDialog(
                [](QDialog *d) {
                    QDialog *ui = d;
                    ReaderStepHarness::widget<QCheckBox>(ui, "attenuationCheckBox")
                            ->setChecked(true);
                },
                false);
        step->showSettings();
        QCOMPARE(initState.count(), 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!settingsStep(step)->currentSettings().setAttenuation);

        // Accepted: the widgets showed the record, and the record takes their values.
        QString shown;
        ReaderStepHarness::answerDialog(
                [&shown](QDialog *d) {
                    QDialog *ui = d;
                    shown = QStringLiteral("%1 %2 %3")
                                    .arg(int(ReaderStepHarness::widget<QCheckBox>(
                                                     ui, "linkFrequCheckBox")
                                                     ->isChecked()))
                                    .arg(ReaderStepHarness::widget<QComboBox>(ui,
                                                                              "linkFrequComboBox")
                                                 ->currentText())
                                    .arg(ReaderStepHarness::widget<QSpinBox>(ui, "epcSizeSpinBox")
                                                 ->value());
                    ReaderStepHarness::widget<QCheckBox>(ui, "attenuationCheckBox")
                            ->setChecked(true);
                    ReaderStepHarness::widget<QSpinBox>(ui, "attenuationSpinBox")->setValue(42);
                    ReaderStepHarness::widget<QComboBox>(ui, "linkFrequComboBox")
                            ->setCurrentIndex(5);
                    ReaderStepHarness::widget<QSpinBox>(ui, "epcSizeSpinBox")->setValue(14);
                },
                true);
        step->showSettings();
        // Index 3 shows as 213 kHz. The EPC size was stored as 300 but the record keeps it in one
        // byte, so the dialog shows 300 - 256 = 44.
        QCOMPARE(shown, QStringLiteral("1 213 kHz 44"));
        const SettingsController::Settings s = settingsStep(step)->currentSettings();
        QVERIFY(s.setAttenuation);
        QCOMPARE(s.attenuation, 42u);
        // Converted to int so that both sides of QCOMPARE have the same type and a failure prints
        // numbers instead of characters.
        QCOMPARE(int(s.linkFrequency), 5);
        QCOMPARE(int(s.epcSize), 14);
        QCOMPARE(initState.count(), 1);
        // The refused 300 has been replaced by the 14 from the dialog, so the new check passes and
        // the step becomes ready for use.
        QCOMPARE(initState.first().first().toBool(), true);
        QCOMPARE(changed.count(), 1);
        QVERIFY(step->initOk);

        // Unchanged and accepted again: still a new check and a change.
        ReaderStepHarness::answerDialog(nullptr, true);
        step->showSettings();
        // The second of each: accepting triggers the check and the signal without comparing old
        // and new values.
        QCOMPARE(initState.count(), 2);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(settingsStep(step)->currentSettings().epcSize, quint8(14));
    }

    // An index the list does not show is sent as it is, and an unchanged dialog keeps it.
    void indexBeyondTheList()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        // The list has six entries, 0 to 5, so 9 has none to select. The check lets it pass
        // because it only asks for a number from 0 to 255.
        h.writeGroup(group, {{"SetLinkFreuqency", true}, {"LinkFrequency", 9}});
        Controller *step = h.create(catalogueName);
        QVERIFY(h.init());
        ReaderStepHarness::answerDialog(nullptr, true);
        step->showSettings();
        // Accepting a dialog in which nothing could be selected must not replace the 9 by another
        // index or by the -1 of an empty selection.
        QCOMPARE(int(settingsStep(step)->currentSettings().linkFrequency), 9);
        QVERIFY(h.run());
        QVERIFY(h.lastOk());
        // The payload starts with the address 0x0020 and ends with 09, the stored index, unchanged
        // on its way to the reader.
        QCOMPARE(h.payloadsOf(0x03, 0x30), QList<QByteArray>{QByteArray::fromHex("00200109")});
    }
};

// The generated main() runs the private slots in the order of their declaration and skips the ones
// ending in _data, which it calls only to fill the rows of the test they belong to.
QTEST_MAIN(TstSettingsController)
#include "tst_settingscontroller.moc"
