/*
 * Checks that the antenna count step sets a count only after comparing it with the maximum the
 * reader reports. A run asks the simulated reader for parameter 0xFF05, writes the count to the
 * same parameter if it is not above the answer, and sends the restore frame at the end in success
 * and failure alike. The graph value is kept both as the stored text and as one byte; init refuses
 * text that is no number or does not fit, and such a step writes nothing. The harness records
 * frames, messages and the filed values, which the tests compare after init, run or a dialog.
 */
#include "moxantennacountsettingscontroller.h"
#include "moxantennacountsettingscontrollersettings.h"
#include "readerstepharness.h"

#include <QtTest>

namespace {

const QString catalogueName = QStringLiteral("Set Antenna Count Settings (MOX)");
const QString group = QStringLiteral("AntennaCountSettings_0");
const QByteArray restoreFrame = SimFrame::encode(0x03, 0x20, QByteArray());
// The payload names the parameter that is read; the same number is used again when the count is
// written.
const QByteArray getMaxFrame = SimFrame::encode(0x03, 0x31, QByteArray::fromHex("ff05"));

MoxAntennaCountSettingsController *countStep(Controller *step)
{
    return qobject_cast<MoxAntennaCountSettingsController *>(step);
}

// Takes raw bytes rather than a number, so a test can also give the parameter a length the step
// does not accept. It has to be called before the run asks for it.
void setMaximum(SimReader &sim, const QByteArray &value)
{
    sim.updateState([value](SimReaderState &s) { s.params.insert(0xFF05, value); });
}

} // namespace

class TstMoxAntennaCountSettingsController : public QObject
{
    Q_OBJECT

private slots:
    // Needs no connection: names, flags and the dialog are fixed as soon as the step is created.
    void identity()
    {
        ReaderStepHarness h;
        Controller *step = h.create(catalogueName);
        QVERIFY(countStep(step));
        QCOMPARE(step->key, QStringLiteral("AntennaCountSettings"));
        QCOMPARE(step->name, QStringLiteral("Assign Antenna Count Settings"));
        QVERIFY(!step->replugAfter && !step->longWaitAfter && step->hasSettings);
        QVERIFY(step->inherits("QzatTraceModule"));
        QCOMPARE(dynamic_cast<QzatTraceModule *>(step)->moduleName(),
                 QzatTraceModule::padName(QStringLiteral("MoxAntennaCountSettingsController")));
        auto *dialog = countStep(step)->dialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Assign Antenna Count Settings - Settings"));
        QCOMPARE(ReaderStepHarness::widget<QLabel>(dialog, "moduleLabel")->text(),
                 QStringLiteral("MOX - Antenna Count"));
        // The count travels as one byte, so the box must not offer more than 255.
        QCOMPARE(ReaderStepHarness::widget<QSpinBox>(dialog, "antennaCountSpinBox")->maximum(),
                 255);
    }

