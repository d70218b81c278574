/*
 * Tests the spectrum analyzer step end to end against a simulated reader and a simulated analyzer.
 * The first tests stay with the settings: how graph values are checked, saved, read back and
 * edited in the dialog. The later ones build a Run, queue the analyzer's reactions, arrange the
 * operator's answer to the plot and then call runStep(). They compare what both simulators
 * recorded with the step's messages, the plot and the report. Reactions and the plot answer have
 * to be in place before runStep(), because it returns only when the measurement is over.
 */
#include "plotjudge.h"
#include "ptypair.h"
#include "simanalyzer.h"
#include "simanalyzerdump.h"
#include "simanalyzerthread.h"
#include "simframe.h"
#include "spectrumanalyzercontroller.h"
#include "spectrumanalyzercontrollersettings.h"
#include "stepfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSerialPort>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Two names that differ by one word: this one finds the step for addStep(), while displayName is
// the text expected in window titles, the curve title and the closing message.
const char *const catalogueName = "Spectrum Analyzer Hameg (MOX)";
const char *const displayName = "Spectrum Analyzer Measurement Hameg (MOX)";

// The simulated analyzer on one end of a fresh pty pair, in its own thread; the
// step opens the other end.
class Analyzer
{
public:
    // Has to succeed before sim() is used, since m_thread is null until the pty pair is up. On
    // failure the reason is copied to m_error, so that errorString() has one place to look
    // whichever part failed.
    bool start()
    {
        if (!m_pty.start()) {
            m_error = m_pty.errorString();
            return false;
        }
        m_thread = std::make_unique<SimAnalyzerThread>(m_pty.first());
        if (!m_thread->startAndWait()) {
            m_error = m_thread->errorString();
            return false;
        }
        return true;
    }
    // The thread works on the first end of the pty pair, so it is ended before m_pty goes. The
    // member order gives the same sequence; keep m_thread declared after m_pty.
    ~Analyzer() { m_thread.reset(); }

    // The analyzer lives in its own thread while the tests call it from theirs. The pointer is
    // good only as long as this object keeps the thread.
    SimAnalyzer *sim() const { return m_thread->analyzer(); }
    QString port() const { return m_pty.second(); }
    QString errorString() const { return m_error; }

    // The 19 settings acknowledged, then the given dump for "#bm1".
    void answerWithDump(const QByteArray &dump)
    {
        // Reactions are used up one per command, in order, so the dump must be the 20th to meet
        // "#bm1". Nothing is queued for the closing "#vm0"; the simulator answers that by itself.
        QList<SimAnalyzerReaction> reactions;
        for (int i = 0; i < 19; ++i)
            reactions << SimAnalyzerReaction::normal();
        reactions << SimAnalyzerReaction::raw(dump);
        sim()->queueReactions(reactions);
    }

private:
    PtyPair m_pty;
    std::unique_ptr<SimAnalyzerThread> m_thread;
    QString m_error;
};

// 2001 counts, all at the reference level, with the given points changed.
QByteArray counts(const QMap<int, int> &changed)
{
    // A count of 229 stands for the reference level and each count above or below moves the level
    // by a fixed number of dB. At -30 dBm and 0.4 dB per count, 254 gives -30 + 25 * 0.4 = -20
    // dBm. Keys must lie in 0 to 2000 and values in 0 to 255, as each value is stored in one byte.
    QByteArray values(SimAnalyzerDump::ValueCount, char(229));
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        values[it.key()] = char(it.value());
    // The centre frequency text is fixed. That fits because no test that runs a measurement
    // changes CenterFrequ from 866.3.
    return SimAnalyzerDump::build(values, "CF0866.300");
}

// The settings in the order the step sends them with default values. The order matters: tests pick
// entries by position, such as 3 to 5 for attenuator, division and reference level, and
// analyzerFailures_data() lists its error texts in the same sequence.
const QList<QByteArray> defaultCommands{"#kl1",     "#du0",        "#ra0",        "#at10", "#db10",
                                        "#rl-30.0", "#cf0866.300", "#sp0001.000", "#bw9",  "#ba0",
                                        "#vf1",     "#mf0866.300", "#df0000.000", "#mk1",  "#vm4",
                                        "#et0",     "#tg0",        "#tl+00.0",    "#es0"};

