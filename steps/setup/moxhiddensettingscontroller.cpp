#include "moxhiddensettingscontroller.h"

MoxHiddenSettingsController::MoxHiddenSettingsController(uint index, uint count,
                                                         QWidget *parentWidget, QObject *parent)
    : ReaderController(QStringLiteral("HiddenSettings"), QStringLiteral("Assign Hidden Settings"),
                       false, false, true, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("MoxHiddenSettingsController"))
{ }

MoxHiddenSettingsController::~MoxHiddenSettingsController() = default;

void MoxHiddenSettingsController::loadSettings(QDir) { }

bool MoxHiddenSettingsController::checkSettings()
{
    return ReaderController::checkSettings();
}

void MoxHiddenSettingsController::saveSettings(QDir) { }

void MoxHiddenSettingsController::showSettings() { }

void MoxHiddenSettingsController::doTest()
{
    setResult(true);
}