    // count is the byte the step works with and shown is the text it logs and saves. For 300 they
    // differ: the byte is 300 - 256 = 44, while the log and the file keep 300.
    void graphKeyAndCheck_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: no key
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("missing") << QVariant() << 4 << "4" << QString();
        QTest::newRow("zero") << QVariant(0) << 0 << "0" << QString();
        QTest::newRow("255") << QVariant(255) << 255 << "255" << QString();
        // One byte cannot hold it: kept as it stands in the file and refused.
        QTest::newRow("300") << QVariant(300) << 44 << "300"
                             << "Antenna count is not a number from 0 to 255. \n";
        // The byte falls back to the default 4, but the text is kept, so the faulty entry stays
        // visible and is refused.
        QTest::newRow("no number") << QVariant("four") << 4 << "four"
                                   << "Antenna count is not a number from 0 to 255. \n";
    }
    void graphKeyAndCheck()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, count);
        QFETCH(QString, shown);
        QFETCH(QString, refusal);
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        if (stored.isValid())
            h.writeGroup(group, {{"AntennaCount", stored}});
        Controller *step = h.create(catalogueName);
        // Init succeeds exactly in the rows without a refusal text.
        QCOMPARE(h.init(), refusal.isEmpty());
        QCOMPARE(int(countStep(step)->currentSettings().antennaCount), count);
        QCOMPARE(h.messages().last(), " Antenna Count:               " + shown);
        QCOMPARE(h.messages().size(), 4);
        if (refusal.isEmpty())
            QVERIFY(h.errors().isEmpty());
        else
            QCOMPARE(h.errors(), QStringList{"\nERROR: Settings invalid or missing\n" + refusal});

        // Saved into an emptied group: every key, in its stored form.
        QSettings &copy = *h.graph;
        // Without this the old value would still be there, and the comparison would pass even if
        // nothing was saved.
        copy.remove(group);
        step->saveSettings(QDir(h.graphPath()));
        QCOMPARE(copy.value(group + "/AntennaCount").toString(), shown);
    }

    // The reader's maximum decides; the count itself goes out as one byte.
    void runAgainstTheMaximum_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("ok");
        for (int count = 0; count <= 5; ++count)
            QTest::newRow(qPrintable(QStringLiteral("tcp count %1").arg(count)))
                    << "tcp" << count << (count <= 4);
        // Over the serial transport only the two counts on either side of the limit are run.
        QTest::newRow("serial count 4") << "serial" << 4 << true;
        QTest::newRow("serial count 5") << "serial" << 5 << false;
    }
    void runAgainstTheMaximum()
    {
        QFETCH(QString, transport);
        QFETCH(int, count);
        QFETCH(bool, ok);
        ReaderStepHarness h;
        QVERIFY(h.connect(transport));
        setMaximum(h.sim, QByteArray::fromHex("04"));
        h.writeGroup(group, {{"AntennaCount", count}});
        h.create(catalogueName);
        QVERIFY(h.init());
        // This says that the run came to an end; whether the step succeeded is in lastOk().
        QVERIFY(h.run());
        QCOMPARE(h.lastOk(), ok);

        // The order matters: the maximum is read first, the set frame follows only if the count is
        // allowed, and the restore frame comes last in both cases.
        QList<QByteArray> expected{getMaxFrame};
        if (ok)
            expected << ReaderStepHarness::setParamFrame(0xFF05, QByteArray(1, char(count)));
        expected << restoreFrame;
        // Anything sent before the query for the maximum is cut off, and everything after it must
        // match, so an unexpected extra frame fails the test.
        QCOMPARE(h.framesFrom(0x03, 0x31).mid(h.framesFrom(0x03, 0x31).indexOf(getMaxFrame)),
                 expected);
        if (ok) {
            QCOMPARE(h.documented(), (QVariantMap{{"Antenna Count", QString::number(count)}}));
            QCOMPARE(h.documentedTypes(), QList<int>{10});
            QVERIFY(h.errors().isEmpty());
        } else {
            QCOMPARE(h.errors(),
                     QStringList{"\nERROR: Setting of is higher than max antenna count."});
            QVERIFY(h.taskFiled());
            // A refused count is filed as a failed task without a value, so the report does not
            // claim a setting that was never made.
            QVERIFY(h.documented().isEmpty());
        }
    }

    // A read that fails and an answer of the wrong length end in the same message, while a refused
    // set has its own.
    void runFailures_data()
    {
        QTest::addColumn<QString>("failure"); // "read", "size" or "set"
        QTest::addColumn<QString>("text");
        QTest::newRow("maximum not read") << "read"
                                          << "Could not get max antenna count.";
        QTest::newRow("maximum of two bytes") << "size"
                                              << "Could not get max antenna count.";
        QTest::newRow("set refused") << "set"
                                     << "Could not set antenna count.";
    }
    void runFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, text);
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        // The two bytes would also mean 4, yet only a single byte is accepted. In the other rows 8
        // lies above the default count of 4, so the comparison passes and the set is reached.
        setMaximum(h.sim, QByteArray::fromHex(failure == "size" ? "0004" : "08"));
        h.create(catalogueName);
        QVERIFY(h.init());
        // Installed after init, so that only the run meets the failing answer.
        if (failure == "read")
            h.sim.setHandler(0x03, 0x31, [](const SimFrame &, SimReaderContext &) {
                return SimResponse::failure(0x01);
            });
        if (failure == "set")
            h.sim.scriptAlways(0x03, 0x30, SimResponse::failure(0x02));
        QVERIFY(h.run());
        QVERIFY(!h.lastOk());
        QCOMPARE(h.errors(), QStringList{"\nERROR: " + text});
        // The set is tried once and not repeated; the other failures stop before it.
        QCOMPARE(h.payloadsOf(0x03, 0x30).size(), failure == "set" ? 1 : 0);
        QCOMPARE(h.stepFrames().last(), restoreFrame);
        QVERIFY(h.taskFiled());
        QVERIFY(h.documented().isEmpty());
    }

    // 260 would be 4 as a byte and pass the highest possible maximum. The run must therefore
    // refuse it because init did, not because of the comparison.
    void refusedCountSendsNothing()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        setMaximum(h.sim, QByteArray::fromHex("ff"));
        h.writeGroup(group, {{"AntennaCount", 260}});
        h.create(catalogueName);
        QVERIFY(!h.init());
        QVERIFY(h.run());
        QVERIFY(!h.lastOk());
        QVERIFY(h.payloadsOf(0x03, 0x30).isEmpty());
        // Even a run that is refused at the start restores the reader, and does so once.
        QCOMPARE(h.restores(), 1);
    }

    // Init accepts the settings, and the run then stops at the reader type, before it asks for the
    // maximum or sets a count. The restore still goes out.
    void plainReader()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.take(new OnPlainReader<MoxAntennaCountSettingsController>(&h.sim, 0, 1));
        QVERIFY(h.init());
        QVERIFY(h.run());
        QVERIFY(!h.lastOk());
        QCOMPARE(h.errors(), QStringList{"\nERROR: Reader is no MOX reader."});
        QVERIFY(h.payloadsOf(0x03, 0x30).isEmpty());
        QVERIFY(!h.payloadsOf(0x03, 0x31).contains(QByteArray::fromHex("ff05")));
        QCOMPARE(h.stepFrames().last(), restoreFrame);
    }

    void dialogRoundTrip()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.writeGroup(group, {{"AntennaCount", 300}});
        Controller *step = h.create(catalogueName);
        QVERIFY(!h.init());
        // Created after the failed init, so it counts only changes caused by the dialog.
        QSignalSpy initState(step, &Controller::initStateChanged);

        // The first dialog is cancelled and must leave the failed state as it is.
        ReaderStepHarness::answerDialog(nullptr, false);
        step->showSettings();
        QCOMPARE(initState.count(), 0);

        // A value the box cannot hold, so a dialog that was never answered is noticed.
        int shown = -1;
        ReaderStepHarness::answerDialog(
                [&shown](QDialog *d) {
                    auto *box = ReaderStepHarness::widget<QSpinBox>(d, "antennaCountSpinBox");
                    shown = box->value();
                    box->setValue(2);
                },
                true);
        step->showSettings();
        // The box shows the byte, 300 - 256, and not the text from the file.
        QCOMPARE(shown, 44);
        QCOMPARE(int(countStep(step)->currentSettings().antennaCount), 2);
        QCOMPARE(initState.count(), 1);
        // Accepting a valid count clears the refusal.
        QVERIFY(step->initOk);
        step->saveSettings(QDir(h.graphPath()));
        // The number from the dialog replaces the stored 300, so the old text is not written back.
        QCOMPARE(h.graph->value(group + "/AntennaCount").toInt(), 2);
    }
};

QTEST_MAIN(TstMoxAntennaCountSettingsController)
#include "tst_moxantennacountsettingscontroller.moc"