// The reader frames of the run between identification and the restore command,
// as "cmd1-cmd2 payload" in hex.
QStringList readerWork(const StepFixture &f)
{
    // Frames before the first work command are dropped, so the result does not depend on how the
    // step identifies the reader. Attenuation 19, for example, becomes "02-81 0013".
    QStringList work;
    bool started = false;
    for (const QByteArray &wire : f.requests()) {
        SimFrame frame;
        // Requests that do not decode as a frame are left out of the comparison.
        if (!SimFrame::decode(wire, &frame))
            continue;
        const QString text = QStringLiteral("%1-%2 %3")
                                     .arg(uint(frame.cmd1), 2, 16, QLatin1Char('0'))
                                     .arg(uint(frame.cmd2), 2, 16, QLatin1Char('0'))
                                     .arg(QString::fromLatin1(frame.payload.toHex()))
                                     .trimmed()
                                     .toUpper();
        // The work starts with the antenna or the attenuation (the simulated reader's revision
        // takes the older RF command codes) and ends before the restore.
        if (frame.cmd1 == 0x06 || (frame.cmd1 == 0x02 && frame.cmd2 == 0x81))
            started = true;
        // The restore ends the search even if no work was seen, in which case the list is empty.
        if (frame.cmd1 == 0x03 && frame.cmd2 == 0x20)
            break;
        if (started)
            work << text;
    }
    return work;
}

// One measurement setup: the reader fixture, the analyzer and the step under test. Call prepare()
// first and check its result, as step stays null if either simulator does not come up.
struct Run
{
    StepFixture f;
    Analyzer analyzer;
    Controller *step = nullptr;

    // A graph with the spectrum step on the analyzer's port and the given keys.
    bool prepare(bool tcp, const QVariantMap &keys = QVariantMap())
    {
        // The reader is reached over TCP or a pty, while the analyzer is on a pty in both cases.
        // The analyzer is not started if the reader connection fails.
        if (!(tcp ? f.connectTcp() : f.connectPty()) || !analyzer.start())
            return false;
        step = f.addStep(catalogueName);
        // These two values are written before the caller's keys, so a test can replace them, as
        // analyzerPortDoesNotOpen() does with the port. The short Timeout of 100 keeps runs quick;
        // the step's default is 2000.
        f.setStepValue(step, "SpecciPort", analyzer.port());
        f.setStepValue(step, "Timeout", 100);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            f.setStepValue(step, it.key(), it.value());
        // The values have to be in the graph before initGraph(), which is where the step reads and
        // checks them.
        f.syncGraph();
        if (!f.initGraph())
            return false;
        // Clearing comes last, so that messages and reader requests from the setup do not count.
        // The tests can then compare complete lists of errors and frames for the run alone.
        f.startReport();
        f.clearRecordings();
        f.sim().clearRecording();
        return true;
    }
    // Joins both texts because prepare() does not tell which of the two sides failed.
    QString error() const { return f.errorString() + QLatin1Char(' ') + analyzer.errorString(); }
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills a table for
// the slot of the same name without the ending, which then runs once per row.
class TestSpectrumAnalyzerController : public QObject
{
    Q_OBJECT

private slots:
    void checkOfGraphValues_data();
    void checkOfGraphValues();
    void savedKeysReadBack();
    void dialogShowsAndStoresTheRecord();
    void newStepIsSetUpThroughTheDialog();
    void measurementOverTcp();
    void divisionFiveOverPty();
    void analyzerFailures_data();
    void analyzerFailures();
    void analyzerPortDoesNotOpen();
    void viewModeNotReset();
    void readerRefusals_data();
    void readerRefusals();
    void testPatterns_data();
    void testPatterns();
    void secondStartDuringPatternIsIgnored();
};

void TestSpectrumAnalyzerController::checkOfGraphValues_data()
{
    // An empty error means that the values are accepted; otherwise the text is the whole error
    // message, with one line for each bad value after the common heading.
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("error");

    QTest::newRow("defaults") << QVariantMap{{"SpecciPort", "COM3"}} << QString();
    const QString invalid = "\nERROR: Settings invalid or missing\n";
    QTest::newRow("no port") << QVariantMap() << invalid + "Spectrum Analyzer port is not set. \n";
    // All four faults are reported in one message. Their order comes from the step's check,
    // reference level first, and not from the map, which sorts its keys by name.
    QTest::newRow("frequencies not finite or negative")
            << QVariantMap{{"SpecciPort", "COM3"},
                           {"CenterFrequ", "nan"},
                           {"Span", "-1"},
                           {"MarkerFrequ", "inf"},
                           {"RefLevel", "nan"}}
            << invalid + "Reference level is not a finite number.\n"
                    + "Center frequency is not a finite number.\n" + "Span must not be negative.\n"
                    + "Marker frequency is not a finite number.\n";
    // The field holds at most 65535. Cut to 16 bits, 65555 would become 19, which is the default,
    // so the text has to be checked before it is narrowed.
    QTest::newRow("attenuation beyond 16 bits")
            << QVariantMap{{"SpecciPort", "COM3"}, {"Attenuation", "65555"}}
            << invalid + "Attenuation 65555 does not fit the reader's attenuation field.\n";
    // The reader takes the frequency in kHz in three bytes. 16777.216 MHz is 16777216 kHz, which
    // is 2 to the power of 24 and so one more than fits.
    QTest::newRow("fixed frequency beyond three bytes")
            << QVariantMap{{"SpecciPort", "COM3"}, {"CenterFrequ", "16777.216"}}
            << invalid + "Center frequency does not fit the reader's frequency field.\n";
    // The same frequency passes here because with TestFrequency 1 the step sends no frequency
    // command to the reader.
    QTest::newRow("hopping leaves the reader's frequency alone")
            << QVariantMap{{"SpecciPort", "COM3"},
                           {"CenterFrequ", "16777.216"},
                           {"TestFrequency", 1}}
            << QString();
}

void TestSpectrumAnalyzerController::checkOfGraphValues()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QString, error);

    StepFixture f;
    f.setBaseConnection(0, "COM1", QString());
    Controller *step = f.addStep(catalogueName);
    QVERIFY(qobject_cast<SpectrumAnalyzerController *>(step));
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        f.setStepValue(step, it.key(), it.value());
    f.syncGraph();
    // The graph as a whole initializes exactly when the step accepts its values.
    QCOMPARE(f.initGraph(), error.isEmpty());
    const StepRecording &r = f.recording(step);
    if (!error.isEmpty()) {
        QCOMPARE(r.errors, QStringList{error});
        // A refused step lists none of its settings, so only the heading, interface and port of
        // the reader connection remain.
        QCOMPARE(r.messages.size(), 3); // the connection lines only
        return;
    }
    QCOMPARE(r.errors, QStringList());
    QStringList expected{"Settings:", " Reader Interface:     SERIAL",
                         " Reader Port:          COM1", "Settings:"};
    // Numbers are listed with six significant digits, so 16777.216 from the hopping row is
    // expected as 16777.2. Keys missing from a row show the step's defaults.
    expected << " Spectrum Analyzer Port:   COM3"
             << " RefLevel:                 -30"
             << " Attenuator:               10"
             << " Division:                 10"
             << QString(" CenterFrequ:              ")
                    + QString::number(keys.value("CenterFrequ", 866.3).toDouble(), 'g', 6)
             << " Span:                     1"
             << " Bandwidth:                9"
             << " MarkerFrequ:              866.3"
             << " Attenuation:              19"
             << " AntennaIndex:             1"
             << " Test Pattern:             0"
             << QString(" Test Frequency:           ") + keys.value("TestFrequency", 0).toString()
             << " Timeout:                  2000";
    QCOMPARE(r.messages, expected);
}

