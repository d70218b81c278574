/*
 * Sweeps the reader over a frequency range and lets the operator judge the resulting curve.
 * checkSettings refuses a range that cannot be swept; doTest then copies the settings, sets
 * antenna and attenuation, collects one level per frequency into a Curve, shows the plot,
 * documents the run and sets the result. The reader pointer is obtained in setUpSweep and dropped
 * in setResult, so points can be measured only between the two. Frequencies are MHz in settings
 * and curve, but whole kHz in the sweep itself.
 */
#include "rfpmeasrurementcontroller.h"

#include "graphacceptancedialog.h"
#include "qzatzatmoxreader.h"
#include "rfpmeasrurementcontrollersettings.h"

#include <QVariantMap>
#include <QVector>

#include <cmath>
#include <limits>

namespace {

// kHz values and the counter that walks them are 32-bit unsigned.
const double kHzLimit = 4294967296.0;

// Pads to a common width so that the listed values line up: " AntennaIndex:" has 14 characters and
// gets 9 spaces. A longer name would not be cut.
QString label(const char *name)
{
    return QString::fromLatin1(name).leftJustified(23, QLatin1Char(' '));
}

} // namespace

RFPMeasrurementController::RFPMeasrurementController(uint index, uint count, QWidget *parentWidget,
                                                     QObject *parent)
    : SettingsStep(QStringLiteral("ReflectedPower"), QStringLiteral("Reflected Power Measurement"),
                   false, false, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("RFPMeasrurementController"))
{
    // The sweep processes events, which let clicks and timers through: one sweep at a time on
    // the one connection.
    oneRunAtATime = true;
}

GraphAcceptanceDialog *RFPMeasrurementController::plot()
{
    // The plot names its curve after the window title.
    return madeOnce<GraphAcceptanceDialog>(plotDialog, name);
}

// Defined here because the header only forward-declares the dialog classes; in this file they are
// complete types.
RFPMeasrurementController::~RFPMeasrurementController() = default;

const GraphFields<RFPMeasrurementController::Settings> &RFPMeasrurementController::settingsFields()
        const
{
    using Fields = GraphFields<Settings>;
    // Numbers keep their low bits; a text that is no number reads as 0.
    const auto rule = GraphFileValues::BadValue::Zero;
    // Built at the first call and shared by all instances. Each entry ties a key to a Settings
    // member and the label of its listing, so a new setting needs an entry here as well as a
    // widget in the dialog.
    static const Fields fields{
            Fields::real(QStringLiteral("StartFrequency"), &Settings::startFrequency, rule,
                         label(" StartFrequency:")),
            Fields::real(QStringLiteral("StopFrequency"), &Settings::stopFrequency, rule,
                         label(" StopFrequency:")),
            Fields::real(QStringLiteral("Steps"), &Settings::steps, rule, label(" Steps:")),
            Fields::number(QStringLiteral("Attenuation"), &Settings::attenuation, ULLONG_MAX, rule,
                           label(" Attenuation:")),
            Fields::number(QStringLiteral("AntennaIndex"), &Settings::antennaIndex, ULLONG_MAX,
                           rule, label(" AntennaIndex:")),
            Fields::number(QStringLiteral("Timeout"), &Settings::timeout, ULLONG_MAX, rule,
                           label(" Timeout:")),
    };
    return fields;
}

