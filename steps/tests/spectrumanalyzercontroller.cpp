/*
 * Measures a spectrum with a Hameg analyzer on a serial port while the reader sends a test
 * pattern, and lets the operator judge the trace. doTest copies the settings, sets up the reader,
 * opens the port, programs the analyzer, plays the pattern and fetches the trace bytes. evaluate
 * turns the bytes into frequencies and levels, judge shows them, and documentMeasurement records
 * them. The reader pointer lasts from setUpReader to setResult, the analyzer driver only within
 * doTest. It must be gone before the result is set, since it holds the port.
 */
#include "spectrumanalyzercontroller.h"

#include "graphacceptancedialog.h"
#include "qzathamegspectrumanalyzer.h"
#include "qzatserialline.h"
#include "qzatzatmoxreader.h"
#include "spectrumanalyzercontrollersettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>
#include <QVariantMap>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The reader carries a frequency in three bytes of kHz.
const double frequencyFieldLimitKHz = 16777216.0;

// Pads to a common width so that the listed values line up: " Spectrum Analyzer Port:" has 24
// characters and gets 3 spaces.
QString label(const char *name)
{
    return QString::fromLatin1(name).leftJustified(27, QLatin1Char(' '));
}

// One analyzer setting of the programming sequence.
struct AnalyzerCommand
{
    // Kept untranslated; readSpectrum passes it through tr only when the command fails.
    const char *failure;
    // Returns 0 when the analyzer took the setting; anything else ends the run.
    std::function<int(QzatHamegSpectrumAnalyzer &)> send;
};

// The commands in the order they are sent. The lambdas that need the settings capture them by
// value, so the list does not depend on the caller's record staying alive.
QList<AnalyzerCommand> programmingSequence(const SpectrumAnalyzerController::Settings &s)
{
    using A = QzatHamegSpectrumAnalyzer;
    return {
            {"Could not set REMOTE", [](A &a) { return a.setRemoteControl(1); }},
            {"Could not set UNIT", [](A &a) { return a.setUnit(0); }},
            {"Could not set REFLEVEL-AUTO", [](A &a) { return a.setRefLevelAutoOn(0); }},
            {"Could not set ATTENUATOR", [s](A &a) { return a.setAttenuator(s.attenuator); }},
            {"Could not set DIVISION", [s](A &a) { return a.setDivision(s.division); }},
            {"Could not set REFLEVEL", [s](A &a) { return a.setRefLevel(s.refLevel); }},
            {"Could not set CENTER", [s](A &a) { return a.setCenterFreq(s.centerFrequ); }},
            {"Could not set SPAN", [s](A &a) { return a.setSpanFreq(s.span); }},
            {"Could not set BANDWIDTH", [s](A &a) { return a.setBandwidth(s.bandwidth); }},
            {"Could not set BANDWIDTH-AUTO", [](A &a) { return a.setBandwidthAutoOn(0); }},
            {"Could not set VIDEOFILTER", [](A &a) { return a.setVideoFilterOn(1); }},
            {"Could not set MARKERFREQU", [s](A &a) { return a.setMarkerFreq(s.markerFrequ); }},
            {"Could not set DELTAFREQU", [](A &a) { return a.setDeltaFreq(0.0); }},
            {"Could not set MARKER", [](A &a) { return a.setMarkerOn(true, false); }},
            {"Could not set VIEWMODE", [](A &a) { return a.setViewMode(4); }},
            {"Could not set EXT-TRIGGER", [](A &a) { return a.setExtTriggerOn(0); }},
            {"Could not set TEST-SIGGEN", [](A &a) { return a.setTestSigGenOn(0); }},
            {"Could not set TEST-SIGLEVEL", [](A &a) { return a.setTestSigLevel(0.0); }},
            {"Could not set SINGLESHOT", [](A &a) { return a.setSingleShotOn(0); }},
    };
}

