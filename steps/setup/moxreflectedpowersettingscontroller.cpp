/*
 * Sends the three reflected-power values to a MOX reader in a single call, after checking that
 * each fits the form in which it is sent. settingsFields() maps the graph file's keys to the
 * record, problems() judges the values, and doTest() converts, sends and documents them.
 * thresholdWord() serves both the check and the run, so the two cannot disagree about which
 * thresholds fit.
 */
#include "moxreflectedpowersettingscontroller.h"

#include "moxreflectedpowersettingscontrollersettings.h"
#include "qzatzatmoxreader.h"

#include <cmath>

namespace {

const QString timeKey = QStringLiteral("Time");
const QString cyclesKey = QStringLiteral("Cycles");
const QString thresholdKey = QStringLiteral("Threshold");

// The time byte holds the time in units of 10 microseconds.
const quint16 maxTime = 2559;

// Six significant digits without trailing zeros: 5.0 is shown as 5 and -327.68 as -327.68.
QString thresholdText(double threshold)
{
    return QString::number(threshold, 'g', 6);
}

} // namespace

MoxReflectedPowerSettingsController::MoxReflectedPowerSettingsController(uint index, uint count,
                                                                         QWidget *parentWidget,
                                                                         QObject *parent)
    : SettingsStep(QStringLiteral("ReflectedPowerSettings"),
                   QStringLiteral("Assign Reflected Power Settings"), false, false, index, count,
                   parentWidget, parent)
    , QzatTraceModule(QStringLiteral("MoxReflectedPowerSettingsController"))
{ }

MoxReflectedPowerSettingsController::~MoxReflectedPowerSettingsController() = default;

bool MoxReflectedPowerSettingsController::thresholdWord(double threshold, quint16 *word)
{
    // Compared in double first: converting a value out of int's range is undefined.
    const double hundredths = std::trunc(threshold * 100.0);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused along with the infinities. On refusal *word is left untouched. In range, 5.0 gives
    // 500 and -0.5 gives -50, stored as 0xFFCE.
    if (!(hundredths >= -32768.0 && hundredths <= 32767.0))
        return false;
    *word = quint16(qint16(hundredths));
    return true;
}

const GraphFields<MoxReflectedPowerSettingsController::Settings>
        &MoxReflectedPowerSettingsController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    // A value the reader could not take is kept as it stands until the dialog replaces it.
    const auto keep = GraphFileValues::BadValue::Keep;
    static const Fields fields{
            Fields::number(timeKey, &Settings::time, keep,
                           QStringLiteral(" Time:                        ")),
            Fields::number(cyclesKey, &Settings::cycles, keep,
                           QStringLiteral(" Cycles:                      ")),
            Fields::real(thresholdKey, &Settings::threshold, keep,
                         QStringLiteral(" Threshold:                   ")),
    };
    return fields;
}

QStringList MoxReflectedPowerSettingsController::problems() const
{
    QStringList lines;
    // The limit follows from the time byte: 2559 / 10 is 255, while 2560 would give 256 and wrap
    // to 0 in the cast to uchar.
    if (kept.contains(timeKey) || settings.time > maxTime)
        lines << tr("Time is not a number from 0 to 2559 us. \n");
    // Any quint8 is a valid count, so only a value that was kept aside is reported.
    if (kept.contains(cyclesKey))
        lines << tr("Cycles is not a number from 0 to 255. \n");
    quint16 word = 0;
    if (kept.contains(thresholdKey) || !thresholdWord(settings.threshold, &word))
        lines << tr("Threshold is not a number from -327.68 to 327.67 dBm. \n");
    return lines;
}

void MoxReflectedPowerSettingsController::doTest()
{
    QzatZatMoxReader *mox = beginAssigningMox();
    if (!mox)
        return;
    quint16 word = 0;
    // The return value needs no test: beginAssigningMox() has already refused the run if this same
    // conversion fails in problems().
    thresholdWord(settings.threshold, &word);

    // Integer division turns microseconds into units of 10: the default 20 is sent as 2, and a
    // remainder below 10 is dropped.
    if (mox->setReflectedPowerSettings(uchar(settings.time / 10), settings.cycles, word) != 0) {
        fail(tr("Could not set reflected power settings."));
        return;
    }

    // Documented only after the write has succeeded, so a failed run lists no values as assigned.
    document(QStringLiteral("Time"), QString::number(settings.time));
    document(QStringLiteral("Cycles"), QString::number(settings.cycles));
    document(QStringLiteral("Threshold"), thresholdText(settings.threshold));
    setResult(true);
}
