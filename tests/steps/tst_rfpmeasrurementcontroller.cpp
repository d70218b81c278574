/*
 * Tests the reflected power step from its stored keys through its dialog to complete sweeps
 * against a simulated reader. Tests without a sweep set only a base connection, while sweep tests
 * connect over TCP or a pseudo terminal and install a handler that answers each frequency with
 * three bytes. A sweep test arms a watcher for the plot, runs the step, and then compares the
 * requests on the wire, the recorded messages, the plot and the report. Keys are written and
 * synced before initGraph, and recordings are cleared after it, so that the counts cover the run
 * alone.
 */
#include "plotjudge.h"
#include "rfpmeasrurementcontroller.h"
#include "rfpmeasrurementcontrollersettings.h"
#include "simframe.h"
#include "stepfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {

const char *const catalogueName = "Measure Reflected Power (MOX)";

// The reader's three bytes for one frequency (kHz).
using PointAnswer = std::function<QByteArray(quint32 kHz)>;

// Answers the analysis function of the reflected power per frequency; the call
// numbered failAt (1-based) is refused.
void answerPoints(SimReader &sim, const PointAnswer &answer, int failAt = 0)
{
    // Held by a shared pointer because the handler is copied and outlives this function; all
    // copies then count on the same number. Being atomic, it also counts correctly if the handler
    // is called from another thread.
    auto calls = std::make_shared<std::atomic<int>>(0);
    sim.setHandler(0xF0, 0x02,
                   [answer, failAt, calls](const SimFrame &request, SimReaderContext &) {
                       // The frequency sits in bytes 2 to 4, hence the minimum of five bytes. A
                       // request turned down here does not advance the call counter.
                       const QByteArray &p = request.payload;
                       if (p.size() < 5 || quint8(p.at(0)) != 1)
                           return SimResponse::failure(0x01);
                       // Counting happens before the comparison, so the first call is 1 and the
                       // default failAt of 0 refuses none.
                       if (++*calls == failAt)
                           return SimResponse::failure(0x01);
                       // Three bytes, highest first: 850000 kHz arrives as 0C F8 50. The casts to
                       // quint8 keep a byte such as F8 from being widened as a negative char.
                       const quint32 kHz = (quint32(quint8(p.at(2))) << 16)
                               | (quint32(quint8(p.at(3))) << 8) | quint8(p.at(4));
                       const QByteArray data = answer(kHz);
                       // The data goes out behind its own length, so the answer 03 04 01 is sent
                       // as 03 03 04 01.
                       return SimResponse::ok(QByteArray(1, char(data.size())) + data);
                   });
}

// The frequencies (kHz) and timeouts the step asked for, in order.
QList<QPair<quint32, quint16>> measuredPoints(const StepFixture &f)
{
    // Reads the sweep back from the recorded wire frames instead of from the step's messages, so
    // it shows what was really asked. Other commands and frames that do not decode are passed
    // over.
    QList<QPair<quint32, quint16>> points;
    for (const QByteArray &wire : f.requests()) {
        SimFrame frame;
        if (!SimFrame::decode(wire, &frame) || frame.cmd1 != 0xF0 || frame.cmd2 != 0x02)
            continue;
        const QByteArray &p = frame.payload;
        const quint32 kHz = (quint32(quint8(p.at(2))) << 16) | (quint32(quint8(p.at(3))) << 8)
                | quint8(p.at(4));
        // High byte first: a timeout of 300 is carried as 01 2C.
        const quint16 timeout = quint16((quint8(p.at(5)) << 8) | quint8(p.at(6)));
        points << qMakePair(kHz, timeout);
    }
    return points;
}

// The report keeps a double to its text form's precision.
bool sameLevel(double reported, double expected)
{
    return qAbs(reported - expected) < 1e-4;
}

QStringList settingLines(const StepRecording &r)
{
    // Picks the setting lines by their leading blank. The reader lines and the measurement lines
    // begin with a blank too, so they are excluded by their longer prefixes.
    QStringList lines;
    for (const QString &m : r.messages) {
        if (m.startsWith(QLatin1Char(' ')) && !m.startsWith(QLatin1String(" Reader"))
            && !m.startsWith(QLatin1String(" - ")))
            lines << m;
    }
    return lines;
}

QStringList measuredMessages(const StepRecording &r)
{
    // Keeps one entry per point that was measured, so its size tells how far a sweep got.
    QStringList lines;
    for (const QString &m : r.messages) {
        if (m.startsWith(QLatin1String(" - Measured")))
            lines << m;
    }
    return lines;
}

} // namespace