void TestSpectrumAnalyzerController::savedKeysReadBack()
{
    StepFixture f;
    f.setBaseConnection(0, "COM1", QString());
    auto *step = qobject_cast<SpectrumAnalyzerController *>(f.addStep(catalogueName));
    f.setStepValue(step, "Attenuation",
                   "70000"); // kept as it stands until the dialog sets one
    f.syncGraph();
    // Initialization fails, as no port is set and the attenuation is too large, but the step still
    // loads its record, which the next lines edit.
    QVERIFY(!f.initGraph());
    SpectrumAnalyzerController::Settings edited = step->currentSettings();
    edited.specciPort = "COM12";
    edited.refLevel = -12.5;
    edited.bandwidth = 120;
    edited.testPattern = 3;
    step->setSettings(edited);
    step->saveSettings(f.graphDir());
    f.syncGraph();
    // The graph file was read back into a new settings object.
    step->graphSettings = &f.graph();

    f.graph().beginGroup("SpectrumAnalyzer_0");
    // One key for each of the 13 fields of the record.
    QCOMPARE(f.graph().childKeys().size(), 13);
    // The record can hold only 16 bits, yet the graph keeps the text 70000: an attenuation that
    // was not edited must not be saved in its cut form.
    QCOMPARE(f.graph().value("Attenuation").toString(), QString("70000"));
    QCOMPARE(f.graph().value("RefLevel").toString(), QString("-12.5"));
    QCOMPARE(f.graph().value("SpecciPort").toString(), QString("COM12"));
    f.graph().endGroup();

    // Puts the defaults back first, so that the edited values compared below can only have come
    // from the graph.
    step->setSettings(SpectrumAnalyzerController::Settings());
    step->loadSettings(f.graphDir());
    QCOMPARE(step->currentSettings().specciPort, QString("COM12"));
    QCOMPARE(step->currentSettings().refLevel, -12.5);
    QCOMPARE(step->currentSettings().bandwidth, quint32(120));
    QCOMPARE(step->currentSettings().testPattern, quint32(3));
    // The record gets the low 16 bits, 70000 - 65536 = 4464, while the graph keeps the full
    // number.
    QCOMPARE(step->currentSettings().attenuation, quint16(70000 & 0xFFFF));
    QCOMPARE(step->currentSettings().centerFrequ, 866.3);
}

