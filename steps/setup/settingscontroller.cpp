#include "settingscontroller.h"

SettingsController::SettingsController(uint index, uint count, QWidget *parentWidget,
                                       QObject *parent)
    : ReaderController(QStringLiteral("SetSettingsPerm"), QStringLiteral("Set Settings Permanent"),
                       false, false, true, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SettingsController"))
{ }

SettingsController::~SettingsController() = default;

void SettingsController::loadSettings(QDir) { }

bool SettingsController::checkSettings()
{
    return ReaderController::checkSettings();
}

void SettingsController::saveSettings(QDir) { }

void SettingsController::showSettings() { }

void SettingsController::doTest()
{
    setResult(true);
}
