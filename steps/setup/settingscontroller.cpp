/*
 * Sends up to three chosen values to the reader and has it save them. settingsFields() ties each
 * value to its stored name and its switch, and problems() checks the switched-on ones. doTest()
 * then runs beginAssigning() and assign(), and records the values only after the save has
 * succeeded. A failure partway returns before the save command, so values already sent are not
 * made permanent by this step.
 */
#include "settingscontroller.h"

#include "qzatreaderinterface.h"
#include "qzatzatmoxreader.h"
#include "settingscontrollersettings.h"

namespace {

// These names serve twice: settingsFields() registers the fields under them, and problems() looks
// up the value names in kept. Changing a string also changes the name under which a setting is
// stored.
const QString attenuationSwitchKey = QStringLiteral("SetAttenuation");
const QString attenuationKey = QStringLiteral("Attenuation");
const QString linkFrequencySwitchKey = QStringLiteral("SetLinkFreuqency");
const QString linkFrequencyKey = QStringLiteral("LinkFrequency");
const QString epcSizeSwitchKey = QStringLiteral("SetEPCsize");
const QString epcSizeKey = QStringLiteral("EPCsize");

// The attenuation command carries two bytes.
const quint32 maxAttenuation = 0xFFFF;

} // namespace

SettingsController::SettingsController(uint index, uint count, QWidget *parentWidget,
                                       QObject *parent)
    : SettingsStep(QStringLiteral("SetSettingsPerm"), QStringLiteral("Set Settings Permanent"),
                   false, false, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SettingsController"))
{ }

SettingsController::~SettingsController() = default;

const GraphFields<SettingsController::Settings> &SettingsController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    // A value the reader could not take is kept as it stands until the dialog replaces it.
    const auto keep = GraphFileValues::BadValue::Keep;
    // Built once and shared by all instances; it holds member pointers, not a step's values.
    // listedWhen() ties the listing line of a value to its switch.
    static const Fields fields{
            Fields::flag(attenuationSwitchKey, &Settings::setAttenuation),
            Fields::number(attenuationKey, &Settings::attenuation, keep,
                           QStringLiteral(" Attenuation:          "))
                    .listedWhen(&Settings::setAttenuation),
            Fields::flag(linkFrequencySwitchKey, &Settings::setLinkFrequency),
            Fields::number(linkFrequencyKey, &Settings::linkFrequency, keep,
                           QStringLiteral(" LinkFrequency         "))
                    .listedWhen(&Settings::setLinkFrequency),
            Fields::flag(epcSizeSwitchKey, &Settings::setEpcSize),
            Fields::number(epcSizeKey, &Settings::epcSize, keep,
                           QStringLiteral(" EPCsize:              "))
                    .listedWhen(&Settings::setEpcSize),
    };
    return fields;
}

QStringList SettingsController::settingsListing() const
{
    return SettingsStep::settingsListing()
            << QString()
            << tr("CAUTION: Some elements restore factory settings and thus overwrite these "
                  "settings!!!");
}

QStringList SettingsController::problems() const
{
    QStringList lines;
    // Attenuation needs both tests: text that is no number shows up in kept, while a stored 70000
    // fits the quint32 field and is caught only by the limit. Cast to ushort in assign(), it would
    // become 4464.
    if (settings.setAttenuation
        && (kept.contains(attenuationKey) || settings.attenuation > maxAttenuation))
        lines << tr("Attenuation is not a number from 0 to 65535. \n");
    // This field and the EPC size are quint8 and cannot hold more than 255, so only an entry in
    // kept can reveal a bad stored value.
    if (settings.setLinkFrequency && kept.contains(linkFrequencyKey))
        lines << tr("LinkFrequency is not a number from 0 to 255. \n");
    if (settings.setEpcSize && kept.contains(epcSizeKey))
        lines << tr("EPCsize is not a number from 0 to 255. \n");
    return lines;
}

void SettingsController::doTest()
{
    // The order matters: assign() runs only if beginAssigning() succeeded, and nothing below is
    // documented unless the save went through as well.
    if (!beginAssigning() || !assign())
        return;

    if (settings.setAttenuation)
        document(QStringLiteral("Attenuation"), QString::number(settings.attenuation));
    if (settings.setLinkFrequency)
        document(QStringLiteral("LinkFrequency"), QString::number(settings.linkFrequency));
    if (settings.setEpcSize)
        document(QStringLiteral("EpcSize"), QString::number(settings.epcSize));
    // What was saved must outlive the step.
    restoreSettingsOnResult = false;
    setResult(true);
}

bool SettingsController::assign()
{
    if (settings.setAttenuation) {
        showMessage(tr("Assigning Attenuation ") + QString::number(settings.attenuation)
                    + QStringLiteral("\n"));
        // The cast loses nothing as long as problems() has passed the settings. A nonzero return
        // counts as failure.
        if (reader->setAttenuation(ushort(settings.attenuation)) != 0)
            return fail(tr("Could not set Attenuation."));
    }

    // Only reached when a MOX item is on: the attenuation works with any reader.
    QzatZatMoxReader *mox = nullptr;
    if (settings.setLinkFrequency || settings.setEpcSize) {
        mox = moxReader();
        if (!mox)
            return false;
    }

    if (settings.setLinkFrequency) {
        showMessage(tr("Assigning LinkFrequency ") + QString::number(settings.linkFrequency)
                    + QStringLiteral("\n"));
        // mox is not null here: with this switch on, the block above has either set it or
        // returned.
        if (mox->setLinkFrequency(settings.linkFrequency) != 0)
            return fail(tr("Could not set LinkFrequency."));
    }

    if (settings.setEpcSize) {
        showMessage(tr("Assigning EpcSize ") + QString::number(settings.epcSize)
                    + QStringLiteral("\n"));
        if (mox->setEpcSize(settings.epcSize) != 0)
            return fail(tr("Could not set EpcSize."));
    }

    // The save comes last so that it covers the values sent above; it is also sent when all three
    // switches are off. A reader that fails the cast gives the same error as a refused save.
    auto *zatReader = qobject_cast<QzatZatReader *>(reader);
    if (!zatReader || zatReader->saveSettingsPermanent() != 0)
        return fail(tr("Could not save settings permamnent."));
    return true;
}