// Collects all problems instead of stopping at the first. A start above the stop is not among
// them; checkSettings tests that itself.
QStringList RFPMeasrurementController::sweepProblems(const Settings &s)
{
    QStringList problems;
    const bool startFinite = std::isfinite(s.startFrequency);
    const bool stopFinite = std::isfinite(s.stopFrequency);
    const bool stepsFinite = std::isfinite(s.steps);
    if (!startFinite)
        problems << tr("Start frequency is not a finite number.\n");
    if (!stopFinite)
        problems << tr("Stop frequency is not a finite number.\n");
    if (!stepsFinite)
        problems << tr("Step width is not a finite number.\n");
    if (startFinite && s.startFrequency < 0)
        problems << tr("Start frequency must not be negative.\n");
    if (stopFinite && s.stopFrequency < 0)
        problems << tr("Stop frequency must not be negative.\n");
    // Below one whole kHz the sweep would not advance.
    if (stepsFinite && s.steps * 1000.0 < 1.0)
        problems << tr("Step width must be at least 0.001 MHz.\n");
    // Only values that passed the tests above get here, so the casts below never see a negative or
    // non-finite number.
    if (stopFinite && stepsFinite && s.stopFrequency >= 0 && s.steps * 1000.0 >= 1.0) {
        const double stopKHz = s.stopFrequency * 1000.0;
        const double stepKHz = s.steps * 1000.0;
        // Both values are compared with the limit before they are cast, since a double outside the
        // quint32 range must not be converted. The sum is 64-bit and cannot wrap: stop 4294967 MHz
        // and step 0.5 MHz give 4294967000 + 500, above 4294967296, and are refused.
        if (stopKHz >= kHzLimit || stepKHz >= kHzLimit
            || quint64(quint32(stopKHz)) + quint32(stepKHz) >= quint64(kHzLimit))
            problems << tr("Stop frequency plus one step exceeds the kHz range of the sweep.\n");
    }
    return problems;
}

bool RFPMeasrurementController::checkSettings()
{
    if (!checkConnection())
        return false;
    // Equal values pass and give a sweep of one point. A NaN makes this comparison false and is
    // left to sweepProblems.
    if (settings.startFrequency > settings.stopFrequency) {
        showErrorMsg(tr("The start value for the sweep must be lower than the stop value!"));
        return false;
    }
    if (!passesCheck(sweepProblems(settings)))
        return false;
    showLines(settingsListing());
    return true;
}

void RFPMeasrurementController::setResult(bool result)
{
    // The pointer is valid for one run only; the next run asks for the reader again.
    mox = nullptr;
    ReaderController::setResult(result);
}

// The first two bytes are signed components, and the level is 20 * log10 of their magnitude over
// g. Bytes 253 and 4 with g 50: 253 reads as -3, the magnitude is 5, 5 / 50 is 0.1, the level -20
// dB.
double RFPMeasrurementController::levelOf(uchar a, uchar b, uchar g)
{
    // Avoids the division by zero; the level then reads 0 dB.
    if (g == 0)
        return 0.0;
    const double first = qint8(a);
    const double second = qint8(b);
    double magnitude = std::sqrt(first * first + second * second);
    // The logarithm of 0 is minus infinity, so half a count stands in for two zero components.
    if (magnitude == 0.0)
        magnitude = 0.5;
    return 20.0 * std::log10(magnitude / g);
}

// Needs the reader that setUpSweep obtained. The outputs are zeroed first, so they hold defined
// values on each return.
bool RFPMeasrurementController::measureReflectedPower(uint frequency, ushort timeout, double *level,
                                                      double *first, double *second)
{
    *level = 0.0;
    *first = 0.0;
    *second = 0.0;
    uchar a = 0;
    uchar b = 0;
    uchar g = 0;
    if (mox->measureReflectedPower(frequency, timeout, a, b, g) != 0)
        return false;
    showMessage(tr(" - Measured for frequency ") + QString::number(frequency) + tr(" the values ")
                + QString::number(qint8(a)) + QStringLiteral(", ") + QString::number(qint8(b))
                + tr(" with G=") + QString::number(g));
    // With g 0 the point still counts as measured and keeps level 0.
    if (g != 0) {
        *first = qint8(a);
        *second = qint8(b);
        *level = levelOf(a, b, g);
    }
    return true;
}

// Its points (MHz, dBm) and the plot's level range.
struct RFPMeasrurementController::Curve
{
    QVector<double> xs;
    QVector<double> ys;
    double lower = -20.0;
    double upper = 10.0;
};