// Each function ending in _data supplies the rows for the test it is named after. Every test
// builds its own StepFixture, so no graph, reader or recording carries over from one to the next.
class TestRFPMeasrurementController : public QObject
{
    Q_OBJECT

private slots:
    void checkOfGraphValues_data();
    void checkOfGraphValues();
    void savedKeysReadBack();
    void dialogEditsTheRecord();
    void dialogCancelAndUnselectedAntenna();
    void defaultSweepOverTcp();
    void sweepsLandOnWholeKilohertz_data();
    void sweepsLandOnWholeKilohertz();
    void levelsAndPlotBoundsOverPty();
    void operatorRejectsThePlot();
    void failingPointEndsWithoutPlot();
    void refusedSetupCommands_data();
    void refusedSetupCommands();
    void secondStartDuringSweepIsIgnored();
};

void TestRFPMeasrurementController::checkOfGraphValues_data()
{
    // An empty list of lines goes with every refused row: when the check fails, the step reports
    // the error and prints none of its settings.
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("error");

    // The values the step falls back on for missing keys. Other rows repeat these lines for the
    // keys they leave out.
    const QStringList defaults{" StartFrequency:       850",  " StopFrequency:        890",
                               " Steps:                0.25", " Attenuation:          19",
                               " AntennaIndex:         1",    " Timeout:              1"};
    QTest::newRow("no keys") << QVariantMap() << true << defaults << QString();
    // Equality is allowed and gives a sweep of one point; only a start above the stop is refused.
    QTest::newRow("start equals stop")
            << QVariantMap{{"StartFrequency", "866.3"}, {"StopFrequency", "866.3"}} << true
            << QStringList{" StartFrequency:       866.3", " StopFrequency:        866.3",
                           " Steps:                0.25",  " Attenuation:          19",
                           " AntennaIndex:         1",     " Timeout:              1"}
            << QString();
    QTest::newRow("start above stop")
            << QVariantMap{{"StartFrequency", "850.5"}, {"StopFrequency", "850"}} << false
            << QStringList()
            << "\nERROR: The start value for the sweep must be lower than the stop "
               "value!";
    // Text that is no number is read as 0, not replaced by the default, and these three keys
    // accept 0.
    QTest::newRow("no number is 0")
            << QVariantMap{{"Attenuation", "x"}, {"AntennaIndex", "y"}, {"Timeout", "z"}} << true
            << QStringList{" StartFrequency:       850",  " StopFrequency:        890",
                           " Steps:                0.25", " Attenuation:          0",
                           " AntennaIndex:         0",    " Timeout:              0"}
            << QString();
    // The integers are cut to the width of their fields: 65555 - 65536 leaves 19 in 16 bits, and
    // 258 - 256 leaves 2 in 8 bits. That 19 is also the default attenuation is a coincidence of
    // the row, while the 2 differs from the default antenna.
    QTest::newRow("wide integers cut")
            << QVariantMap{{"Attenuation", "65555"}, {"AntennaIndex", "258"}} << true
            << QStringList{" StartFrequency:       850",  " StopFrequency:        890",
                           " Steps:                0.25", " Attenuation:          19",
                           " AntennaIndex:         2",    " Timeout:              1"}
            << QString();
    const QString invalid = "\nERROR: Settings invalid or missing\n";
    QTest::newRow("step 0") << QVariantMap{{"Steps", "0"}} << false << QStringList()
                            << invalid + "Step width must be at least 0.001 MHz.\n";
    // 0.0009 MHz is 0.9 kHz, less than the smallest whole step the sweep can count in.
    QTest::newRow("step below one kHz")
            << QVariantMap{{"Steps", "0.0009"}} << false << QStringList()
            << invalid + "Step width must be at least 0.001 MHz.\n";
    QTest::newRow("negative step") << QVariantMap{{"Steps", "-0.25"}} << false << QStringList()
                                   << invalid + "Step width must be at least 0.001 MHz.\n";
    // The lower limit itself is accepted. Start and stop are both 850 here, so the row stays a
    // single point.
    QTest::newRow("step of one kHz")
            << QVariantMap{{"Steps", "0.001"}, {"StopFrequency", "850"}} << true
            << QStringList{" StartFrequency:       850",   " StopFrequency:        850",
                           " Steps:                0.001", " Attenuation:          19",
                           " AntennaIndex:         1",     " Timeout:              1"}
            << QString();
    // Two faults in one record give a single error text, with the start frequency named before the
    // step width.
    QTest::newRow("not finite") << QVariantMap{{"StartFrequency", "nan"}, {"Steps", "inf"}} << false
                                << QStringList()
                                << invalid + "Start frequency is not a finite number.\n"
                    + "Step width is not a finite number.\n";
    QTest::newRow("negative start")
            << QVariantMap{{"StartFrequency", "-1"}} << false << QStringList()
            << invalid + "Start frequency must not be negative.\n";
    // The sweep counts kHz in 32 bits and must be able to go one step past the stop to end. Here
    // 4294967200 + 250 = 4294967450, above the largest value 4294967295.
    QTest::newRow("counter would wrap")
            << QVariantMap{{"StopFrequency", "4294967.2"}} << false << QStringList()
            << invalid
                    + "Stop frequency plus one step exceeds the kHz range of the "
                      "sweep.\n";
    // The exact limit: 4294967045 + 250 = 4294967295, which still fits. The lines show six
    // significant digits, so both frequencies print as 4.29497e+06.
    QTest::newRow("highest stop that ends")
            << QVariantMap{{"StartFrequency", "4294967.045"}, {"StopFrequency", "4294967.045"}}
            << true << QStringList{" StartFrequency:       4.29497e+06",
                                   " StopFrequency:        4.29497e+06",
                                   " Steps:                0.25",
                                   " Attenuation:          19",
                                   " AntennaIndex:         1",
                                   " Timeout:              1"}
            << QString();
}