void TestSpectrumAnalyzerController::dialogShowsAndStoresTheRecord()
{
    StepFixture f;
    f.setBaseConnection(0, "COM1", QString());
    auto *step = qobject_cast<SpectrumAnalyzerController *>(f.addStep(catalogueName));
    QVERIFY(!f.initGraph());
    // Most values chosen here lie outside what the dialog can show, to pin down how each is
    // limited, rounded or left unselected, and what pressing OK then stores.
    SpectrumAnalyzerController::Settings s = step->currentSettings();
    s.specciPort = "COM123";
    s.refLevel = -30.456;
    s.attenuator = 15;
    s.division = 0;
    s.centerFrequ = 700.0;
    s.span = 1.23456;
    s.bandwidth = 20000;
    s.markerFrequ = 866.123;
    s.attenuation = 5;
    s.antennaIndex = 5;
    s.testPattern = 4;
    s.testFrequency = 1;
    s.timeout = 0;
    step->setSettings(s);

    QString title;
    QVariantList shown;
    // Set up before showSettings(), since the dialog opens and closes inside that call. The
    // callback reads the widgets first and then presses OK to let the call return.
    whenModal(&f, [&](QWidget *d) {
        title = d->windowTitle();
        shown << StepFixture::widget<QSpinBox>(d, "specciPortSpinBox")->value()
              << StepFixture::widget<QDoubleSpinBox>(d, "refLevelSpinBox")->value()
              << StepFixture::widget<QComboBox>(d, "attenuatorComboBox")->currentIndex()
              << StepFixture::widget<QComboBox>(d, "divisionComboBox")->currentIndex()
              << StepFixture::widget<QDoubleSpinBox>(d, "centerFrequSpinBox")->value()
              << StepFixture::widget<QDoubleSpinBox>(d, "spanFrequSpinBox")->value()
              << StepFixture::widget<QSpinBox>(d, "bandwidthSpinBox")->value()
              << StepFixture::widget<QDoubleSpinBox>(d, "markerFrequSpinBox")->value()
              << StepFixture::widget<QSpinBox>(d, "attenuationSpinBox")->value()
              << StepFixture::widget<QComboBox>(d, "antennaComboBox")->currentIndex()
              << StepFixture::widget<QComboBox>(d, "testPatternComboBox")->currentIndex()
              << StepFixture::widget<QComboBox>(d, "testFrequencyComboBox")->currentIndex()
              << StepFixture::widget<QSpinBox>(d, "timeoutSpinBox")->value();
        StepFixture::pressOk(d);
    });
    step->showSettings();
    s = step->currentSettings();

    QCOMPARE(title, QString(displayName) + " - Settings");
    // Spin boxes limit and round: 123 becomes 99, 700 becomes 800 and 1.23456 becomes 1.235. Combo
    // boxes with no matching entry show -1, except the attenuator, which falls back to its first
    // entry.
    QCOMPARE(shown,
             (QVariantList{99, -30.46, 0, -1, 800.0, 1.235, 10000, 866.12, 5, -1, -1, 1, 1}));
    QCOMPARE(s.specciPort, QString("COM99"));
    QCOMPARE(s.refLevel, -30.46);
    // 15 has no entry of its own, so the first one was shown and its value 10 is stored.
    QCOMPARE(s.attenuator, quint8(10));
    QCOMPARE(s.division, quint8(0));
    QCOMPARE(s.centerFrequ, 800.0);
    QCOMPARE(s.span, 1.235);
    QCOMPARE(s.bandwidth, quint32(10000));
    QCOMPARE(s.markerFrequ, 866.12);
    // The antenna is stored as the list index plus one, so no selection, -1, gives 0.
    QCOMPARE(s.antennaIndex, quint8(0));
    // The pattern is stored as the plain index, so -1 turns into the largest unsigned value.
    QCOMPARE(s.testPattern, quint32(0xFFFFFFFF));
    QCOMPARE(s.testFrequency, quint32(1));
    QCOMPARE(s.timeout, quint32(1));
    // Pressing OK checks the record again. The missing port that made initGraph() fail is now set,
    // so the step becomes ready.
    QCOMPARE(f.recording(step).initStates.last(), true);

    // Cancel leaves the record alone.
    whenModal(&f, [](QWidget *d) {
        StepFixture::widget<QSpinBox>(d, "specciPortSpinBox")->setValue(4);
        StepFixture::widget<QDialogButtonBox>(d, "buttonBox")
                ->button(QDialogButtonBox::Cancel)
                ->click();
    });
    // Read before the second dialog, because the OK above has already been counted.
    const int changes = f.recording(step).settingsChangedCount;
    step->showSettings();
    QCOMPARE(step->currentSettings().specciPort, QString("COM99"));
    QCOMPARE(f.recording(step).settingsChangedCount, changes);
}

void TestSpectrumAnalyzerController::newStepIsSetUpThroughTheDialog()
{
    StepFixture f;
    f.setBaseConnection(0, "COM1", QString());
    auto *step = qobject_cast<SpectrumAnalyzerController *>(f.addStep(catalogueName));
    // A port name without a number and an attenuation one above the limit: both keep the step from
    // initializing until the dialog replaces them.
    f.setStepValue(step, "SpecciPort", "COMx");
    f.setStepValue(step, "Attenuation", "65536");
    f.syncGraph();
    QVERIFY(!f.initGraph());
    int portShown = -1;
    whenModal(&f, [&](QWidget *d) {
        portShown = StepFixture::widget<QSpinBox>(d, "specciPortSpinBox")->value();
        StepFixture::pressOk(d);
    });
    step->showSettings();
    // With no number to read, the dialog shows 0, and OK makes a port name from it.
    QCOMPARE(portShown, 0);
    QCOMPARE(step->currentSettings().specciPort, QString("COM0"));
    // The dialog's attenuation is one the reader can take.
    QVERIFY(step->initOk);
    QCOMPARE(f.recording(step).settingsChangedCount, 1);
}

