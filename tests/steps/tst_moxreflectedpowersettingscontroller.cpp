/*
 * Follows three values, a time, a cycle count and a threshold, from the settings group to the
 * single parameter 0xFF06 that the step writes to a simulated reader. The tests connect a harness,
 * create the step, let init() load and check the values and then run it, comparing listing, saved
 * keys, frames and report. Most of the care goes into the conversion: the time is sent in units of
 * 10 us and the threshold as signed hundredths in 16 bits, both cut off rather than rounded.
 * Values that do not fit are refused in init().
 */
#include "moxreflectedpowersettingscontroller.h"
#include "moxreflectedpowersettingscontrollersettings.h"
#include "readerstepharness.h"

#include <QtTest>

#include <limits>

namespace {

// Only used to find the step in the catalogue; the step's own name starts with "Assign".
const QString catalogueName = QStringLiteral("Set Reflected Power Settings (MOX)");
const QString group = QStringLiteral("ReflectedPowerSettings_0");
const QByteArray restoreFrame = SimFrame::encode(0x03, 0x20, QByteArray());

// Null if the step is of another class, which identity() checks before the other tests rely on it.
MoxReflectedPowerSettingsController *powerStep(Controller *step)
{
    return qobject_cast<MoxReflectedPowerSettingsController *>(step);
}

// The four bytes are the time in 10 us units, the cycles and the threshold with its high byte
// first. The defaults 20 us, 0 and 5 dBm give 02, 00 and 01f4, which is 500 hundredths.
QByteArray settingsFrame(const char *hex)
{
    return ReaderStepHarness::setParamFrame(0xFF06, QByteArray::fromHex(hex));
}

} // namespace

class TstMoxReflectedPowerSettingsController : public QObject
{
    Q_OBJECT

private slots:
    void identity()
    {
        ReaderStepHarness h;
        Controller *step = h.create(catalogueName);
        QVERIFY(powerStep(step));
        QCOMPARE(step->key, QStringLiteral("ReflectedPowerSettings"));
        QCOMPARE(step->name, QStringLiteral("Assign Reflected Power Settings"));
        QVERIFY(!step->replugAfter && !step->longWaitAfter && step->hasSettings);
        QVERIFY(step->inherits("QzatTraceModule"));
        QCOMPARE(dynamic_cast<QzatTraceModule *>(step)->moduleName(),
                 QzatTraceModule::padName(QStringLiteral("MoxReflectedPowerSettingsController")));
        QDialog *ui = powerStep(step)->dialog();
        QCOMPARE(powerStep(step)->dialog()->windowTitle(),
                 QStringLiteral("Assign Reflected Power Settings - Settings"));
        QCOMPARE(ReaderStepHarness::widget<QLabel>(ui, "moduleLabel")->text(),
                 QStringLiteral("MOX - Reflected Power Settings"));
        // 2550 us is 255 units of 10 us, the most one byte holds without a remainder. The step of
        // 10 matches the unit but does not stop other values from being entered, as
        // dialogRoundTrip() shows with 25.
        QCOMPARE(ReaderStepHarness::widget<QSpinBox>(ui, "timeSpinBox")->maximum(), 2550);
        QCOMPARE(ReaderStepHarness::widget<QSpinBox>(ui, "timeSpinBox")->singleStep(), 10);
        QCOMPARE(ReaderStepHarness::widget<QDoubleSpinBox>(ui, "thresholdSpinBox")->minimum(),
                 -40.0);
        QCOMPARE(ReaderStepHarness::widget<QDoubleSpinBox>(ui, "thresholdSpinBox")->maximum(),
                 40.0);
        // Two decimals match the hundredths that are sent.
        QCOMPARE(ReaderStepHarness::widget<QDoubleSpinBox>(ui, "thresholdSpinBox")->decimals(), 2);
    }

    // Loaded, checked, saved, run: the bytes the reader gets and what the report keeps.
    void valuesEndToEnd_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QVariantMap>("report");

