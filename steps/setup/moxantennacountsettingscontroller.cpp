#include "moxantennacountsettingscontroller.h"

#include "graphfields.h"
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

MoxAntennaCountSettingsControllerSettings *MoxAntennaCountSettingsController::dialog()
{
    return madeOnce<MoxAntennaCountSettingsControllerSettings>(
            settingsDialog, name + QStringLiteral(" - ") + tr("Settings"));
}

MoxAntennaCountSettingsController::~MoxAntennaCountSettingsController() = default;

bool MoxAntennaCountSettingsController::execDialog()
{
    return dialog()->exec(&settings) == QDialog::Accepted;
}

const GraphFields<MoxAntennaCountSettingsController::Settings>
        &MoxAntennaCountSettingsController::settingsFields()
{
    using Fields = GraphFields<Settings>;
    // A value the reader could not take is kept as it stands until the dialog replaces it.
    const auto keep = GraphFileValues::BadValue::Keep;
    static const Fields fields{
            // The count goes to the reader as one byte.
            Fields::number(antennaCountKey, &Settings::antennaCount, keep,
                           QStringLiteral(" Antenna Count:               ")),
    };
    return fields;
}

void MoxAntennaCountSettingsController::loadSettings(QDir graphDir)
{
    if (graphSettings)
        settingsFields().load(graphSettings, groupName(), graphDir, settings, &unreadable);
}

void MoxAntennaCountSettingsController::saveSettings(QDir graphDir)
{
    settingsFields().save(graphSettings, groupName(), graphDir, settings, &unreadable);
}

bool MoxAntennaCountSettingsController::checkSettings()
{
    if (!ReaderController::checkSettings())
        return false;
    for (const QString &line : settingsFields().listing(settings, &unreadable))
        showMessage(line);
    return passesCheck(problems());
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
    if (!mox || !assign(mox))
        return;

    document(QStringLiteral("Antenna Count"), QString::number(settings.antennaCount));
    setResult(true);
}

bool MoxAntennaCountSettingsController::assign(QzatZatMoxReader *mox)
{
    uchar maximum = 0;
    if (mox->getMaxAntennaCount(maximum) != 0)
        return fail(tr("Could not get max antenna count."));
    if (settings.antennaCount > maximum)
        return fail(tr("Setting of is higher than max antenna count."));
    if (mox->setAntennaCount(settings.antennaCount) != 0)
        return fail(tr("Could not set antenna count."));
    return true;
}