void TestSpectrumAnalyzerController::measurementOverTcp()
{
    Run run;
    QVERIFY2(run.prepare(true), qPrintable(run.error()));
    // Division 10: 0.4 dB per count. Point 1000 (866.29975 MHz) is the marker's,
    // 1001 lies just above the marker; 1500 and 1700 share the maximum, 5 is far
    // below the floor.
    run.analyzer.answerWithDump(
            counts({{5, 0}, {1000, 239}, {1001, 200}, {1500, 254}, {1700, 254}}));

    PlotSeen plot;
    // The third argument is the operator's verdict on the plot, which becomes the result of
    // runStep(): true here, false in divisionFiveOverPty().
    judgePlot(&run.f, &plot, true, "spectrumanalyzercontroller_plot.png");
    QVERIFY(run.f.runStep(run.step));
    const StepRecording &r = run.f.recording(run.step);
    QCOMPARE(r.errors, QStringList());
    QVERIFY(r.messages.contains("Measuring Spectrum \n"));
    // The busy bar ticks while the pattern is sent.
    QVERIFY(r.progressTicks >= 1);

    // The dump is requested after all settings, and the view mode is reset at the end, which makes
    // 21 commands.
    QList<QByteArray> expected = defaultCommands;
    expected << "#bm1"
             << "#vm0";
    QCOMPARE(run.analyzer.sim()->commands(), expected);
    // One antenna: no antenna commands; attenuation 19, 866300 kHz, modulated
    // carrier.
    QCOMPARE(readerWork(run.f),
             (QStringList{"02-81 0013", "02-82 00010D37FC", "50-02 01", "50-02 00"}));
    // The reader is restored exactly once per run, also after failures, as the tests further down
    // check.
    QCOMPARE(run.f.requestCount(0x03, 0x20), 1);

    QVERIFY(plot.shown);
    // Count 239 is 10 above the reference, so -30 + 10 * 0.4 = -26 dBm. The maximum is point 1500
    // at 865.8 + 1500 / 2001 = 866.550 MHz; point 1700 is equally high but comes later.
    QCOMPARE(plot.title,
             QString("Marker   @866.300 MHz is -26.00 dBm\n"
                     "Maximum  @866.550 MHz is -20.00 dBm"));
    QCOMPARE(plot.xTitle, QString("Frequency (MHz)"));
    QCOMPARE(plot.yTitle, QString("Spectrum (dBm)"));
    QCOMPARE(plot.curveTitle, QString(displayName));
    QCOMPARE(plot.xMin, 865.8);
    QCOMPARE(plot.xMax, 866.8);
    // Below the floor at -30 and -41.6 the bottom moved one step per point;
    // nothing above 0.
    QCOMPARE(plot.yMin, -35.0);
    QCOMPARE(plot.yMax, 0.0);
    QCOMPARE(plot.samples, 2001);
    QCOMPARE(plot.firstX, 865.8);
    // The points are span / 2001 apart, not span / 2000, so the last sample ends just short of the
    // axis maximum of 866.8.
    QCOMPARE(plot.lastX, 865.8 + 2000.0 / 2001.0);
    QVERIFY(plot.markerShown);
    QCOMPARE(plot.markerX, 866.3);
    QCOMPARE(plot.markerLabel, QString("Marker at 866.3"));

    ReportFile report = run.f.finishReport();
    QVERIFY2(report.valid, qPrintable(report.error));
    const ReportTask *task = report.task("SpectrumAnalyzer");
    QVERIFY(task);
    QVERIFY(task->result);
    // The settings as the report documents them, plus the measured values. The analyzer port is in
    // the graph but not in the report, which is why both have 13 entries.
    const QList<QPair<QString, int>> typed{
            {"Antenna", 2},     {"Attenuation", 2}, {"TestFrequency", 3}, {"TestPattern", 3},
            {"Timeout", 3},     {"RefLevel", 6},    {"Attenuator", 2},    {"Division", 2},
            {"CenterFrequ", 6}, {"Span", 6},        {"Bandwidth", 3},     {"MarkerFrequ", 6},
            {"Values", 8}};
    QCOMPARE(task->value.children.size(), 13);
    for (const auto &item : typed) {
        const ReportValue *v = task->value.child(item.first);
        // Checked before use, as a child that is not found comes back as null.
        QVERIFY2(v, qPrintable(item.first));
        QCOMPARE(v->type, item.second);
    }
    QCOMPARE(task->value.child("Timeout")->text, QString("100"));
    QCOMPARE(task->value.child("CenterFrequ")->text, QString("866.3"));
    const ReportValue *values = task->value.child("Values");
    // The names have a resolution of 0.001 MHz, so 2001 points over 1 MHz fall onto 1001 names
    // from 865.8 to 866.8.
    QCOMPARE(values->children.size(), 1001);
    QCOMPARE(values->children.first().name, QString("865.8"));
    QCOMPARE(values->children.last().name, QString("866.8"));
    // Points 1000 and 1001 share the key; the later one stays.
    QCOMPARE(values->child("866.3")->text.toDouble(), -41.6);
    // Points 4 and 5 both round to 865.802 and the later one stays: count 0 gives -30 - 229 * 0.4
    // = -121.6 dBm.
    QCOMPARE(values->child("865.802")->text.toDouble(), -121.6);
}

