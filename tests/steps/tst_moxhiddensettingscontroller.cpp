/*
 * Takes a step that writes the reader parameters 0xFF01 to 0xFF04 from its settings group to the
 * frames a simulated reader receives. The usual path is to connect a harness, write the group,
 * create the step from the catalogue, let init() load and check the values, then run it and
 * compare messages, errors, frames and report. Each test body builds its own harness, so no reader
 * or settings state passes from one data row to the next. The frequency offset recurs throughout
 * because it has three forms: unsigned 32-bit in the file, signed on screen and 24 bits in the
 * frame.
 */
#include "moxhiddensettingscontroller.h"
#include "moxhiddensettingscontrollersettings.h"
#include "readerstepharness.h"

#include <QtTest>

namespace {

// The catalogue entry is worded differently from the step's own name, which identity() expects to
// be "Assign Hidden Settings", so one cannot stand in for the other.
const QString catalogueName = QStringLiteral("Set Hidden Settings (MOX)");
// The step's key with _0 appended. Tests fill this group before init() and read it again after
// saveSettings().
const QString group = QStringLiteral("HiddenSettings_0");
// Carries no payload. It is expected as the last frame of a run whether the writes succeed, one of
// them fails or the reader type is refused.
const QByteArray restoreFrame = SimFrame::encode(0x03, 0x20, QByteArray());

// Gives null for a step of another class. identity() checks that once, and the other tests then
// use the result directly.
MoxHiddenSettingsController *hiddenStep(Controller *step)
{
    return qobject_cast<MoxHiddenSettingsController *>(step);
}

// Puts the settings into one line so that a mismatch shows all values together. The order matters:
// graphKeys() splits the expected text at the spaces and picks values by position. The switches
// are cast to int so that they read 0 or 1.
QString flat(const MoxHiddenSettingsController::Settings &s)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(s.minAttenuation)
            .arg(s.frequencyOffset)
            .arg(s.frequencyList)
            .arg(int(s.setDefaultModulatorSettings))
            .arg(int(s.prAskModulation))
            .arg(int(s.lowPassFilterEnabled));
}

// The number of hex digits sets the width of the value: "05" is one byte, "fffff6" three and
// "00000001" four. Leading zeros therefore have to be written out.
QByteArray param(quint16 address, const char *hex)
{
    return ReaderStepHarness::setParamFrame(address, QByteArray::fromHex(hex));
}

} // namespace

class TstMoxHiddenSettingsController : public QObject
{
    Q_OBJECT

private slots:
    // Runs without connect() or init(), so names, flags and dialog have to be in place as soon as
    // the step has been created.
    void identity()
    {
        ReaderStepHarness h;
        Controller *step = h.create(catalogueName);
        QVERIFY(hiddenStep(step));
        QCOMPARE(step->key, QStringLiteral("HiddenSettings"));
        QCOMPARE(step->name, QStringLiteral("Assign Hidden Settings"));
        QVERIFY(!step->replugAfter && !step->longWaitAfter && step->hasSettings);
        QVERIFY(step->inherits("QzatTraceModule"));
        QCOMPARE(dynamic_cast<QzatTraceModule *>(step)->moduleName(),
                 QzatTraceModule::padName(QStringLiteral("MoxHiddenSettingsController")));
        auto *dialog = hiddenStep(step)->dialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Assign Hidden Settings - Settings"));
        QCOMPARE(ReaderStepHarness::widget<QLabel>(dialog, "moduleLabel")->text(),
                 QStringLiteral("MOX - Hidden Settings"));
        // The dialog is much narrower than the check on loaded values: it stops at 1000 kHz either
        // way, while a value from the file may use the full signed 24 bits.
        QCOMPARE(ReaderStepHarness::widget<QSpinBox>(dialog, "freqOffsetSpinBox")->minimum(),
                 -1000);
        QCOMPARE(ReaderStepHarness::widget<QSpinBox>(dialog, "freqOffsetSpinBox")->maximum(), 1000);
        // The position in the list is itself the stored value, as dialogRoundTrip() shows by
        // choosing index 3 and getting frequencyList 3. Reordering the entries would change the
        // meaning of saved settings.
        QCOMPARE(ReaderStepHarness::widget<QComboBox>(dialog, "defaultFrequencyListBox")
                         ->itemText(3),
                 QStringLiteral("Japan"));
    }

    void graphKeys_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("savedOffset");