void TestRFPMeasrurementController::checkOfGraphValues()
{
    QFETCH(QVariantMap, keys);
    QFETCH(bool, ok);
    QFETCH(QStringList, lines);
    QFETCH(QString, error);

    // No simulator is connected: the check looks at the settings alone and passes or fails without
    // a reader to talk to.
    StepFixture f;
    f.setBaseConnection(1, QString(), "127.0.0.1:1");
    Controller *step = f.addStep(catalogueName);
    QVERIFY(qobject_cast<RFPMeasrurementController *>(step));
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        f.setStepValue(step, it.key(), it.value());
    f.syncGraph();
    QCOMPARE(f.initGraph(), ok);
    const StepRecording &r = f.recording(step);
    // These three lines come first in every row, also in those that are refused later.
    QCOMPARE(r.messages.mid(0, 3),
             (QStringList{"Settings:", " Reader Interface:     TCP",
                          " Reader Address:       127.0.0.1:1"}));
    QCOMPARE(settingLines(r), lines);
    QCOMPARE(r.errors, error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(step->state, ok ? Controller::Idle : Controller::Failed);
}

void TestRFPMeasrurementController::savedKeysReadBack()
{
    StepFixture f;
    f.setBaseConnection(1, QString(), "127.0.0.1:1");
    auto *step = qobject_cast<RFPMeasrurementController *>(f.addStep(catalogueName));
    QVERIFY(f.initGraph());
    // The order is start, stop, step width, timeout, attenuation, antenna. 70000 does not fit in
    // 16 bits, so a timeout stored in a narrower form would come back changed.
    step->setSettings({851.5, 870.25, 2.01, 70000, 7, 3});
    step->saveSettings(f.graphDir());
    f.syncGraph();
    // The graph file was read back into a new settings object.
    step->graphSettings = &f.graph();

    // Keys are looked up below the open group, so endGroup has to come before loadSettings, or the
    // step would search inside this group.
    f.graph().beginGroup("ReflectedPower_0");
    QCOMPARE(f.graph().childKeys(),
             (QStringList{"AntennaIndex", "Attenuation", "StartFrequency", "Steps", "StopFrequency",
                          "Timeout"}));
    QCOMPARE(f.graph().value("Timeout").toString(), QString("70000"));
    QCOMPARE(f.graph().value("Steps").toString(), QString("2.01"));
    f.graph().endGroup();

    // Zeroes the record first, so that the values compared below can only have come from the file.
    step->setSettings(RFPMeasrurementController::Settings{0, 0, 0, 0, 0, 0});
    step->loadSettings(f.graphDir());
    QCOMPARE(step->currentSettings().startFrequency, 851.5);
    QCOMPARE(step->currentSettings().stopFrequency, 870.25);
    QCOMPARE(step->currentSettings().steps, 2.01);
    QCOMPARE(step->currentSettings().timeout, quint32(70000));
    QCOMPARE(step->currentSettings().attenuation, quint16(7));
    QCOMPARE(step->currentSettings().antennaIndex, quint8(3));
}

void TestRFPMeasrurementController::dialogEditsTheRecord()
{
    StepFixture f;
    f.setBaseConnection(1, QString(), "127.0.0.1:1");
    auto *step = qobject_cast<RFPMeasrurementController *>(f.addStep(catalogueName));
    QVERIFY(f.initGraph());
    f.clearRecordings();
    // Start, stop, step width and timeout are chosen outside what the boxes can hold, to see what
    // the dialog makes of them.
    step->setSettings({700.0, 1234.56, 0.333, 250, 12, 2});

    QString title;
    QVariantList shown;
    // Has to be armed before showSettings, because the modal dialog keeps control until it is
    // closed. What it displayed is copied out here, since the comparisons come after it has gone.
    whenModal(&f, [&](QWidget *modal) {
        auto *dialog = qobject_cast<RFPMeasrurementControllerSettings *>(modal);
        // Inside the lambda a failing QVERIFY leaves only the lambda; the test itself runs on to
        // the title comparison, which then fails on an empty string.
        QVERIFY(dialog);
        title = dialog->windowTitle();
        shown << StepFixture::widget<QDoubleSpinBox>(dialog, "freqSweepStartSpinBox")->value()
              << StepFixture::widget<QDoubleSpinBox>(dialog, "freqSweepStopSpinBox")->value()
              << StepFixture::widget<QDoubleSpinBox>(dialog, "freqSweepStepSpinBox")->value()
              << StepFixture::widget<QSpinBox>(dialog, "attenuationSpinBox")->value()
              << StepFixture::widget<QComboBox>(dialog, "antennaComboBox")->currentIndex()
              << StepFixture::widget<QSpinBox>(dialog, "timeoutBox")->value();
        // Above the stop: the dialog takes it, the check refuses it.
        StepFixture::widget<QDoubleSpinBox>(dialog, "freqSweepStartSpinBox")->setValue(900.0);
        StepFixture::widget<QDoubleSpinBox>(dialog, "freqSweepStopSpinBox")->setValue(860.0);
        // The box counts from 0 and antennas from 1: antenna 2 is shown at index 1, and choosing
        // index 3 stores antenna 4.
        StepFixture::widget<QComboBox>(dialog, "antennaComboBox")->setCurrentIndex(3);
        StepFixture::pressOk(dialog);
    });
    step->showSettings();

    QCOMPARE(title, QString("Reflected Power Measurement - Settings"));
    // Held to the boxes' ranges and decimals.
    QCOMPARE(shown, (QVariantList{800.0, 1000.0, 0.33, 12, 1, 100}));
    QCOMPARE(step->currentSettings().startFrequency, 900.0);
    QCOMPARE(step->currentSettings().stopFrequency, 860.0);
    // The step width and timeout were not touched in the dialog, yet OK writes them back as the
    // boxes held them: 0.333 has become 0.33 and 250 has become 100.
    QCOMPARE(step->currentSettings().steps, 0.33);
    QCOMPARE(step->currentSettings().attenuation, quint16(12));
    QCOMPARE(step->currentSettings().antennaIndex, quint8(4));
    QCOMPARE(step->currentSettings().timeout, quint32(100));
    const StepRecording &r = f.recording(step);
    // Accepting the dialog runs the settings check again, and with 900 above 860 it reports the
    // step as not ready. The change is still announced and the refused values stay in the record.
    QCOMPARE(r.initStates, QList<bool>{false});
    QCOMPARE(r.settingsChangedCount, 1);
    QCOMPARE(r.errors.last(),
             QString("\nERROR: The start value for the sweep "
                     "must be lower than the stop value!"));
}

void TestRFPMeasrurementController::dialogCancelAndUnselectedAntenna()
{
    StepFixture f;
    f.setBaseConnection(1, QString(), "127.0.0.1:1");
    auto *step = qobject_cast<RFPMeasrurementController *>(f.addStep(catalogueName));
    QVERIFY(f.initGraph());
    f.clearRecordings();
    RFPMeasrurementController::Settings unselected = step->currentSettings();
    // 0 stands for no antenna selected, the one value that has no entry in the box.
    unselected.antennaIndex = 0;
    step->setSettings(unselected);

    // Starts at a value the box cannot return, so the -1 expected below proves that the dialog was
    // really seen.
    int antennaShown = 99;
    whenModal(&f, [&](QWidget *modal) {
        antennaShown = StepFixture::widget<QComboBox>(modal, "antennaComboBox")->currentIndex();
        StepFixture::widget<QDoubleSpinBox>(modal, "freqSweepStartSpinBox")->setValue(880.0);
        StepFixture::widget<QDialogButtonBox>(modal, "buttonBox")
                ->button(QDialogButtonBox::Cancel)
                ->click();
    });
    step->showSettings();
    QCOMPARE(antennaShown, -1);
    // The 880 typed before Cancel is dropped and no change is announced.
    QCOMPARE(step->currentSettings().startFrequency, 850.0);
    QCOMPARE(f.recording(step).settingsChangedCount, 0);

    whenModal(&f, [](QWidget *modal) { StepFixture::pressOk(modal); });
    step->showSettings();
    // Accepting with nothing selected turns index -1 back into antenna 0 instead of picking an
    // antenna on the operator's behalf.
    QCOMPARE(step->currentSettings().antennaIndex, quint8(0));
    // Exactly one entry after two dialogs: the cancelled one did not trigger a new check.
    QCOMPARE(f.recording(step).initStates, QList<bool>{true});
}

void TestRFPMeasrurementController::defaultSweepOverTcp()
{
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    answerPoints(f.sim(), [](quint32 kHz) {
        // A dip in the middle of the band.
        const int a = int(kHz / 1000) - 870;
        return QByteArray(1, char(a)) + QByteArray(1, char(0)) + QByteArray(1, char(1));
    });
    Controller *step = f.addStep(catalogueName);
    QVERIFY(f.initGraph());
    f.startReport();
    f.clearRecordings();
    // The simulator keeps its own recording of requests, apart from the step's messages, so both
    // are cleared before the run.
    f.sim().clearRecording();

    PlotSeen plot;
    // Armed before runStep because the plot appears, and has to be judged, while the step is still
    // running. The flag is the verdict: true accepts the plot, and false makes the run fail.
    judgePlot(&f, &plot, true, "rfpmeasrurementcontroller_plot.png");
    QVERIFY(f.runStep(step));

    const StepRecording &r = f.recording(step);
    QCOMPARE(r.errors, QStringList());
    QVERIFY(r.messages.contains("Measuring Reflected Power \n"));
    QVERIFY(r.messages.contains("Starting measurement"));

    const auto points = measuredPoints(f);
    // Both ends are measured: (890 - 850) / 0.25 = 160 steps, hence 161 points.
    QCOMPARE(points.size(), 161);
    for (int i = 0; i < points.size(); ++i)
        QCOMPARE(points.at(i), qMakePair(quint32(850000 + 250 * i), quint16(1)));
    QCOMPARE(r.progress.first(), 0);
    // One value more than there are points, starting at 0 and finishing at 100.
    QCOMPARE(r.progress.size(), 162);
    QCOMPARE(r.progress.last(), 100);
    QCOMPARE(measuredMessages(r).first(),
             QString(" - Measured for frequency 850000 the values -20, 0 with G=1"));

    QVERIFY(plot.shown);
    QCOMPARE(plot.title, QString("Reflected Power"));
    QCOMPARE(plot.xTitle, QString("Frequency (MHz)"));
    QCOMPARE(plot.yTitle, QString("Reflected Power (dBm)"));
    QCOMPARE(plot.curveTitle, QString("Reflected Power Measurement"));
    QCOMPARE(plot.xMin, 850.0);
    QCOMPARE(plot.xMax, 890.0);
    QCOMPARE(plot.samples, 161);
    QVERIFY(!plot.markerShown);

    // Restore settings before the reader goes.
    QCOMPARE(f.requestCount(0x03, 0x20), 1);

    ReportFile report = f.finishReport();
    QVERIFY2(report.valid, qPrintable(report.error));
    const ReportTask *task = report.task("ReflectedPower");
    QVERIFY(task);
    QVERIFY(task->result);
    // The number beside each name is the type the report must record for it; the text alone would
    // not reveal a value stored as another type.
    const QList<QPair<QString, int>> typed{
            {"Start-Frequency", 6}, {"Stop-Frequency", 6}, {"Steps", 6}, {"Antenna", 2},
            {"Attenuation", 2},     {"Timeout", 3},        {"Values", 8}};
    for (const auto &item : typed) {
        const ReportValue *v = task->value.child(item.first);
        QVERIFY2(v, qPrintable(item.first));
        QCOMPARE(v->type, item.second);
    }
    QCOMPARE(task->value.child("Start-Frequency")->text, QString("850"));
    QCOMPARE(task->value.child("Attenuation")->text, QString("19"));
    const ReportValue *values = task->value.child("Values");
    QCOMPARE(values->children.size(), 161);
    // Ordered as text.
    QCOMPARE(values->children.first().name, QString("850"));
    QCOMPARE(values->children.at(1).name, QString("850.25"));
    QCOMPARE(values->children.last().name, QString("890"));
    QCOMPARE(values->children.first().type, 6);
    // a = -20, b = 0, G = 1 at 850 MHz: 20 * log10(20).
    QVERIFY(sameLevel(values->children.first().text.toDouble(), 20.0 * std::log10(20.0)));
}

void TestRFPMeasrurementController::sweepsLandOnWholeKilohertz_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("stop");
    QTest::addColumn<double>("steps");
    QTest::addColumn<QList<quint32>>("frequencies");
    QTest::addColumn<QStringList>("keys");

    // The last point is 850.9, since the next one, 851.2, would lie beyond the stop. The stop
    // itself is not measured.
    QTest::newRow("stop not landed on")
            << 850.0 << 851.0 << 0.3 << QList<quint32>{850000, 850300, 850600, 850900}
            << QStringList{"850", "850.3", "850.6", "850.9"};
    QTest::newRow("start equals stop")
            << 866.3 << 866.3 << 0.25 << QList<quint32>{866300} << QStringList{"866.3"};
    // The double nearest to 2.01 lies slightly below it, so the product with 1000 is just under
    // 2010 and is cut to 2009 kHz. The shortfall adds up: the fifth point is 858.036, not 858.04.
    QTest::newRow("typed 2.01 is 2009 kHz")
            << 850.0 << 860.0 << 2.01 << QList<quint32>{850000, 852009, 854018, 856027, 858036}
            << QStringList{"850", "852.009", "854.018", "856.027", "858.036"};
    // The report orders its keys as text, so 1000 comes before 990 although it was measured
    // second.
    QTest::newRow("widest dialog step")
            << 990.0 << 1000.0 << 10.0 << QList<quint32>{990000, 1000000}
            << QStringList{"1000", "990"};
}