void TestSpectrumAnalyzerController::divisionFiveOverPty()
{
    Run run;
    QVERIFY2(run.prepare(false,
                         {{"Division", 5},
                          {"TestFrequency", 1},
                          {"TestPattern", 1},
                          {"MarkerFrequ", 865.0},
                          {"Attenuator", 30},
                          {"RefLevel", -20.0}}),
             qPrintable(run.error()));
    // Division 5: 0.2 dB per count; two equal maxima, the lower frequency wins.
    run.analyzer.answerWithDump(counts({{0, 0}, {1000, 254}, {1002, 254}}));

    PlotSeen plot;
    judgePlot(&run.f, &plot, false);
    // The operator rejects the plot. That makes the result negative but is not an error, so the
    // error list stays empty.
    QVERIFY(!run.f.runStep(run.step));
    QCOMPARE(run.f.recording(run.step).errors, QStringList());
    QCOMPARE(run.f.recording(run.step).messages.last(),
             QString("\n") + displayName + " ended with ERROR");
    // The sweep begins at 865.8 MHz, so no point belongs to a marker at 865.0 and its level is
    // given as 0.00. The maximum is -20 + 25 * 0.2 = -15 dBm.
    QCOMPARE(plot.title,
             QString("Marker   @865.000 MHz is 0.00 dBm\n"
                     "Maximum  @866.300 MHz is -15.00 dBm"));
    QCOMPARE(plot.markerLabel, QString("Marker at 865"));
    // Positions 3 to 5 and 11 of the command list are the ones changed by this test's keys.
    QCOMPARE(run.analyzer.sim()->commands().mid(3, 3),
             (QList<QByteArray>{"#at30", "#db5", "#rl-20.0"}));
    QCOMPARE(run.analyzer.sim()->commands().mid(11, 1), QList<QByteArray>{"#mf0865.000"});
    // No frequency for the reader; the unmodulated carrier.
    QCOMPARE(readerWork(run.f), (QStringList{"02-81 0013", "03-03 01", "03-03 00"}));

    // The operator's "Error" still documents everything.
    ReportFile report = run.f.finishReport();
    const ReportTask *task = report.task("SpectrumAnalyzer");
    QVERIFY(task);
    QVERIFY(!task->result);
    QCOMPARE(task->value.children.size(), 13);
    // Points 0 and 1 share the key 865.8; the later one, at the reference level,
    // stays.
    QCOMPARE(task->value.child("Values")->child("865.8")->text.toDouble(), -20.0);
    QCOMPARE(task->value.child("Values")->children.size(), 1001);
}

void TestSpectrumAnalyzerController::analyzerFailures_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("error");

    // In the order of defaultCommands, so the row number is also the position of the refused
    // command. Row 5, for instance, refuses "#rl-30.0" and expects REFLEVEL.
    const char *const texts[]
            = {"REMOTE",      "UNIT",        "REFLEVEL-AUTO", "ATTENUATOR", "DIVISION",
               "REFLEVEL",    "CENTER",      "SPAN",          "BANDWIDTH",  "BANDWIDTH-AUTO",
               "VIDEOFILTER", "MARKERFREQU", "DELTAFREQU",    "MARKER",     "VIEWMODE",
               "EXT-TRIGGER", "TEST-SIGGEN", "TEST-SIGLEVEL", "SINGLESHOT"};
    for (int i = 0; i < 19; ++i)
        QTest::addRow("%s refused", texts[i])
                << i << false << QString("\nERROR: Could not set ") + texts[i];
    QTest::newRow("no acknowledgement") << 0 << true << "\nERROR: Could not set REMOTE";
    // 19 is the position after the last setting, which is the dump request.
    QTest::newRow("dump with a wrong sum") << 19 << false << "\nERROR: Could not get VALUES";
}

