#include "gpotestcontroller.h"

#include "gpotestcontrollergui.h"
#include "gpotestcontrollersettings.h"
#include "qzatzatreader.h"

#include <QSettings>

namespace {

// A present key that is no unsigned decimal number reads as 0, a missing one as its default.
quint32 readUnsigned(QSettings *graph, const QString &key, quint32 fallback)
{
    if (!graph->contains(key))
        return fallback;
    return graph->value(key).toUInt();
}

QString maskText(quint32 mask)
{
    return QStringLiteral("%1").arg(mask, 8, 16, QLatin1Char('0'));
}

} // namespace

GpoTestController::GpoTestController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : ReaderController(QStringLiteral("GPOTest"), QStringLiteral("GPO Test"), false, false, true,
                       index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("GpoTestController"))
    , record{1, 250, 0}
{ }

GpoTestControllerSettings *GpoTestController::dialog()
{
    return madeOnce<GpoTestControllerSettings>(settingsDialog,
                                               name + QStringLiteral(" - ") + tr("Settings"));
}

GpoTestControllerGui *GpoTestController::window()
{
    return madeOnce<GpoTestControllerGui>(testWindow, name + QStringLiteral(" - ") + tr("Test"));
}

GpoTestController::~GpoTestController()
{
    delete settingsDialog;
    delete testWindow;
}

void GpoTestController::loadSettings(QDir graphDir)
{
    if (graphSettings) {
        graphSettings->beginGroup(groupName());
        record.gpoMode = quint8(readUnsigned(graphSettings, QStringLiteral("GpoMode"), 1));
        record.testTime = readUnsigned(graphSettings, QStringLiteral("TestTime"), 250);
        record.gpoMask = readUnsigned(graphSettings, QStringLiteral("GpoMask"), 0);
        graphSettings->endGroup();
    }
    ReaderController::loadSettings(graphDir);
}

void GpoTestController::saveSettings(QDir graphDir)
{
    if (graphSettings) {
        graphSettings->beginGroup(groupName());
        graphSettings->setValue(QStringLiteral("GpoMode"), uint(record.gpoMode));
        graphSettings->setValue(QStringLiteral("TestTime"), uint(record.testTime));
        graphSettings->setValue(QStringLiteral("GpoMask"), uint(record.gpoMask));
        graphSettings->endGroup();
    }
    ReaderController::saveSettings(graphDir);
}

bool GpoTestController::checkSettings()
{
    if (!ReaderController::checkSettings())
        return false;
    showMessage(QStringLiteral(" GPO Test Mode:  ") + QString::number(record.gpoMode));
    showMessage(QStringLiteral(" Test Time:      ") + QString::number(record.testTime));
    showMessage(QStringLiteral(" GPO Mask:       ") + maskText(record.gpoMask));
    return true;
}

void GpoTestController::showSettings()
{
    if (dialog()->exec(&record) != QDialog::Accepted)
        return;
    settingsAccepted();
}

void GpoTestController::doTest()
{
    showMessage(tr("Testing GPOs \n"));

    // Every reader the factory makes speaks the ZAT protocol.
    busy = true;
    const int r = window()->exec(&record, qobject_cast<QzatZatReader *>(reader));
    busy = false;

    document(QStringLiteral("GpoMode"), QString::number(record.gpoMode));
    document(QStringLiteral("GpoMask"), maskText(record.gpoMask));
    restoreSettingsOnResult = false;
    setResult(r == 1);
}