void TestRFPMeasrurementController::sweepsLandOnWholeKilohertz()
{
    QFETCH(double, start);
    QFETCH(double, stop);
    QFETCH(double, steps);
    QFETCH(QList<quint32>, frequencies);
    QFETCH(QStringList, keys);

    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    answerPoints(f.sim(), [](quint32) { return QByteArray::fromHex("030401"); });
    Controller *step = f.addStep(catalogueName);
    f.setStepValue(step, "StartFrequency", start);
    f.setStepValue(step, "StopFrequency", stop);
    f.setStepValue(step, "Steps", steps);
    // A timeout above 255 needs both of its bytes, so a lost or swapped byte would show in the
    // comparison below.
    f.setStepValue(step, "Timeout", 300);
    f.syncGraph();
    QVERIFY(f.initGraph());
    f.startReport();
    f.clearRecordings();
    f.sim().clearRecording();

    PlotSeen plot;
    judgePlot(&f, &plot, true, QString());
    QVERIFY(f.runStep(step));

    QList<quint32> asked;
    for (const auto &p : measuredPoints(f)) {
        asked << p.first;
        QCOMPARE(p.second, quint16(300));
    }
    QCOMPARE(asked, frequencies);
    // Each measured frequency becomes one plot sample, also when the sweep ends short of the stop.
    QCOMPARE(plot.samples, frequencies.size());
    if (start < stop) { // a range of one point has no scale to show
        // The scale follows the configured range, not the last measured point: in the 0.3 MHz row
        // it ends at 851 although the last sample is at 850.9.
        QCOMPARE(plot.xMin, start);
        QCOMPARE(plot.xMax, stop);
    }
    QCOMPARE(f.recording(step).progress.last(), 100);

    ReportFile report = f.finishReport();
    QStringList names;
    for (const ReportValue &v : report.task("ReflectedPower")->value.child("Values")->children)
        names << v.name;
    QCOMPARE(names, keys);
}