void TestSpectrumAnalyzerController::analyzerFailures()
{
    QFETCH(int, failing);
    QFETCH(bool, silent);
    QFETCH(QString, error);

    Run run;
    // Even positions use TCP and odd ones a pty, so both reader connections meet failures without
    // doubling the rows.
    QVERIFY2(run.prepare(failing % 2 == 0), qPrintable(run.error()));
    QList<SimAnalyzerReaction> reactions;
    // Everything before the failing command is acknowledged, so the step gets exactly that far.
    for (int i = 0; i < failing; ++i)
        reactions << SimAnalyzerReaction::normal();
    if (failing == 19)
        reactions << SimAnalyzerReaction::dump(SimAnalyzerReaction::BadChecksumDump);
    else
        reactions << (silent ? SimAnalyzerReaction::silence() : SimAnalyzerReaction::raw("NO\r"));
    run.analyzer.sim()->queueReactions(reactions);

    PlotSeen plot;
    judgePlot(&run.f, &plot, true);
    QVERIFY(!run.f.runStep(run.step));
    QVERIFY(!plot.shown);
    QCOMPARE(run.f.recording(run.step).errors, QStringList{error});
    // Nothing after the failing command: no pattern, no view mode reset.
    QCOMPARE(run.analyzer.sim()->commands().size(), failing + 1);
    // A refused setting leaves only attenuation and frequency, which are sent before the analyzer
    // is set up. In the dump row all settings have succeeded, so this list is not expected there.
    if (failing < 19)
        QCOMPARE(readerWork(run.f), (QStringList{"02-81 0013", "02-82 00010D37FC"}));
    QCOMPARE(run.f.requestCount(0x03, 0x20), 1);
    ReportFile report = run.f.finishReport();
    // The task is in the report even though the run failed, but without settings or values.
    QCOMPARE(report.task("SpectrumAnalyzer")->value.children.size(), 0);
    // The port was closed with the driver: a second user can open it.
    QSerialPort again(run.analyzer.port());
    QVERIFY(again.open(QIODevice::ReadWrite));
}

void TestSpectrumAnalyzerController::analyzerPortDoesNotOpen()
{
    Run run;
    // The simulated analyzer runs here too, but the key replaces its port with a path that cannot
    // be opened.
    QVERIFY2(run.prepare(true, {{"SpecciPort", "/nonexistent/COM77"}}), qPrintable(run.error()));
    QVERIFY(!run.f.runStep(run.step));
    const StepRecording &r = run.f.recording(run.step);
    QCOMPARE(r.errors, QStringList{"\nERROR: Could not open Spectrum Analyzer port"});
    QCOMPARE(r.progressTicks, 0);
    // Even this early exit must report its end once, or whoever waits for the step would wait on.
    QCOMPARE(r.finished.size(), 1);
    QCOMPARE(run.f.requestCount(0x03, 0x20), 1);
}

void TestSpectrumAnalyzerController::viewModeNotReset()
{
    Run run;
    QVERIFY2(run.prepare(true), qPrintable(run.error()));
    QList<SimAnalyzerReaction> reactions;
    // 19 settings and the dump request go through, so the refusal meets the 21st command, "#vm0".
    for (int i = 0; i < 20; ++i)
        reactions << SimAnalyzerReaction::normal();
    reactions << SimAnalyzerReaction::raw("NO\r");
    run.analyzer.sim()->queueReactions(reactions);

    PlotSeen plot;
    judgePlot(&run.f, &plot, true);
    // The operator's verdict is the result, with the failure shown.
    QVERIFY(run.f.runStep(run.step));
    QCOMPARE(run.f.recording(run.step).errors, QStringList{"\nERROR: Could not reset VIEWMODE"});
    QCOMPARE(run.f.recording(run.step).messages.last(),
             QString("\n") + displayName + " ended with SUCCESS");
    QCOMPARE(run.analyzer.sim()->commands().last(), QByteArray("#vm0"));
    ReportFile report = run.f.finishReport();
    // The measurement was complete before the reset failed, so the report keeps all its entries.
    QCOMPARE(report.task("SpectrumAnalyzer")->value.children.size(), 13);
}

void TestSpectrumAnalyzerController::readerRefusals_data()
{
    QTest::addColumn<int>("cmd1");
    QTest::addColumn<int>("cmd2");
    QTest::addColumn<QString>("error");
    // Selecting an antenna takes two reader commands. Either one may be refused, and both lead to
    // the same message.
    QTest::newRow("antenna sequence") << 0x06 << 0x01 << "\nERROR: Could not select Antenna #2";
    QTest::newRow("working antenna") << 0x06 << 0x03 << "\nERROR: Could not select Antenna #2";
    QTest::newRow("attenuation") << 0x02 << 0x81
                                 << "\nERROR: Could not set Attenuation to 19 steps";
    QTest::newRow("frequency") << 0x02 << 0x82 << "\nERROR: Could not set Frequency to 866.3 MHz";
}