// Adds one line at most. The finite test comes first because a NaN is not below 0 and would
// otherwise pass. A free function has no tr, so the class name is given as the translation
// context.
void addFrequencyProblems(QStringList &problems, double value, const QString &name)
{
    if (!std::isfinite(value))
        problems << name
                        + QCoreApplication::translate("SpectrumAnalyzerController",
                                                      " is not a finite number.\n");
    else if (value < 0)
        problems << name
                        + QCoreApplication::translate("SpectrumAnalyzerController",
                                                      " must not be negative.\n");
}

} // namespace

SpectrumAnalyzerController::SpectrumAnalyzerController(uint index, uint count,
                                                       QWidget *parentWidget, QObject *parent)
    : SettingsStep(QStringLiteral("SpectrumAnalyzer"),
                   QStringLiteral("Spectrum Analyzer Measurement Hameg (MOX)"), false, false, index,
                   count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SpectrumAnalyzerController"))
{
    // The measurement processes events, which let clicks and timers through: one measurement
    // at a time on the one connection.
    oneRunAtATime = true;
    // Owned through its parent. It runs only from the opening of the port until setResult stops
    // it.
    progressTimer = new QTimer(this);
    progressTimer->setInterval(25);
    connect(progressTimer, &QTimer::timeout, this, &Controller::progressFloating);
}

GraphAcceptanceDialog *SpectrumAnalyzerController::plot()
{
    // The plot names its curve after the window title.
    return madeOnce<GraphAcceptanceDialog>(plotDialog, name);
}

// Defined here because this file includes the full dialog classes.
SpectrumAnalyzerController::~SpectrumAnalyzerController() = default;

const GraphFields<SpectrumAnalyzerController::Settings>
        &SpectrumAnalyzerController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    using Rule = GraphFileValues::BadValue;
    // Integers are cut to their field's width.
    const quint64 any = ULLONG_MAX;
    // Built at the first call and shared by all instances. Each entry ties a key to a Settings
    // member and the label of its listing; a new setting needs an entry here.
    static const Fields fields{
            Fields::text(QStringLiteral("SpecciPort"), &Settings::specciPort,
                         GraphFileValues::Empty::Written, label(" Spectrum Analyzer Port:")),
            Fields::real(QStringLiteral("RefLevel"), &Settings::refLevel, Rule::Default,
                         label(" RefLevel:")),
            Fields::number(QStringLiteral("Attenuator"), &Settings::attenuator, any, Rule::Default,
                           label(" Attenuator:")),
            Fields::number(QStringLiteral("Division"), &Settings::division, any, Rule::Default,
                           label(" Division:")),
            Fields::real(QStringLiteral("CenterFrequ"), &Settings::centerFrequ, Rule::Default,
                         label(" CenterFrequ:")),
            Fields::real(QStringLiteral("Span"), &Settings::span, Rule::Default, label(" Span:")),
            Fields::number(QStringLiteral("Bandwidth"), &Settings::bandwidth, any, Rule::Default,
                           label(" Bandwidth:")),
            Fields::real(QStringLiteral("MarkerFrequ"), &Settings::markerFrequ, Rule::Default,
                         label(" MarkerFrequ:")),
            // A number too large for the reader's 16-bit field is kept: the record has it cut,
            // so the check refuses it until the dialog sets a new one.
            Fields::number(QStringLiteral("Attenuation"), &Settings::attenuation,
                           Rule::KeepTooLarge, label(" Attenuation:")),
            Fields::number(QStringLiteral("AntennaIndex"), &Settings::antennaIndex, any,
                           Rule::Default, label(" AntennaIndex:")),
            Fields::number(QStringLiteral("TestPattern"), &Settings::testPattern, any,
                           Rule::Default, label(" Test Pattern:")),
            Fields::number(QStringLiteral("TestFrequency"), &Settings::testFrequency, any,
                           Rule::Default, label(" Test Frequency:")),
            Fields::number(QStringLiteral("Timeout"), &Settings::timeout, any, Rule::Default,
                           label(" Timeout:")),
    };
    return fields;
}