void TestRFPMeasrurementController::levelsAndPlotBoundsOverPty()
{
    StepFixture f;
    QVERIFY2(f.connectPty(), qPrintable(f.errorString()));
    // a, b, G per point, 850.0 to 851.25 MHz in 0.25 MHz steps.
    const QList<QByteArray> bytes{QByteArray::fromHex("030401"), QByteArray::fromHex("030405"),
                                  QByteArray::fromHex("000001"), QByteArray::fromHex("010064"),
                                  QByteArray::fromHex("F60001"), QByteArray::fromHex("0504F6"),
                                  QByteArray::fromHex("7F7F00")};
    // The offset from 850 MHz in steps of 250 kHz selects the entry: 850750 gives index 3, the
    // bytes 01 00 64. Seven entries cover 850 to 851.5 MHz.
    answerPoints(f.sim(), [bytes](quint32 kHz) { return bytes.value(int(kHz - 850000) / 250); });
    Controller *step = f.addStep(catalogueName);
    f.setStepValue(step, "StopFrequency", 851.5);
    f.syncGraph();
    QVERIFY(f.initGraph());
    f.startReport();
    f.clearRecordings();

    PlotSeen plot;
    judgePlot(&f, &plot, true, QString());
    QVERIFY(f.runStep(step));

    // The first two bytes are signed and the third is not: F6 reads as -10 in the fifth point but
    // as a G of 246 in the sixth.
    QCOMPARE(measuredMessages(f.recording(step)),
             (QStringList{" - Measured for frequency 850000 the values 3, 4 with G=1",
                          " - Measured for frequency 850250 the values 3, 4 with G=5",
                          " - Measured for frequency 850500 the values 0, 0 with G=1",
                          " - Measured for frequency 850750 the values 1, 0 with G=100",
                          " - Measured for frequency 851000 the values -10, 0 with G=1",
                          " - Measured for frequency 851250 the values 5, 4 with G=246",
                          " - Measured for frequency 851500 the values 127, 127 with G=0"}));
    ReportFile report = f.finishReport();
    const ReportValue *values = report.task("ReflectedPower")->value.child("Values");
    QVERIFY(values);
    // Looked up by frequency name, so the checks do not depend on the order in which the report
    // lists its values.
    QMap<QString, double> levels;
    for (const ReportValue &v : values->children)
        levels.insert(v.name, v.text.toDouble());
    // The level is 20 * log10(sqrt(a² + b²) / G): 3 and 4 give the length 5, about 13.98 dB with
    // G=1 and 0 dB with G=5.
    QVERIFY(sameLevel(levels.value("850"), 20.0 * std::log10(5.0)));
    QVERIFY(sameLevel(levels.value("850.25"), 0.0));
    // A length of 0 has no logarithm; the level is that of 0.5 instead, about -6.02.
    QVERIFY(sameLevel(levels.value("850.5"), 20.0 * std::log10(0.5)));
    QVERIFY(sameLevel(levels.value("850.75"), -40.0));
    QVERIFY(sameLevel(levels.value("851"), 20.0));
    QVERIFY(sameLevel(levels.value("851.25"), 20.0 * std::log10(std::sqrt(41.0) / 246.0)));
    // With G=0 there is nothing to divide by, and the level is reported as 0 whatever the other
    // two bytes are.
    QVERIFY(sameLevel(levels.value("851.5"), 0.0));
    // 13.98 and 20 raise the top twice; -40 and -31.7 lower the bottom twice, one
    // step each.
    QCOMPARE(plot.yMin, -30.0);
    QCOMPARE(plot.yMax, 20.0);
}