        QTest::newRow("missing keys") << QVariantMap() << "0 0 0 0 0 0"
                                      << "0";
        // The file holds the offset as an unsigned 32-bit pattern: 4294967286 is 2^32 - 10, so it
        // loads as -10 and has to be saved as 4294967286 again.
        QTest::newRow("negative offset")
                << QVariantMap{{"MinAttenuation", 12},      {"FrequencyOffset", 4294967286u},
                               {"FrequencyList", 2},        {"SetDefaultModulatorSettings", true},
                               {"PR-ASK-Modulation", true}, {"LowPassFilterEnabled", false}}
                << "12 -10 2 1 1 0"
                << "4294967286";
        QTest::newRow("positive offset")
                << QVariantMap{{"FrequencyOffset", 250}, {"LowPassFilterEnabled", true}}
                << "0 250 0 0 0 1"
                << "250";
    }
    // Checks both directions of the settings file: first what init() makes of the stored keys,
    // then what saveSettings() writes for the same values.
    void graphKeys()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, expected);
        QFETCH(QString, savedOffset);
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.writeGroup(group, stored);
        Controller *step = h.create(catalogueName);
        QVERIFY(h.init());
        QCOMPARE(flat(hiddenStep(step)->currentSettings()), expected);

        // Saved into an emptied group: every key, in its stored form.
        QSettings &copy = *h.graph;
        // Without this the keys written at the start would still be there, and the comparisons
        // below would pass even if saveSettings() wrote nothing.
        copy.remove(group);
        step->saveSettings(QDir(h.graphPath()));
        copy.beginGroup(group);
        // Six even for the row that stored no keys at all, so defaults are written out too.
        QCOMPARE(copy.childKeys().size(), 6);
        QCOMPARE(copy.value("FrequencyOffset").toString(), savedOffset);
        // Position 1, the offset, is left out below because its saved form differs from the signed
        // one in this text; savedOffset covers it.
        const QStringList parts = expected.split(' ');
        QCOMPARE(copy.value("MinAttenuation").toString(), parts.at(0));
        QCOMPARE(copy.value("FrequencyList").toString(), parts.at(2));
        QCOMPARE(copy.value("SetDefaultModulatorSettings").toBool(), parts.at(3) == "1");
        QCOMPARE(copy.value("PR-ASK-Modulation").toBool(), parts.at(4) == "1");
        QCOMPARE(copy.value("LowPassFilterEnabled").toBool(), parts.at(5) == "1");
    }

    // Compares the complete list, so an extra, missing or reordered line fails. The modulator bit
    // is listed as 1 although SetDefaultModulatorSettings is 0: the listing shows what is stored,
    // not what will be sent.
    void checkLines()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("serial")));
        h.writeGroup(group,
                     {{"MinAttenuation", 3},
                      {"FrequencyOffset", 4294967286u},
                      {"FrequencyList", 1},
                      {"PR-ASK-Modulation", true}});
        h.create(catalogueName);
        QVERIFY(h.init());
        QCOMPARE(h.messages(),
                 (QStringList{
                         "Settings:", " Reader Interface:     SERIAL",
                         " Reader Port:          " + h.globals.readerPort(0),
                         " Minimum Attenuation:         3", " Frequency Offset:            -10",
                         " Frequency List:              1", " SetDefaultModulatorSettings: 0",
                         " PR-ASK-Modulation:           1", " Low Pass Filter Enabled:     0"}));
        QVERIFY(h.errors().isEmpty());
    }

    // Several rows sit just outside a limit or would turn into a valid value if cut to the field's
    // width, so they fail if the check comes after a narrowing conversion.
    void checkRefuses_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("reasons");

        const QString attenuation = "Minimum attenuation is not a number from 0 to 255. \n";
        const QString offset = "Frequency offset is not a number from -8388608 to 8388607 kHz. \n";
        const QString list = "Frequency list is not a number from 0 to 255. \n";
        // Cut to one byte, 256 would become 0 and pass.
        QTest::newRow("attenuation above a byte")
                << QVariantMap{{"MinAttenuation", 256}} << " Minimum Attenuation:         256"
                << attenuation;
        QTest::newRow("offset above 24 bits") << QVariantMap{{"FrequencyOffset", 8388608}}
                                              << " Frequency Offset:            8388608" << offset;
        // 4286578687 is 2^32 - 8388609, which is one below the smallest signed 24-bit value.
        QTest::newRow("offset below 24 bits") << QVariantMap{{"FrequencyOffset", 4286578687u}}
                                              << " Frequency Offset:            -8388609" << offset;
        // 2^32 is 0 in its lower 32 bits, so the text has to be parsed in something wider. The
        // listing then shows the number as stored.
        QTest::newRow("offset beyond 32 bits")
                << QVariantMap{{"FrequencyOffset", "4294967296"}}
                << " Frequency Offset:            4294967296" << offset;
        // -10 is a legal offset, but not in this form: the file must hold 4294967286 for it.
        QTest::newRow("offset written signed") << QVariantMap{{"FrequencyOffset", "-10"}}
                                               << " Frequency Offset:            -10" << offset;
        QTest::newRow("list above a byte") << QVariantMap{{"FrequencyList", 260}}
                                           << " Frequency List:              260" << list;
        // The reasons are joined in the order attenuation, offset, list, so the check goes on
        // after the first bad value. "1e3" is refused too, although it could be read as 1000.
        QTest::newRow("all three")
                << QVariantMap{{"MinAttenuation", "x"},
                               {"FrequencyOffset", "1e3"},
                               {"FrequencyList", -1}}
                << " Minimum Attenuation:         x" << attenuation + offset + list;
    }
    // Follows a bad value through init(), saveSettings() and run(): it is reported, kept in the
    // file and never sent.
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
        QVERIFY2(h.messages().contains(shown), qPrintable(h.allMessages()));
        // A heading, two reader lines and six settings: the listing is complete even when values
        // are refused.
        QCOMPARE(h.messages().size(), 9);
        QCOMPARE(h.errors(), QStringList{"\nERROR: Settings invalid or missing\n" + reasons});

        // The refused values have to survive a save as they were, so that a user's file is not
        // silently changed to defaults.
        step->saveSettings(QDir(h.graphPath()));
        h.graph->beginGroup(group);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QCOMPARE(h.graph->value(it.key()).toString(), it.value().toString());
        h.graph->endGroup();

        // run() itself returns true here; the step's failure shows only in lastOk(). The restore
        // frame still goes out once, with no parameter write before it.
        QVERIFY(h.run());
        QVERIFY(!h.lastOk());
        QVERIFY(h.payloadsOf(0x03, 0x30).isEmpty());
        QCOMPARE(h.restores(), 1);
    }

    void runSendsTheParameters_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QVariantMap>("report");

        const QVariantMap negative{
                {"MinAttenuation", 5},       {"FrequencyOffset", 4294967286u},
                {"FrequencyList", 3},        {"SetDefaultModulatorSettings", true},
                {"PR-ASK-Modulation", true}, {"LowPassFilterEnabled", false}};
        // -10 in 24-bit two's complement is fffff6. In 0xFF04 the lowest bit stands for PR-ASK,
        // and with the low pass filter off the value is 1.
        const QList<QByteArray> negativeFrames{param(0xFF01, "05"), param(0xFF02, "fffff6"),
                                               param(0xFF03, "03"), param(0xFF04, "00000001"),
                                               restoreFrame};
        const QVariantMap negativeReport{{"Minimum Attenuation", "5"},
                                         {"Frequency Offset", "-10"},
                                         {"Frequency List", "3"},
                                         {"PR-ASK-Modulation", "1"},
                                         {"Low Pass Filter Enabled", "0"}};
        // The expected frames are the same for both transports.
        for (const QString transport : {"tcp", "serial"})
            QTest::newRow(qPrintable("offset -10 kHz " + transport))
                    << transport << negative << negativeFrames << negativeReport;

        // SetDefaultModulatorSettings is missing and so off: 0xFF04 is not written, and the report
        // leaves out both modulator entries instead of listing them as 0.
        QTest::newRow("modulator off: whatever its switches say")
                << "tcp" << QVariantMap{{"PR-ASK-Modulation", true}, {"LowPassFilterEnabled", true}}
                << QList<QByteArray>{param(0xFF01, "00"), param(0xFF02, "000000"),
                                     param(0xFF03, "00"), restoreFrame}
                << QVariantMap{{"Minimum Attenuation", "0"},
                               {"Frequency Offset", "0"},
                               {"Frequency List", "0"}};
        // PR-ASK gives 1 and the low pass filter 2, together 3.
        QTest::newRow("both modulator bits")
                << "tcp"
                << QVariantMap{{"SetDefaultModulatorSettings", true},
                               {"PR-ASK-Modulation", true},
                               {"LowPassFilterEnabled", true}}
                << QList<QByteArray>{param(0xFF01, "00"), param(0xFF02, "000000"),
                                     param(0xFF03, "00"), param(0xFF04, "00000003"), restoreFrame}
                << QVariantMap{{"Minimum Attenuation", "0"},
                               {"Frequency Offset", "0"},
                               {"Frequency List", "0"},
                               {"PR-ASK-Modulation", "1"},
                               {"Low Pass Filter Enabled", "1"}};
        // The switch alone decides whether 0xFF04 is written, so with neither bit set a value of 0
        // still goes out.
        QTest::newRow("no modulator bits, switch on")
                << "tcp" << QVariantMap{{"SetDefaultModulatorSettings", true}}
                << QList<QByteArray>{param(0xFF01, "00"), param(0xFF02, "000000"),
                                     param(0xFF03, "00"), param(0xFF04, "00000000"), restoreFrame}
                << QVariantMap{{"Minimum Attenuation", "0"},
                               {"Frequency Offset", "0"},
                               {"Frequency List", "0"},
                               {"PR-ASK-Modulation", "0"},
                               {"Low Pass Filter Enabled", "0"}};
        // The ends of what the frame fields hold go out as they are.
        QTest::newRow("largest values")
                << "tcp"
                << QVariantMap{{"MinAttenuation", 255},
                               {"FrequencyOffset", 4286578688u},
                               {"FrequencyList", 255}}
                << QList<QByteArray>{param(0xFF01, "ff"), param(0xFF02, "800000"),
                                     param(0xFF03, "ff"), restoreFrame}
                << QVariantMap{{"Minimum Attenuation", "255"},
                               {"Frequency Offset", "-8388608"},
                               {"Frequency List", "255"}};
    }
    void runSendsTheParameters()
    {
        QFETCH(QString, transport);
        QFETCH(QVariantMap, stored);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QVariantMap, report);
        ReaderStepHarness h;
        QVERIFY(h.connect(transport));
        h.writeGroup(group, stored);
        h.create(catalogueName);
        QVERIFY(h.init());
        QVERIFY(h.run());
        QVERIFY2(h.lastOk(), qPrintable(h.errors().join(QString())));
        // The list includes the restore frame, so this pins the order of the writes and also that
        // nothing else comes between them and the restore.
        QCOMPARE(h.framesFrom(0x03, 0x30), frames);
        QCOMPARE(h.restores(), 1);
        QVERIFY(h.payloadsOf(0x03, 0x21).isEmpty()); // nothing saved permanently
        const QVariantMap documented = h.documented();
        QCOMPARE(documented, report);
        for (int type : h.documentedTypes())
            QCOMPARE(type, 10); // text
        QCOMPARE(h.reportTask().name, QStringLiteral("HiddenSettings"));
    }

    void runFailures_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("writes");
        QTest::newRow("minimum attenuation") << 0xFF01 << "Could not set minimum attenuation." << 1;
        QTest::newRow("offset") << 0xFF02 << "Could not set frequency offset." << 2;
        QTest::newRow("list") << 0xFF03 << "Could not set default frequency list." << 3;
        QTest::newRow("modulator") << 0xFF04 << "Could not set default modulator settings." << 4;
    }
    // Refuses one parameter write at a time and expects the step to stop there.
    void runFailures()
    {
        QFETCH(int, address);
        QFETCH(QString, text);
        QFETCH(int, writes);
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        // With this switch off 0xFF04 would never be written, and the modulator row would have no
        // write to refuse.
        h.writeGroup(group, {{"SetDefaultModulatorSettings", true}});
        h.create(catalogueName);
        QVERIFY(h.init());
        h.failParameterWrite(quint16(address));
        QVERIFY(h.run());
        QVERIFY(!h.lastOk());
        QCOMPARE(h.errors(), QStringList{"\nERROR: " + text});
        // The refused write counts as well: a failure at 0xFF03 gives three payloads, and 0xFF04
        // is not tried.
        QCOMPARE(h.payloadsOf(0x03, 0x30).size(), writes);
        QCOMPARE(h.stepFrames().last(), restoreFrame);
        QVERIFY(h.taskFiled());
        // Nothing is documented, not even parameters that were written before the failure, but the
        // task itself is still filed.
        QVERIFY(h.documented().isEmpty());
    }

    // The settings are valid, so init() passes; the reader type is only refused during run(),
    // before the first write and before the "Assigning Settings" message.
    void plainReader()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.sim.updateState([](SimReaderState &s) { s.readerType = 0x01000001; });
        h.take(new OnPlainReader<MoxHiddenSettingsController>(&h.sim, 0, 1));
        QVERIFY(h.init());
        QVERIFY(h.run());
        QVERIFY(!h.lastOk());
        QCOMPARE(h.errors(), QStringList{"\nERROR: Reader is no MOX reader."});
        QVERIFY(h.payloadsOf(0x03, 0x30).isEmpty());
        QVERIFY(!h.messages().contains("Assigning Settings \n"));
        QCOMPARE(h.stepFrames().last(), restoreFrame);
    }

    void dialogRoundTrip()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.writeGroup(group, {{"FrequencyOffset", 4294967286u}, {"FrequencyList", 2}});
        Controller *step = h.create(catalogueName);
        QVERIFY(h.init());
        // Created after init(), so that only signals from the dialog are counted.
        QSignalSpy changed(step, &Controller::settingsChanged);

        // The answer has to be prepared before showSettings() opens the dialog. The last argument
        // decides between accepting and rejecting it.
        ReaderStepHarness::answerDialog(
                [](QDialog *d) {
                    ReaderStepHarness::widget<QSpinBox>(d, "freqOffsetSpinBox")->setValue(500);
                },
                false);
        step->showSettings();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(hiddenStep(step)->currentSettings().frequencyOffset, -10);

        // Filled when the dialog opens for the second time, before any widget is changed. It must
        // show the settings in use, -10, and not the rejected 500.
        QString shown;
        ReaderStepHarness::answerDialog(
                [&shown](QDialog *d) {
                    QDialog *ui = d;
                    shown = QStringLiteral("%1 %2")
                                    .arg(ReaderStepHarness::widget<QSpinBox>(ui,
                                                                             "freqOffsetSpinBox")
                                                 ->value())
                                    .arg(ReaderStepHarness::widget<QComboBox>(
                                                 ui, "defaultFrequencyListBox")
                                                 ->currentText());
                    ReaderStepHarness::widget<QSpinBox>(ui, "minAttenuationSpinBox")->setValue(99);
                    ReaderStepHarness::widget<QSpinBox>(ui, "freqOffsetSpinBox")->setValue(-1000);
                    ReaderStepHarness::widget<QComboBox>(ui, "defaultFrequencyListBox")
                            ->setCurrentIndex(3);
                    ReaderStepHarness::widget<QCheckBox>(ui, "setDefaultModulatorSettingsCheckBox")
                            ->setChecked(true);
                    ReaderStepHarness::widget<QCheckBox>(ui, "defaultModSetLowPassCheckBox")
                            ->setChecked(true);
                },
                true);
        step->showSettings();
        QCOMPARE(shown, QStringLiteral("-10 FCC - 50 Channel"));
        QCOMPARE(flat(hiddenStep(step)->currentSettings()), QStringLiteral("99 -1000 3 1 0 1"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(step->initOk);

        // The offset goes back into the file as its 32-bit pattern.
        step->saveSettings(QDir(h.graphPath()));
        h.graph->beginGroup(group);
        // 4294966296 is 2^32 - 1000.
        QCOMPARE(h.graph->value("FrequencyOffset").toString(), QStringLiteral("4294966296"));
        h.graph->endGroup();
    }

    // A list the dialog does not offer is sent as it is, and an unchanged dialog keeps it.
    void listBeyondTheDialog()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.writeGroup(group, {{"FrequencyList", 7}});
        Controller *step = h.create(catalogueName);
        QVERIFY(h.init());
        // No callback, so the dialog is accepted just as it opened.
        ReaderStepHarness::answerDialog(nullptr, true);
        step->showSettings();
        QCOMPARE(int(hiddenStep(step)->currentSettings().frequencyList), 7);
        QVERIFY(h.run());
        QVERIFY(h.lastOk());
        // The list is the third write, after attenuation and offset. The payload is the address
        // ff03, the length 01 and the value 07.
        QCOMPARE(h.payloadsOf(0x03, 0x30).at(2), QByteArray::fromHex("ff030107"));
    }
};

// The test class is defined in this source file, so its moc file has to be included here, after
// the class.
QTEST_MAIN(TstMoxHiddenSettingsController)
#include "tst_moxhiddensettingscontroller.moc"