// Used twice: by checkSettings before the run and by setUpReader on the run's own copy. It is not
// static because it also looks into kept, which belongs to the step and not to the record passed
// in.
QStringList SpectrumAnalyzerController::settingsProblems(const Settings &s) const
{
    QStringList problems;
    if (s.specciPort.isEmpty())
        problems << tr("Spectrum Analyzer port is not set. \n");
    if (!std::isfinite(s.refLevel))
        problems << tr("Reference level is not a finite number.\n");
    addFrequencyProblems(problems, s.centerFrequ, tr("Center frequency"));
    // The center frequency goes to the reader only when testFrequency is 0, so only then must it
    // fit the field. 868 MHz is 868000 kHz and fits; 20000 MHz is 20000000 kHz, above 16777216,
    // and is refused.
    if (s.testFrequency == 0 && std::isfinite(s.centerFrequ) && s.centerFrequ >= 0
        && s.centerFrequ * 1000.0 >= frequencyFieldLimitKHz)
        problems << tr("Center frequency does not fit the reader's frequency field.\n");
    addFrequencyProblems(problems, s.span, tr("Span"));
    addFrequencyProblems(problems, s.markerFrequ, tr("Marker frequency"));
    // The record holds only the cut number, so the message quotes the kept one.
    if (kept.contains(QStringLiteral("Attenuation")))
        problems << tr("Attenuation ") + kept.value(QStringLiteral("Attenuation")).toString()
                        + tr(" does not fit the reader's attenuation field.\n");
    return problems;
}

bool SpectrumAnalyzerController::checkSettings()
{
    // The connection is checked first; without one the settings are not judged at all.
    if (!checkConnection() || !passesCheck(settingsProblems(settings)))
        return false;
    showMessage(tr("Settings:"));
    showLines(settingsListing());
    return true;
}

void SpectrumAnalyzerController::setResult(bool result)
{
    // Stopping a timer that never started does nothing, so this also suits runs that end before
    // the port is open.
    progressTimer->stop();
    mox = nullptr;
    ReaderController::setResult(result);
}

// Spreads the n bytes evenly over the span, starting at its left edge. Center 868, span 10 and 4
// bytes give 863, 865.5, 868 and 870.5 MHz; the right edge, 873, is never a point. Without bytes
// the loop does not run and the trace keeps its initial values.
SpectrumAnalyzerController::Trace SpectrumAnalyzerController::evaluate(const QByteArray &values,
                                                                       const Settings &s)
{
    Trace t;
    const int n = values.size();
    // Level change per count of a byte. A division other than 5 or 10 gives 0, which puts each
    // point at the reference level.
    const double levelStep = s.division == 5 ? 0.2 : (s.division == 10 ? 0.4 : 0.0);
    t.x.reserve(n);
    t.y.reserve(n);
    for (int g = 0; g < n; ++g) {
        const double x = s.centerFrequ - s.span * 0.5 + (s.span / n) * g;
        // Byte 229 is the reference level. With refLevel -10 and division 10, byte 204 lies 25
        // counts lower: -10 - 25 * 0.4 = -20 dBm.
        const double y = s.refLevel + levelStep * (int(quint8(values.at(g))) - 229);
        t.x.append(x);
        t.y.append(y);
        if (t.yMin > y)
            t.yMin -= 5.0;
        if (y > t.yMax)
            t.yMax += 5.0;
        // For a positive span x rises, so the last point not above the marker wins: a marker at
        // 868.6 among the points 863, 865.5, 868 and 870.5 takes the level at 868. A marker left
        // of the first point leaves the initial level.
        if (s.markerFrequ >= x)
            t.markerLevel = y;
        // Strictly greater, so of several equal maxima the first one is reported.
        if (y > t.maximumLevel) {
            t.maximumLevel = y;
            t.maximumFrequency = x;
        }
    }
    return t;
}