void TestRFPMeasrurementController::operatorRejectsThePlot()
{
    StepFixture f;
    QVERIFY2(f.connectPty(), qPrintable(f.errorString()));
    answerPoints(f.sim(), [](quint32) { return QByteArray::fromHex("030401"); });
    Controller *step = f.addStep(catalogueName);
    f.setStepValue(step, "StopFrequency", 850.5);
    f.syncGraph();
    QVERIFY(f.initGraph());
    f.startReport();
    f.clearRecordings();

    PlotSeen plot;
    judgePlot(&f, &plot, false, QString());
    QVERIFY(!f.runStep(step));
    QVERIFY(plot.shown);
    QCOMPARE(plot.samples, 3);
    // A rejected plot is a verdict, not a fault: the step ends with ERROR but reports no error
    // text.
    QCOMPARE(f.recording(step).errors, QStringList());
    QCOMPARE(f.recording(step).messages.last(),
             QString("\nReflected Power Measurement ended with ERROR"));
    // The reader's settings are restored on this path as well.
    QCOMPARE(f.requestCount(0x03, 0x20), 1);
    ReportFile report = f.finishReport();
    // The measurement was complete, so the report keeps all seven values of the task next to the
    // failed result.
    QCOMPARE(report.task("ReflectedPower")->value.children.size(), 7);
    QCOMPARE(report.task("ReflectedPower")->result, false);
}

