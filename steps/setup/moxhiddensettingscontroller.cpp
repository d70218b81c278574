/*
 * Carries a small record of reader parameters from the graph file, through a range check, to a MOX
 * reader. settingsFields() ties each key to a member of the record, problems() lists the values
 * that cannot be sent, and doTest() sends the record through assign() and then documents it. The
 * run depends on beginAssigningMox() refusing whatever problems() lists, because assign() narrows
 * the numbers without looking at them again.
 */
#include "moxhiddensettingscontroller.h"

#include "moxhiddensettingscontrollersettings.h"
#include "qzatzatmoxreader.h"

namespace {

const QString minAttenuationKey = QStringLiteral("MinAttenuation");
const QString frequencyOffsetKey = QStringLiteral("FrequencyOffset");
const QString frequencyListKey = QStringLiteral("FrequencyList");
const QString modulatorSwitchKey = QStringLiteral("SetDefaultModulatorSettings");
const QString prAskKey = QStringLiteral("PR-ASK-Modulation");
const QString lowPassKey = QStringLiteral("LowPassFilterEnabled");

// The reader takes the minimum attenuation as one byte and the offset as 24 bits.
const quint32 maxMinAttenuation = 0xFF;
// The range of a signed 24-bit number, -8388608 to 8388607; the message in problems() spells out
// the same limits and has to change with them.
const qint32 minOffset = -0x800000;
const qint32 maxOffset = 0x7FFFFF;

QString bit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

MoxHiddenSettingsController::MoxHiddenSettingsController(uint index, uint count,
                                                         QWidget *parentWidget, QObject *parent)
    : SettingsStep(QStringLiteral("HiddenSettings"), QStringLiteral("Assign Hidden Settings"),
                   false, false, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("MoxHiddenSettingsController"))
{ }

MoxHiddenSettingsController::~MoxHiddenSettingsController() = default;

const GraphFields<MoxHiddenSettingsController::Settings>
        &MoxHiddenSettingsController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    // A value the reader could not take is kept as it stands until the dialog replaces it.
    const auto keep = GraphFileValues::BadValue::Keep;
    // Built on the first call and shared by all instances. It holds pointers to members, not
    // values, so it belongs to no single record.
    static const Fields fields{
            Fields::number(minAttenuationKey, &Settings::minAttenuation, keep,
                           QStringLiteral(" Minimum Attenuation:         ")),
            // Stored as the 32-bit two's complement of the offset.
            Fields::signed32(frequencyOffsetKey, &Settings::frequencyOffset, keep,
                             QStringLiteral(" Frequency Offset:            ")),
            Fields::number(frequencyListKey, &Settings::frequencyList, keep,
                           QStringLiteral(" Frequency List:              ")),
            Fields::flag(modulatorSwitchKey, &Settings::setDefaultModulatorSettings,
                         QStringLiteral(" SetDefaultModulatorSettings: ")),
            Fields::flag(prAskKey, &Settings::prAskModulation,
                         QStringLiteral(" PR-ASK-Modulation:           ")),
            Fields::flag(lowPassKey, &Settings::lowPassFilterEnabled,
                         QStringLiteral(" Low Pass Filter Enabled:     ")),
    };
    return fields;
}

QStringList MoxHiddenSettingsController::problems() const
{
    QStringList lines;
    // The key is tested as well as the number: when the file's value was kept aside, the record
    // may still hold a valid-looking number such as the default 0.
    if (kept.contains(minAttenuationKey) || settings.minAttenuation > maxMinAttenuation)
        lines << tr("Minimum attenuation is not a number from 0 to 255. \n");
    if (kept.contains(frequencyOffsetKey) || settings.frequencyOffset < minOffset
        || settings.frequencyOffset > maxOffset)
        lines << tr("Frequency offset is not a number from -8388608 to 8388607 kHz. \n");
    // The member is a quint8, so any number it holds is in range; only a kept value needs a line.
    if (kept.contains(frequencyListKey))
        lines << tr("Frequency list is not a number from 0 to 255. \n");
    return lines;
}

void MoxHiddenSettingsController::doTest()
{
    QzatZatMoxReader *mox = beginAssigningMox();
    if (!mox || !assign(mox))
        return;

    document(QStringLiteral("Minimum Attenuation"), QString::number(settings.minAttenuation));
    document(QStringLiteral("Frequency Offset"), QString::number(settings.frequencyOffset));
    document(QStringLiteral("Frequency List"), QString::number(settings.frequencyList));
    // The two flags are documented under the same condition as assign() sends them, so the report
    // names no modulator value that the reader was not given.
    if (settings.setDefaultModulatorSettings) {
        document(QStringLiteral("PR-ASK-Modulation"), bit(settings.prAskModulation));
        document(QStringLiteral("Low Pass Filter Enabled"), bit(settings.lowPassFilterEnabled));
    }
    setResult(true);
}

// Stops at the first write that returns nonzero. Parameters written before it are not taken back
// here.
bool MoxHiddenSettingsController::assign(QzatZatMoxReader *mox)
{
    // The cast keeps the low byte only: 256 would go out as 0. The limit in problems() keeps such
    // a number from getting here.
    if (mox->setMinimumAttenuation(uchar(settings.minAttenuation)) != 0)
        return fail(tr("Could not set minimum attenuation."));
    // A negative offset travels as two's complement: -1 becomes 0xFFFFFFFF, and its low 24 bits,
    // 0xFFFFFF, still mean -1 in a 24-bit signed number.
    if (mox->setFrequencyOffset(quint32(settings.frequencyOffset)) != 0)
        return fail(tr("Could not set frequency offset."));
    if (mox->setDefaultFrequencyList(settings.frequencyList) != 0)
        return fail(tr("Could not set default frequency list."));
    if (settings.setDefaultModulatorSettings) {
        // Both flags on give 0x3, the low pass filter alone 0x2. With both off the word 0 is still
        // written, unlike with the switch off, when no word is sent.
        const quint32 word = (settings.prAskModulation ? 0x1u : 0u)
                | (settings.lowPassFilterEnabled ? 0x2u : 0u);
        if (mox->setDefaultModulatorSettings(word) != 0)
            return fail(tr("Could not set default modulator settings."));
    }
    return true;
}