void TestSpectrumAnalyzerController::readerRefusals()
{
    QFETCH(int, cmd1);
    QFETCH(int, cmd2);
    QFETCH(QString, error);

    Run run;
    QVERIFY2(run.prepare(true, {{"AntennaIndex", 2}}), qPrintable(run.error()));
    // With a single antenna the step sends no antenna commands, so the first two rows would have
    // nothing to refuse.
    run.f.sim().updateState([](SimReaderState &s) { s.antennaCount = 4; });
    // The refusal holds for every request with this code, so a repeated attempt would not get
    // through.
    run.f.sim().scriptAlways(quint8(cmd1), quint8(cmd2), SimResponse::failure(0x01));
    QVERIFY(!run.f.runStep(run.step));
    QCOMPARE(run.f.recording(run.step).errors, QStringList{error});
    // Nothing reached the analyzer.
    QCOMPARE(run.analyzer.sim()->commands(), QList<QByteArray>());
    QCOMPARE(run.f.recording(run.step).progressTicks, 0);
    QCOMPARE(run.f.requestCount(0x03, 0x20), 1);
}

void TestSpectrumAnalyzerController::testPatterns_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QStringList>("frames"); // empty: any number of on/off pairs, at least one

    const QStringList inventory{"50-02 01", "50-02 00"};
    const QStringList power{"03-03 01", "03-03 00"};
    // Patterns 0 and 1 switch on, wait and switch off, so even without time there is one pair of
    // frames.
    QTest::newRow("modulated, no time") << 0 << 0 << inventory;
    QTest::newRow("unmodulated, no time") << 1 << 0 << power;
    QTest::newRow("modulated for 300 ms") << 0 << 300 << inventory;
    QTest::newRow("unmodulated for 300 ms") << 1 << 300 << power;
    // Patterns 2 and 3 repeat the pair while time is left, so without time they send nothing.
    QTest::newRow("switched modulated, no time") << 2 << 0 << QStringList{"none"};
    QTest::newRow("switched unmodulated, no time") << 3 << 0 << QStringList{"none"};
    QTest::newRow("switched modulated for 80 ms") << 2 << 80 << inventory;
    QTest::newRow("switched unmodulated for 80 ms") << 3 << 80 << power;
    // 4 is beyond the known patterns: nothing is sent, but the measurement goes on and the plot
    // still appears.
    QTest::newRow("no pattern") << 4 << 300 << QStringList{"none"};
}

void TestSpectrumAnalyzerController::testPatterns()
{
    QFETCH(int, pattern);
    QFETCH(int, timeout);
    QFETCH(QStringList, frames);

    Run run;
    QVERIFY2(run.prepare(true, {{"TestPattern", pattern}, {"Timeout", timeout}}),
             qPrintable(run.error()));
    run.analyzer.answerWithDump(counts({}));
    PlotSeen plot;
    judgePlot(&run.f, &plot, true);

    QElapsedTimer clock;
    clock.start();
    // The clock covers the whole run and not just the pattern, so only a lower limit can be
    // checked.
    QVERIFY(run.f.runStep(run.step));
    const qint64 elapsed = clock.elapsed();

    QStringList work = readerWork(run.f).mid(2); // after attenuation and frequency
    if (frames == QStringList{"none"}) {
        QCOMPARE(work, QStringList());
    } else if (pattern < 2) {
        QCOMPARE(work, frames);
    } else {
        // Switched on and off until the time is up: whole pairs, at least one.
        QVERIFY(work.size() >= 2);
        // An odd number would mean that the carrier was left switched on.
        QCOMPARE(work.size() % 2, 0);
        for (int i = 0; i < work.size(); ++i)
            QCOMPARE(work.at(i), frames.at(i % 2));
    }
    // Pattern 4 sends nothing, so no waiting time is demanded of it.
    if (pattern < 4)
        QVERIFY2(elapsed >= timeout, qPrintable(QString::number(elapsed)));
    QVERIFY(plot.shown);
}

void TestSpectrumAnalyzerController::secondStartDuringPatternIsIgnored()
{
    Run run;
    QVERIFY2(run.prepare(true, {{"Timeout", 200}}), qPrintable(run.error()));
    run.analyzer.answerWithDump(counts({}));
    // A click that reaches the step while the test pattern waits.
    QTimer::singleShot(0, run.step, [&run] {
        QTimer::singleShot(100, run.step, [&run] { run.step->start(); });
    });
    PlotSeen plot;
    judgePlot(&run.f, &plot, true);
    QVERIFY(run.f.runStep(run.step));
    // Gives a wrongly accepted second run time to show itself before the counts are compared.
    QTest::qWait(50);
    QCOMPARE(run.f.recording(run.step).finished.size(), 1);
    // 19 settings, the dump request and the view mode reset: one run's worth. A second run would
    // have added its own.
    QCOMPARE(run.analyzer.sim()->commands().size(), 21);
    // No second connection to the reader was made either; the wait of 0 only looks at the present
    // state.
    QCOMPARE(run.f.sim().waitForClients(2, 0), false);
}

// Creates the QApplication that the dialogs and the plot need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestSpectrumAnalyzerController)
#include "tst_spectrumanalyzercontroller.moc"