void TestRFPMeasrurementController::failingPointEndsWithoutPlot()
{
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    // The fifth call is refused, so four points are measured and the sweep breaks off at 851 MHz.
    answerPoints(
            f.sim(), [](quint32) { return QByteArray::fromHex("030401"); }, 5);
    Controller *step = f.addStep(catalogueName);
    QVERIFY(f.initGraph());
    f.startReport();
    f.clearRecordings();

    PlotSeen plot;
    // Armed although no plot is expected: if one did open, it would be noted and closed instead of
    // blocking the run.
    judgePlot(&f, &plot, true, QString());
    QVERIFY(!f.runStep(step));
    QVERIFY(!plot.shown);
    QApplication::processEvents(); // the watcher stays idle: nothing modal came
    const StepRecording &r = f.recording(step);
    QCOMPARE(measuredMessages(r).size(), 4);
    QCOMPARE(r.errors, QStringList{"\nERROR: Could not measure Reflected Power"});
    QCOMPARE(f.requestCount(0x03, 0x20), 1);
    ReportFile report = f.finishReport();
    QVERIFY(report.task("ReflectedPower"));
    // The task is in the report but empty: the four points already measured are not written when
    // the sweep breaks off.
    QCOMPARE(report.task("ReflectedPower")->value.children.size(), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestRFPMeasrurementController::refusedSetupCommands_data()
{
    QTest::addColumn<int>("cmd1");
    QTest::addColumn<int>("cmd2");
    QTest::addColumn<QString>("error");
    // The two command bytes select which setup request the simulator refuses; the error must name
    // the value that was configured, antenna 2 or attenuation 7.
    QTest::newRow("antenna") << 0x06 << 0x03 << "\nERROR: Could not select Antenna #2";
    QTest::newRow("attenuation") << 0x02 << 0x81 << "\nERROR: Could not set Attenuation to 7 steps";
}

void TestRFPMeasrurementController::refusedSetupCommands()
{
    QFETCH(int, cmd1);
    QFETCH(int, cmd2);
    QFETCH(QString, error);

    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    // Only a reader with several antennas is asked to switch.
    f.sim().updateState([](SimReaderState &s) { s.antennaCount = 4; });
    // Only the command under test is refused. The points would be answered, so the missing
    // measurement requests below show that the step stopped by itself.
    f.sim().scriptAlways(quint8(cmd1), quint8(cmd2), SimResponse::failure(0x01));
    answerPoints(f.sim(), [](quint32) { return QByteArray::fromHex("030401"); });
    Controller *step = f.addStep(catalogueName);
    f.setStepValue(step, "AntennaIndex", 2);
    f.setStepValue(step, "Attenuation", 7);
    f.syncGraph();
    QVERIFY(f.initGraph());
    f.clearRecordings();
    f.sim().clearRecording();

    QVERIFY(!f.runStep(step));
    QCOMPARE(f.recording(step).errors, QStringList{error});
    QCOMPARE(f.requestCount(0xF0, 0x02), 0);
    // A setup that fails halfway may have changed the reader already, so the restore command is
    // still expected once.
    QCOMPARE(f.requestCount(0x03, 0x20), 1);
}

void TestRFPMeasrurementController::secondStartDuringSweepIsIgnored()
{
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    answerPoints(f.sim(), [](quint32) { return QByteArray::fromHex("030401"); });
    Controller *step = f.addStep(catalogueName);
    f.setStepValue(step, "StopFrequency", 851.0);
    f.syncGraph();
    QVERIFY(f.initGraph());
    f.clearRecordings();
    f.sim().clearRecording();

    // A click that reaches the step while the sweep processes its events.
    int secondStarts = 0;
    // The connection is kept so it can be cut by hand: the lambda refers to a local counter, while
    // the step it is attached to belongs to the fixture.
    QMetaObject::Connection again
            = connect(step, &Controller::message, step, [&](const QString &m) {
                  // Only measurement messages reach the counter, and only the first one triggers a
                  // start. The zero timer queues that start, so it arrives from the event loop
                  // like a click and not from within the signal.
                  if (m.startsWith(" - Measured") && secondStarts++ == 0)
                      QTimer::singleShot(0, step, [step] { step->start(); });
              });
    PlotSeen plot;
    judgePlot(&f, &plot, true, QString());
    QVERIFY(f.runStep(step));
    disconnect(again);
    // Gives a start that was merely delayed, not ignored, time to show up in the counts below.
    QTest::qWait(50);

    QCOMPARE(f.recording(step).finished.size(), 1);
    // 850 to 851 MHz in steps of 0.25 is five points; a second sweep would add to them.
    QCOMPARE(f.requestCount(0xF0, 0x02), 5);
    // A second start that got through would open another connection, so the simulator must not see
    // two clients.
    QCOMPARE(f.sim().waitForClients(2, 0), false);
    QCOMPARE(f.recording(step).messages.count("Measuring Reflected Power \n"), 1);
}

// The dialogs and the plot are widgets and need a QApplication, which this macro creates when the
// test is built with Qt Widgets.
QTEST_MAIN(TestRFPMeasrurementController)
#include "tst_rfpmeasrurementcontroller.moc"
