/*
 * Runs the reading test: it programs the open reader, lets the operator window collect reads, then
 * files the attenuation, the counts per tag and the verdict. In doTest, setUpReader sends
 * attenuation, antenna and frequencies in that order and ends the run at the first refusal; after
 * that the window blocks until it is closed. problems judges the record, and frequencyPlan relies
 * on it before it converts a fixed frequency.
 */
#include "readtestcontroller.h"

#include "qzatreaderinterface.h"
#include "qzatzatreader.h"
#include "readtestcontrollergui.h"
#include "readtestcontrollersettings.h"

#include <QVariantMap>

#include <cmath>

namespace {

// Set Frequency carries each frequency in three bytes, Set Attenuation the steps in two.
const double MaxFrequencyKHz = 16777215.0;
const quint32 MaxAttenuation = 0xFFFF;

} // namespace

ReadTestController::ReadTestController(uint index, uint count, QWidget *parentWidget,
                                       QObject *parent)
    : SettingsStep(QStringLiteral("ReadTest"), QStringLiteral("Test Reading"), false, false, index,
                   count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("ReadTestController"))
{
    etsiFrequencies = {865700, 866300, 866900, 867500};
    // The end is exclusive: 903000 to 927000 kHz in steps of 1000 gives 25 channels.
    for (quint32 f = 903000; f < 928000; f += 1000)
        fcc25Frequencies.append(f);
    // 902750 to 927250 kHz in steps of 500 gives 50 channels.
    for (quint32 f = 902750; f < 927750; f += 500)
        fcc50Frequencies.append(f);
}

ReadTestControllerGui *ReadTestController::window()
{
    return madeOnce<ReadTestControllerGui>(testWindow, name + QStringLiteral(" - ") + tr("Test"));
}

ReadTestController::~ReadTestController() = default;

const GraphFields<ReadTestController::Settings> &ReadTestController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    const auto rule = GraphFileValues::BadValue::Default;
    static const Fields fields{
            Fields::number(QStringLiteral("Attenuation"), &Settings::attenuation, rule,
                           QStringLiteral(" Attenuation:          ")),
            // The index keeps its low 8 bits.
            Fields::number(QStringLiteral("AntennaIndex"), &Settings::antennaIndex, ULLONG_MAX,
                           rule, QStringLiteral(" AntennaIndex:         ")),
            Fields::signed32(QStringLiteral("ReadSoundIndex"), &Settings::readSoundIndex, rule,
                             QStringLiteral(" Sound Index:          "), true),
            Fields::signed32(QStringLiteral("Frequency"), &Settings::frequency, rule,
                             QStringLiteral(" Frequency:            "), true),
            Fields::real(QStringLiteral("FixedFrequency"), &Settings::fixedFrequency, rule,
                         QStringLiteral(" FixedFrequency:       ")),
            Fields::flag(QStringLiteral("ProceedOnFirstRead"), &Settings::proceedOnFirstRead,
                         QStringLiteral(" ProceedOnFirstRead:   ")),
    };
    return fields;
}

QStringList ReadTestController::problems() const
{
    QStringList lines;
    if (settings.attenuation > MaxAttenuation)
        lines << tr("Attenuation is beyond 65535 steps. \n");
    // Only mode 0 sends the fixed frequency; the lists of the other modes are fixed.
    if (settings.frequency == 0) {
        // This check has to come first: comparisons with NaN are false, so NaN would pass the
        // other two. The upper bound allows for the later cut to whole kHz: 16777.2159 MHz is
        // 16777215.9 kHz, still below 16777216, and goes out as 16777215.
        if (!std::isfinite(settings.fixedFrequency))
            lines << tr("Fixed frequency is no finite number. \n");
        else if (settings.fixedFrequency < 0)
            lines << tr("Fixed frequency is negative. \n");
        else if (settings.fixedFrequency * 1000.0 >= MaxFrequencyKHz + 1.0)
            lines << tr("Fixed frequency is beyond 16777.215 MHz. \n");
    }
    return lines;
}

bool ReadTestController::frequencyPlan(QList<quint32> &plan) const
{
    plan.clear();
    switch (settings.frequency) {
    case 0:
        // Converting a negative or too large double to quint32 is undefined, so it happens only
        // when problems finds nothing. An attenuation out of range leaves the plan empty too.
        if (problems().isEmpty())
            plan.append(quint32(settings.fixedFrequency * 1000.0));
        return true;
    case 1:
        plan = etsiFrequencies;
        return true;
    case 2:
        plan = fcc25Frequencies;
        return true;
    case 3:
        plan = fcc50Frequencies;
        return true;
    default:
        return false;
    }
}

void ReadTestController::doTest()
{
    showMessage(tr("Starting Read Test\n"));
    // The run has already been failed when this returns false, so no result is set here.
    if (!setUpReader())
        return;

    busy = true;
    // The window asks this once the inventory has been started. A refusal makes exec return 0, the
    // same as the operator's "Error", which is why the stop is checked separately below.
    window()->mayShow = [this] { return goesOnAfterPendingEvents(); };
    // An index of -1 survives the trip through uint: it becomes 4294967295 here and -1 again when
    // the window casts it back to int.
    const int r = window()->exec(qobject_cast<QzatZatReader *>(reader),
                                 uint(settings.readSoundIndex), settings.proceedOnFirstRead);
    busy = false;
    // Not shown, the run being stopped: it ends here.
    if (stopRequested())
        return setResult(false);

    // The values are filed for a rejected test as well as for an accepted one.
    document(QStringLiteral("Attenuation"), QString::number(settings.attenuation));
    QVariantMap counts;
    const QMap<QString, qint32> result = window()->readResult();
    for (auto it = result.constBegin(); it != result.constEnd(); ++it)
        counts.insert(it.key(), QVariant(uint(it.value())));
    document(QStringLiteral("Read Result"), counts);
    setResult(r == 1);
}

// The range check guards the cast to 16 bits, which would turn 65536 into 0.
bool ReadTestController::setUpReader()
{
    // A record the check refused (a run started without it) sends nothing it cannot carry.
    if (settings.attenuation > MaxAttenuation
        || reader->setAttenuation(ushort(settings.attenuation)) != 0)
        return fail(tr("Could not set attenuation."));

    // A sequence with a single entry keeps the reads to the antenna under test.
    const QList<QPair<uchar, ulong>> sequence{qMakePair(uchar(settings.antennaIndex), ulong(2000))};
    if (reader->setAntennaSequence(sequence) != 0)
        return fail(tr("Could not select Antenna #") + QString::number(settings.antennaIndex));

    QList<quint32> plan;
    // An unknown mode is no failure: no frequency command is sent and the test goes on.
    if (!frequencyPlan(plan))
        return true;
    QList<uint> frequencies;
    for (quint32 f : qAsConst(plan))
        frequencies.append(f);
    // An empty plan stands for a fixed frequency that cannot be sent, and fails before the reader
    // is asked.
    if (frequencies.isEmpty() || reader->setFrequency(0, frequencies) != 0)
        return fail(tr("Could not set frequency."));
    return true;
}