void SpectrumAnalyzerController::sendTestPattern(const Settings &s)
{
    // The pattern only has to be on the air; refusals are not the measurement's concern. A
    // stop cuts the pattern short, but the carrier is always switched off again.
    switch (s.testPattern) {
    case 0:
        mox->startCyclicInventory(0);
        waitUnlessStopped(s.timeout);
        mox->stopCyclicInventory();
        break;
    case 1:
        mox->setAntennaPower(true);
        waitUnlessStopped(s.timeout);
        mox->setAntennaPower(false);
        break;
    case 2:
    case 3: {
        QElapsedTimer clock;
        clock.start();
        bool goOn = true;
        // The time is checked only between rounds: a round that has begun is finished, and a
        // timeout of 0 sends nothing.
        while (goOn && quint64(clock.elapsed()) < quint64(s.timeout)) {
            if (s.testPattern == 2)
                mox->startCyclicInventory(0);
            else
                mox->setAntennaPower(true);
            // The result is looked at only at the head of the loop, so the switch-off below also
            // runs in the round that was stopped.
            goOn = waitUnlessStopped(1);
            if (s.testPattern == 2)
                mox->stopCyclicInventory();
            else
                mox->setAntennaPower(false);
        }
        break;
    }
    // An unknown pattern sends nothing, and the trace is read all the same.
    default:
        break;
    }
}

void SpectrumAnalyzerController::doTest()
{
    // The settings dialog may open while events are processed; this run keeps its own.
    const Settings s = settings;
    setState(Running);
    showMessage(tr("Measuring Spectrum \n"));
    // The reader comes before the port, so when it refuses, the port has not been opened. The run
    // has then already ended and needs no result here.
    if (!setUpReader(s))
        return;

    QSerialPort *port = QzatSerialLine::open8N1(s.specciPort, QSerialPort::Baud9600);
    if (!port) {
        fail(tr("Could not open Spectrum Analyzer port"));
        return;
    }
    progressTimer->start();
    // From here on the driver owns the port and closes it when it goes, before the result: the
    // next step may open the port at once.
    auto analyzer = std::make_unique<QzatHamegSpectrumAnalyzer>(port);
    QByteArray values;
    QString failure;
    // A failure comes back as text and is not reported there, because the analyzer has to be
    // released first.
    const Reading reading = readSpectrum(*analyzer, s, values, failure);
    // A stop, taken while reading or waiting behind the last reads, ends the run where a
    // failure would, and before the plot opens.
    if (reading != Reading::Read || !goesOnAfterPendingEvents()) {
        // Closes the port before fail or setResult can let the next step start.
        analyzer.reset();
        if (reading == Reading::Failed)
            fail(failure);
        else
            setResult(false);
        return;
    }

    const Trace t = evaluate(values, s);
    const bool accepted = judge(s, t);
    // Sent only after the operator has judged. A refusal is shown but does not change the verdict.
    if (analyzer->setViewMode(0) != 0)
        showErrorMsg(tr("Could not reset VIEWMODE"));
    // Releases the port before the result, as on the failure path.
    analyzer.reset();

    documentMeasurement(s, t);
    setResult(accepted);
}

bool SpectrumAnalyzerController::setUpReader(const Settings &s)
{
    // A record that was never checked must not send values the fields cannot carry.
    mox = moxReaderFor(settingsProblems(s));
    if (!mox)
        return false;

    const QString antennaText = tr("Could not select Antenna #") + QString::number(s.antennaIndex);
    // The sequence holds just the chosen antenna. This call and the next share one error text, so
    // the operator cannot tell from it which of them was refused.
    if (mox->setAntennaSequence({qMakePair(uchar(s.antennaIndex), ulong(2000))}) != 0)
        return fail(antennaText);
    if (mox->setWorkingAntenna(s.antennaIndex) != 0)
        return fail(antennaText);
    if (mox->setAttenuation(s.attenuation) != 0)
        return fail(tr("Could not set Attenuation to ") + QString::number(s.attenuation)
                    + tr(" steps"));
    // Sets the reader to the analyzer's center, from MHz to whole kHz: 868.25 becomes 868250. With
    // any other testFrequency the run does not touch the reader's frequency.
    if (s.testFrequency == 0 && mox->setFrequency(0, {uint(s.centerFrequ * 1000.0)}) != 0)
        return fail(tr("Could not set Frequency to ") + QString::number(s.centerFrequ, 'g', 6)
                    + tr(" MHz"));
    return true;
}

