#include "settingscontroller.h"

#include "qzatreaderinterface.h"
#include "qzatzatmoxreader.h"
#include "settingscontrollersettings.h"

#include <QDialog>
#include <QSettings>

namespace {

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
    : ParameterController(QStringLiteral("SetSettingsPerm"),
                          QStringLiteral("Set Settings Permanent"), false, false, true, index,
                          count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SettingsController"))
{ }

SettingsControllerSettings *SettingsController::settingsDialog()
{
    return madeOnce<SettingsControllerSettings>(dialog,
                                                name + QStringLiteral(" - ") + tr("Settings"));
}

SettingsController::~SettingsController()
{
    delete dialog;
}

bool SettingsController::execDialog()
{
    return settingsDialog()->exec(&settings) == QDialog::Accepted;
}

void SettingsController::loadSettings(QDir)
{
    if (!graphSettings)
        return;
    unreadable.clear();
    graphSettings->beginGroup(groupName());
    settings.setAttenuation = graphSettings->value(attenuationSwitchKey, false).toBool();
    settings.attenuation = quint32(readNumber(attenuationKey, 0, 0xFFFFFFFFu));
    settings.setLinkFrequency = graphSettings->value(linkFrequencySwitchKey, false).toBool();
    settings.linkFrequency = quint8(readNumber(linkFrequencyKey, 2, 0xFF));
    settings.setEpcSize = graphSettings->value(epcSizeSwitchKey, false).toBool();
    settings.epcSize = quint8(readNumber(epcSizeKey, 6, 0xFF));
    graphSettings->endGroup();
}

void SettingsController::saveSettings(QDir)
{
    if (!graphSettings)
        return;
    graphSettings->beginGroup(groupName());
    graphSettings->setValue(attenuationSwitchKey, settings.setAttenuation);
    graphSettings->setValue(attenuationKey, saved(attenuationKey, settings.attenuation));
    graphSettings->setValue(linkFrequencySwitchKey, settings.setLinkFrequency);
    graphSettings->setValue(linkFrequencyKey, saved(linkFrequencyKey, int(settings.linkFrequency)));
    graphSettings->setValue(epcSizeSwitchKey, settings.setEpcSize);
    graphSettings->setValue(epcSizeKey, saved(epcSizeKey, int(settings.epcSize)));
    graphSettings->endGroup();
}

QStringList SettingsController::problems() const
{
    QStringList lines;
    if (settings.setAttenuation
        && (unreadable.contains(attenuationKey) || settings.attenuation > maxAttenuation))
        lines << tr("Attenuation is not a number from 0 to 65535. \n");
    if (settings.setLinkFrequency && unreadable.contains(linkFrequencyKey))
        lines << tr("LinkFrequency is not a number from 0 to 255. \n");
    if (settings.setEpcSize && unreadable.contains(epcSizeKey))
        lines << tr("EPCsize is not a number from 0 to 255. \n");
    return lines;
}

bool SettingsController::checkSettings()
{
    if (!ReaderController::checkSettings())
        return false;

    if (settings.setAttenuation)
        showMessage(QStringLiteral(" Attenuation:          ")
                    + shown(attenuationKey, QString::number(settings.attenuation)));
    if (settings.setLinkFrequency)
        showMessage(QStringLiteral(" LinkFrequency         ")
                    + shown(linkFrequencyKey, QString::number(settings.linkFrequency)));
    if (settings.setEpcSize)
        showMessage(QStringLiteral(" EPCsize:              ")
                    + shown(epcSizeKey, QString::number(settings.epcSize)));
    showMessage(QString());
    showMessage(tr("CAUTION: Some elements restore factory settings and thus overwrite these "
                   "settings!!!"));
    return passesCheck();
}

void SettingsController::doTest()
{
    if (!beginAssigning())
        return;

    if (settings.setAttenuation) {
        showMessage(tr("Assigning Attenuation ") + QString::number(settings.attenuation)
                    + QStringLiteral("\n"));
        if (reader->setAttenuation(ushort(settings.attenuation)) != 0)
            return fail(tr("Could not set Attenuation."));
    }

    // Only reached when a MOX item is on: the attenuation works with any reader.
    QzatZatMoxReader *mox = nullptr;
    if (settings.setLinkFrequency || settings.setEpcSize) {
        mox = moxReader();
        if (!mox)
            return;
    }

    if (settings.setLinkFrequency) {
        showMessage(tr("Assigning LinkFrequency ") + QString::number(settings.linkFrequency)
                    + QStringLiteral("\n"));
        if (mox->setLinkFrequency(settings.linkFrequency) != 0)
            return fail(tr("Could not set LinkFrequency."));
    }

    if (settings.setEpcSize) {
        showMessage(tr("Assigning EpcSize ") + QString::number(settings.epcSize)
                    + QStringLiteral("\n"));
        if (mox->setEpcSize(settings.epcSize) != 0)
            return fail(tr("Could not set EpcSize."));
    }

    auto *zatReader = qobject_cast<QzatZatReader *>(reader);
    if (!zatReader || zatReader->saveSettingsPermanent() != 0)
        return fail(tr("Could not save settings permamnent."));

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
