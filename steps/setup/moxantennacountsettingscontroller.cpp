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
    : ReaderController(QStringLiteral("AntennaCountSettings"),
                       QStringLiteral("Assign Antenna Count Settings"), false, false, true, index,
                       count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("MoxAntennaCountSettingsController"))
    , dialog(new MoxAntennaCountSettingsControllerSettings(parentWidget))
{
    dialog->setWindowTitle(name + QStringLiteral(" - ") + tr("Settings"));
}

MoxAntennaCountSettingsController::~MoxAntennaCountSettingsController()
{
    delete dialog;
}

QString MoxAntennaCountSettingsController::groupName() const
{
    return key + QLatin1Char('_') + QString::number(index);
}

void MoxAntennaCountSettingsController::loadSettings(QDir)
{
    if (!graphSettings)
        return;
    unreadableCount = QVariant();
    settings.antennaCount = 4;
    graphSettings->beginGroup(groupName());
    if (graphSettings->contains(antennaCountKey)) {
        const QVariant raw = graphSettings->value(antennaCountKey);
        bool ok = false;
        const qulonglong value = raw.toString().trimmed().toULongLong(&ok, 10);
        if (ok)
            settings.antennaCount = quint8(value);
        // The count goes to the reader as one byte.
        if (!ok || value > 0xFF)
            unreadableCount = raw;
    }
    graphSettings->endGroup();
}

void MoxAntennaCountSettingsController::saveSettings(QDir)
{
    if (!graphSettings)
        return;
    graphSettings->beginGroup(groupName());
    graphSettings->setValue(antennaCountKey,
                            unreadableCount.isValid() ? unreadableCount
                                                      : QVariant(int(settings.antennaCount)));
    graphSettings->endGroup();
}

bool MoxAntennaCountSettingsController::checkSettings()
{
    if (!ReaderController::checkSettings())
        return false;
    showMessage(QStringLiteral(" Antenna Count:               ")
                + (unreadableCount.isValid() ? unreadableCount.toString()
                                             : QString::number(settings.antennaCount)));
    if (unreadableCount.isValid()) {
        showErrorMsg(tr("Settings invalid or missing\n")
                     + tr("Antenna count is not a number from 0 to 255. \n"));
        return false;
    }
    return true;
}

void MoxAntennaCountSettingsController::showSettings()
{
    if (dialog->exec(&settings) != QDialog::Accepted)
        return;
    // The dialog has written the count.
    unreadableCount = QVariant();
    setInitState(checkSettings());
    emitSettingsChanged();
}

void MoxAntennaCountSettingsController::doTest()
{
    auto fail = [this](const QString &text) {
        showErrorMsg(text);
        setResult(false);
    };

    auto *moxReader = qobject_cast<QzatZatMoxReader *>(reader);
    if (!moxReader)
        return fail(tr("Reader is no MOX reader."));

    // A step started despite a failed check sends nothing it could not document.
    if (unreadableCount.isValid())
        return fail(tr("Settings invalid or missing\n")
                    + tr("Antenna count is not a number from 0 to 255. \n"));

    showMessage(tr("Assigning Settings \n"));

    uchar maximum = 0;
    if (moxReader->getMaxAntennaCount(maximum) != 0)
        return fail(tr("Could not get max antenna count."));
    if (settings.antennaCount > maximum)
        return fail(tr("Setting of is higher than max antenna count."));
    if (moxReader->setAntennaCount(settings.antennaCount) != 0)
        return fail(tr("Could not set antenna count."));

    document(QStringLiteral("Antenna Count"), QString::number(settings.antennaCount));
    setResult(true);
}
