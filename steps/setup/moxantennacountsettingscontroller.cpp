#include "moxantennacountsettingscontroller.h"

#include "moxantennacountsettingscontrollersettings.h"
#include "qzatzatmoxreader.h"

#include <QDialog>
#include <QSettings>

namespace {

const QString antennaCountKey = QStringLiteral("AntennaCount");

} // namespace

MoxAntennaCountSettingsController::MoxAntennaCountSettingsController(uint index, uint count,
                                                                     QWidget *parentWidget,
                                                                     QObject *parent)
    : ParameterController(QStringLiteral("AntennaCountSettings"),
                          QStringLiteral("Assign Antenna Count Settings"), false, false, true,
                          index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("MoxAntennaCountSettingsController"))
{ }

MoxAntennaCountSettingsControllerSettings *MoxAntennaCountSettingsController::settingsDialog()
{
    return madeOnce<MoxAntennaCountSettingsControllerSettings>(
            dialog, name + QStringLiteral(" - ") + tr("Settings"));
}

MoxAntennaCountSettingsController::~MoxAntennaCountSettingsController()
{
    delete dialog;
}

bool MoxAntennaCountSettingsController::execDialog()
{
    return settingsDialog()->exec(&settings) == QDialog::Accepted;
}

void MoxAntennaCountSettingsController::loadSettings(QDir)
{
    if (!graphSettings)
        return;
    unreadable.clear();
    graphSettings->beginGroup(groupName());
    // The count goes to the reader as one byte.
    settings.antennaCount = quint8(readNumber(antennaCountKey, 4, 0xFF));
    graphSettings->endGroup();
}

void MoxAntennaCountSettingsController::saveSettings(QDir)
{
    if (!graphSettings)
        return;
    graphSettings->beginGroup(groupName());
    graphSettings->setValue(antennaCountKey, saved(antennaCountKey, int(settings.antennaCount)));
    graphSettings->endGroup();
}

bool MoxAntennaCountSettingsController::checkSettings()
{
    if (!ReaderController::checkSettings())
        return false;
    showMessage(QStringLiteral(" Antenna Count:               ")
                + shown(antennaCountKey, QString::number(settings.antennaCount)));
    return passesCheck();
}

QStringList MoxAntennaCountSettingsController::problems() const
{
    if (unreadable.contains(antennaCountKey))
        return {tr("Antenna count is not a number from 0 to 255. \n")};
    return {};
}

void MoxAntennaCountSettingsController::doTest()
{
    QzatZatMoxReader *mox = beginAssigningMox();
    if (!mox)
        return;

    uchar maximum = 0;
    if (mox->getMaxAntennaCount(maximum) != 0)
        return fail(tr("Could not get max antenna count."));
    if (settings.antennaCount > maximum)
        return fail(tr("Setting of is higher than max antenna count."));
    if (mox->setAntennaCount(settings.antennaCount) != 0)
        return fail(tr("Could not set antenna count."));

    document(QStringLiteral("Antenna Count"), QString::number(settings.antennaCount));
    setResult(true);
}