// The caller's failure text is filled only when Failed is returned, and values are complete only
// with Read.
SpectrumAnalyzerController::Reading SpectrumAnalyzerController::readSpectrum(
        QzatHamegSpectrumAnalyzer &analyzer, const Settings &s, QByteArray &values,
        QString &failure)
{
    for (const AnalyzerCommand &command : programmingSequence(s)) {
        // Asked before each command, so a stop takes effect between two commands and never inside
        // one.
        if (!goesOnAfterPendingEvents(PendingTimers::Run))
            return Reading::Stopped;
        if (command.send(analyzer) != 0) {
            failure = tr(command.failure);
            return Reading::Failed;
        }
    }
    sendTestPattern(s);
    // sendTestPattern does not tell whether it was cut short, so the stop is asked for here,
    // before the trace is fetched.
    if (stopRequested())
        return Reading::Stopped;
    if (analyzer.getValues(values) != 0) {
        failure = tr("Could not get VALUES");
        return Reading::Failed;
    }
    return Reading::Read;
}

// Returns the operator's verdict. The two title lines give the marker and the maximum with three
// decimals for MHz and two for dBm.
bool SpectrumAnalyzerController::judge(const Settings &s, const Trace &t)
{
    const QString title = tr("Marker   @%1 MHz is %2 dBm")
                                  .arg(s.markerFrequ, 0, 'f', 3)
                                  .arg(t.markerLevel, 0, 'f', 2)
            + QStringLiteral("\n")
            + tr("Maximum  @%1 MHz is %2 dBm")
                      .arg(t.maximumFrequency, 0, 'f', 3)
                      .arg(t.maximumLevel, 0, 'f', 2);
    // The axis covers the whole span, although the last point lies one step before its right end.
    // The marker text is handed over with its %1 still open.
    return plot()->exec(title, tr("Frequency (MHz)"), tr("Spectrum (dBm)"),
                        s.centerFrequ - s.span * 0.5, s.centerFrequ + s.span * 0.5, t.yMin, t.yMax,
                        t.x, t.y, true, s.markerFrequ, tr("Marker at %1"));
}

// Called for accepted and rejected traces alike, with the run's own copy of the settings.
void SpectrumAnalyzerController::documentMeasurement(const Settings &s, const Trace &t)
{
    document(QStringLiteral("Antenna"), int(s.antennaIndex));
    document(QStringLiteral("Attenuation"), int(s.attenuation));
    document(QStringLiteral("TestFrequency"), s.testFrequency);
    document(QStringLiteral("TestPattern"), s.testPattern);
    document(QStringLiteral("Timeout"), s.timeout);
    document(QStringLiteral("RefLevel"), s.refLevel);
    document(QStringLiteral("Attenuator"), int(s.attenuator));
    document(QStringLiteral("Division"), int(s.division));
    document(QStringLiteral("CenterFrequ"), s.centerFrequ);
    document(QStringLiteral("Span"), s.span);
    document(QStringLiteral("Bandwidth"), s.bandwidth);
    document(QStringLiteral("MarkerFrequ"), s.markerFrequ);
    QVariantMap trace;
    // The keys are texts of up to six significant digits, 865.5 as "865.5", and the map sorts them
    // as text, not by frequency.
    for (int g = 0; g < t.x.size(); ++g)
        trace.insert(QString::number(t.x.at(g), 'g', 6), t.y.at(g));
    document(QStringLiteral("Values"), trace);
}