void RFPMeasrurementController::doTest()
{
    // The settings dialog may open while events are processed; this sweep keeps its own.
    const Settings s = settings;
    showMessage(tr("Measuring Reflected Power \n"));
    Curve curve;
    // Whichever phase returned false has already ended the run, so no result is set here.
    if (!setUpSweep(s) || !sweep(s, curve))
        return;
    // Takes a stop clicked during the last point before the plot opens.
    if (!goesOnAfterPendingEvents())
        return setResult(false);

    const bool accepted
            = plot()->exec(tr("Reflected Power"), tr("Frequency (MHz)"),
                           tr("Reflected Power (dBm)"), s.startFrequency, s.stopFrequency,
                           curve.lower, curve.upper, curve.xs, curve.ys, false, 0.0, QString());

    // A rejected curve is documented too, and before the result is set. The values come from the
    // copy the sweep ran with.
    document(QStringLiteral("Start-Frequency"), s.startFrequency);
    document(QStringLiteral("Stop-Frequency"), s.stopFrequency);
    document(QStringLiteral("Steps"), s.steps);
    document(QStringLiteral("Antenna"), int(s.antennaIndex));
    document(QStringLiteral("Attenuation"), int(s.attenuation));
    document(QStringLiteral("Timeout"), s.timeout);
    QVariantMap values;
    // The keys are texts, so the map sorts them as text: "1000" comes before "850".
    for (int i = 0; i < curve.xs.size(); ++i)
        values.insert(QString::number(curve.xs.at(i), 'g', 6), curve.ys.at(i));
    document(QStringLiteral("Values"), values);

    setResult(accepted);
}

bool RFPMeasrurementController::setUpSweep(const Settings &s)
{
    // A record that was never checked (or changed since) must not start an endless sweep.
    mox = moxReaderFor(sweepProblems(s));
    if (!mox)
        return false;
    if (mox->setWorkingAntenna(s.antennaIndex) != 0)
        return fail(tr("Could not select Antenna #") + QString::number(s.antennaIndex));
    if (mox->setAttenuation(s.attenuation) != 0)
        return fail(tr("Could not set Attenuation to ") + QString::number(s.attenuation)
                    + tr(" steps"));
    return true;
}

bool RFPMeasrurementController::sweep(const Settings &s, Curve &curve)
{
    // Truncated toward zero; held in int so that an absurd range cannot overflow it.
    const double intervals = (s.stopFrequency - s.startFrequency) / s.steps;
    // The start point adds one to the intervals: 850 to 890 MHz in steps of 0.25 gives 160
    // intervals and 161 points. The bound leaves room for that one.
    const int total = int(qBound(0.0, intervals, double(std::numeric_limits<int>::max() - 1))) + 1;
    emitProgressExact(0, total);

    const quint32 startKHz = quint32(s.startFrequency * 1000.0);
    const quint32 stopKHz = quint32(s.stopFrequency * 1000.0);
    const quint32 stepKHz = quint32(s.steps * 1000.0);

    int done = 0;
    showMessage(tr("Starting measurement"));
    // The sweep counts in whole kHz, so no rounding errors add up. With a step of 0.75 MHz from
    // 850 to 890 the last point is 889.75. The increment cannot wrap past the stop, because
    // sweepProblems refused a stop plus step beyond 32 bits.
    for (quint32 f = startKHz; f <= stopKHz; f += stepKHz) {
        double level = 0.0;
        double first = 0.0;
        double second = 0.0;
        if (!measureReflectedPower(f, ushort(s.timeout), &level, &first, &second))
            return fail(tr("Could not measure Reflected Power"));
        if (curve.lower > level)
            curve.lower -= 5.0;
        if (level > curve.upper)
            curve.upper += 5.0;
        curve.xs.append(double(f) / 1000.0);
        curve.ys.append(level);
        ++done;
        emitProgressExact(done, total);
        // Asked after each point, so a stop waits for one measurement at most. Unlike a failure it
        // has set no result yet, hence the call below.
        if (!goesOnAfterPendingEvents(PendingTimers::Run)) {
            setResult(false);
            return false;
        }
    }
    return true;
}