        for (const QString transport : {"tcp", "serial"})
            QTest::newRow(qPrintable("defaults " + transport))
                    << transport << QVariantMap()
                    << QStringList{" Time:                        20",
                                   " Cycles:                      0",
                                   " Threshold:                   5"}
                    << settingsFrame("020001f4")
                    << QVariantMap{{"Time", "20"}, {"Cycles", "0"}, {"Threshold", "5"}};
        // -40 dBm is -4000 hundredths, f060 in 16-bit two's complement.
        QTest::newRow("2550 us, -40 dBm")
                << "tcp" << QVariantMap{{"Time", 2550}, {"Cycles", 255}, {"Threshold", -40.0}}
                << QStringList{" Time:                        2550",
                               " Cycles:                      255",
                               " Threshold:                   -40"}
                << settingsFrame("fffff060")
                << QVariantMap{{"Time", "2550"}, {"Cycles", "255"}, {"Threshold", "-40"}};
        // 2.3 has no exact double, and times 100 it comes out just below 230. Cutting it off gives
        // 229, or 00e5; rounding would give 00e6 and fail here.
        QTest::newRow("300 us, 2.3 dBm truncated")
                << "tcp" << QVariantMap{{"Time", 300}, {"Cycles", 7}, {"Threshold", 2.3}}
                << QStringList{" Time:                        300",
                               " Cycles:                      7",
                               " Threshold:                   2.3"}
                << settingsFrame("1e0700e5")
                << QVariantMap{{"Time", "300"}, {"Cycles", "7"}, {"Threshold", "2.3"}};
        // 25 us is sent as 2 units, but listing, file and report keep 25. -12.5 dBm is -1250
        // hundredths, fb1e.
        QTest::newRow("25 us, -12.5 dBm")
                << "tcp" << QVariantMap{{"Time", 25}, {"Threshold", -12.5}}
                << QStringList{" Time:                        25",
                               " Cycles:                      0",
                               " Threshold:                   -12.5"}
                << settingsFrame("0200fb1e")
                << QVariantMap{{"Time", "25"}, {"Cycles", "0"}, {"Threshold", "-12.5"}};
        // The ends of what the frame holds: 2559 us is 255 units, hundredths in 16 bits.
        QTest::newRow("frame limits")
                << "tcp" << QVariantMap{{"Time", 2559}, {"Threshold", 327.67}}
                << QStringList{" Time:                        2559",
                               " Cycles:                      0",
                               " Threshold:                   327.67"}
                << settingsFrame("ff007fff")
                << QVariantMap{{"Time", "2559"}, {"Cycles", "0"}, {"Threshold", "327.67"}};
    }
    // Saves and loads the values once more before the run, so the frame is built from settings
    // that have been through the file and back.
    void valuesEndToEnd()
    {
        QFETCH(QString, transport);
        QFETCH(QVariantMap, stored);
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, frame);
        QFETCH(QVariantMap, report);
        ReaderStepHarness h;
        QVERIFY(h.connect(transport));
        h.writeGroup(group, stored);
        Controller *step = h.create(catalogueName);
        QVERIFY(h.init());
        // Skips the heading and the two reader lines, which come before the step's own values.
        QCOMPARE(h.messages().mid(3), lines);
        QVERIFY(h.errors().isEmpty());

        // Saved into an emptied group: every key, in its stored form.
        QSettings &copy = *h.graph;
        // Clears the keys written above, so that what is read below can only come from
        // saveSettings().
        copy.remove(group);
        step->saveSettings(QDir(h.graphPath()));
        copy.beginGroup(group);
        QCOMPARE(copy.childKeys().size(), 3);
        QCOMPARE(copy.value("Time").toString(), report.value("Time").toString());
        QCOMPARE(copy.value("Cycles").toString(), report.value("Cycles").toString());
        // A row without a threshold expects the default, 5, to be written out. The comparison is
        // made on numbers, so the text form in the file does not matter.
        QCOMPARE(copy.value("Threshold").toDouble(), stored.value("Threshold", 5.0).toDouble());
        // copy refers to the same QSettings object that init() gets below. With the group still
        // open, its name would be put in front of the keys looked up there.
        copy.endGroup();
        step->init(QDir(h.graphPath()), h.graph, &h.globals);

        QVERIFY(h.run());
        QVERIFY2(h.lastOk(), qPrintable(h.errors().join(QString())));
        // All three values travel in one frame, so there is one write and then the restore.
        QCOMPARE(h.framesFrom(0x03, 0x30), (QList<QByteArray>{frame, restoreFrame}));
        const QVariantMap documented = h.documented();
        QCOMPARE(documented, report);
        for (int type : h.documentedTypes())
            QCOMPARE(type, 10); // text
        QCOMPARE(h.reportTask().name, QStringLiteral("ReflectedPowerSettings"));
    }

    void checkRefuses_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("reasons");

        const QString time = "Time is not a number from 0 to 2559 us. \n";
        const QString cycles = "Cycles is not a number from 0 to 255. \n";
        const QString threshold = "Threshold is not a number from -327.68 to 327.67 dBm. \n";
        // 2560 us is 256 units, one more than the byte holds, while 2559 is still cut to 255.
        QTest::newRow("time 2560")
                << QVariantMap{{"Time", 2560}} << " Time:                        2560" << time;
        // 65556 is 65536 + 20, so cut to 16 bits it would look like the default of 20 us.
        QTest::newRow("time beyond 16 bits")
                << QVariantMap{{"Time", 65556}} << " Time:                        65556" << time;
        QTest::newRow("cycles 256")
                << QVariantMap{{"Cycles", 256}} << " Cycles:                      256" << cycles;
        // 32768 hundredths is one above the largest signed 16-bit value and would wrap around to
        // -327.68 dBm.
        QTest::newRow("threshold 327.68") << QVariantMap{{"Threshold", 327.68}}
                                          << " Threshold:                   327.68" << threshold;
        // -40000 hundredths would wrap to 25536, a positive 255.36 dBm.
        QTest::newRow("threshold -400") << QVariantMap{{"Threshold", -400}}
                                        << " Threshold:                   -400" << threshold;
        // Qt reads "nan" and "inf" as doubles, so a successful parse is not enough. NaN also
        // compares false with both limits, so a test for too small or too large would let it
        // through.
        QTest::newRow("threshold nan") << QVariantMap{{"Threshold", "nan"}}
                                       << " Threshold:                   nan" << threshold;
        QTest::newRow("threshold inf") << QVariantMap{{"Threshold", "inf"}}
                                       << " Threshold:                   inf" << threshold;
        QTest::newRow("threshold no number") << QVariantMap{{"Threshold", "high"}}
                                             << " Threshold:                   high" << threshold;
        // Each value gets its own reason, in the order time, cycles, threshold.
        QTest::newRow("all three")
                << QVariantMap{{"Time", -1}, {"Cycles", "x"}, {"Threshold", 1e9}}
                << " Time:                        -1" << time + cycles + threshold;
    }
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
        QCOMPARE(h.errors(), QStringList{"\nERROR: Settings invalid or missing\n" + reasons});

        // run() returns true although the step fails; lastOk() carries the result. The reader is
        // restored even though nothing was written.
        QVERIFY(h.run());
        QVERIFY(!h.lastOk());
        QVERIFY(h.payloadsOf(0x03, 0x30).isEmpty());
        QCOMPARE(h.restores(), 1);

        // The dialog's values replace what the file held.
        ReaderStepHarness::answerDialog(nullptr, true);
        // Accepting the dialog unchanged is enough to make the step usable again, without another
        // init().
        step->showSettings();
        QVERIFY(step->initOk);
    }

    // Calls the conversion directly, without reader or settings file, to reach its edges.
    void thresholdWords_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("word");
        QTest::newRow("-40") << -40.0 << true << 0xF060;
        QTest::newRow("2.3") << 2.3 << true << 0x00E5;
        // -1.9 hundredths becomes -1, ffff: the cut goes towards zero. Rounding down or to the
        // nearest would give -2, fffe.
        QTest::newRow("-0.019") << -0.019 << true << 0xFFFF;
        // -32768 hundredths is the lowest value that fits; the next row is one hundredth below it
        // and is refused.
        QTest::newRow("-327.68") << -327.68 << true << 0x8000;
        QTest::newRow("-327.69") << -327.69 << false << 0;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false << 0;
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << false << 0;
    }
    void thresholdWords()
    {
        QFETCH(double, threshold);
        QFETCH(bool, ok);
        QFETCH(int, word);
        quint16 result = 0;
        QCOMPARE(MoxReflectedPowerSettingsController::thresholdWord(threshold, &result), ok);
        // After a refusal only the return value counts, so the word in those rows is just a
        // filler.
        if (ok)
            QCOMPARE(int(result), word);
    }

    void writeRefused()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        // Makes the simulated reader answer the parameter write with a failure. No group is
        // stored, so the step runs with its defaults, which pass init().
        h.sim.scriptAlways(0x03, 0x30, SimResponse::failure(0x01));
        h.create(catalogueName);
        QVERIFY(h.init());
        QVERIFY(h.run());
        QVERIFY(!h.lastOk());
        QCOMPARE(h.errors(), QStringList{"\nERROR: Could not set reflected power settings."});
        QCOMPARE(h.stepFrames().last(), restoreFrame);
        QVERIFY(h.taskFiled());
        // The task is filed, but without values, since the reader did not take them.
        QVERIFY(h.documented().isEmpty());
    }

    // init() only looks at the values and passes. The reader type is refused in run(), before any
    // write, and the restore frame still follows.
    void plainReader()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.take(new OnPlainReader<MoxReflectedPowerSettingsController>(&h.sim, 0, 1));
        QVERIFY(h.init());
        QVERIFY(h.run());
        QVERIFY(!h.lastOk());
        QCOMPARE(h.errors(), QStringList{"\nERROR: Reader is no MOX reader."});
        QVERIFY(h.payloadsOf(0x03, 0x30).isEmpty());
        QCOMPARE(h.stepFrames().last(), restoreFrame);
    }

    void dialogRoundTrip()
    {
        ReaderStepHarness h;
        QVERIFY(h.connect(QStringLiteral("tcp")));
        h.writeGroup(group, {{"Time", 300}, {"Cycles", 9}, {"Threshold", -12.5}});
        Controller *step = h.create(catalogueName);
        QVERIFY(h.init());
        QSignalSpy changed(step, &Controller::settingsChanged);

        // Rejecting the dialog must neither emit settingsChanged nor alter the values, which the
        // second opening then shows.
        ReaderStepHarness::answerDialog(nullptr, false);
        step->showSettings();
        QCOMPARE(changed.count(), 0);

        QString shown;
        ReaderStepHarness::answerDialog(
                [&shown](QDialog *d) {
                    QDialog *ui = d;
                    shown = QStringLiteral("%1 %2 %3")
                                    .arg(ReaderStepHarness::widget<QSpinBox>(ui, "timeSpinBox")
                                                 ->value())
                                    .arg(ReaderStepHarness::widget<QSpinBox>(ui, "cycleSpinBox")
                                                 ->value())
                                    .arg(ReaderStepHarness::widget<QDoubleSpinBox>(
                                                 ui, "thresholdSpinBox")
                                                 ->value());
                    ReaderStepHarness::widget<QSpinBox>(ui, "timeSpinBox")
                            ->setValue(25); // typed in between two steps
                    ReaderStepHarness::widget<QSpinBox>(ui, "cycleSpinBox")->setValue(3);
                    ReaderStepHarness::widget<QDoubleSpinBox>(ui, "thresholdSpinBox")
                            ->setValue(2.3);
                },
                true);
        step->showSettings();
        QCOMPARE(shown, QStringLiteral("300 9 -12.5"));
        // The settings keep 25 and 2.3 as entered; they are only cut when the frame is built.
        const auto s = powerStep(step)->currentSettings();
        QCOMPARE(int(s.time), 25);
        QCOMPARE(int(s.cycles), 3);
        QCOMPARE(s.threshold, 2.3);
        QCOMPARE(changed.count(), 1);

        QVERIFY(h.run());
        QVERIFY(h.lastOk());
        // Address ff06, length 04, then 25 us as 2 units, 3 cycles and 2.3 dBm as 229 hundredths,
        // 00e5.
        QCOMPARE(h.payloadsOf(0x03, 0x30),
                 QList<QByteArray>{QByteArray::fromHex("ff0604020300e5")});
    }
};

QTEST_MAIN(TstMoxReflectedPowerSettingsController)
#include "tst_moxreflectedpowersettingscontroller.moc"
