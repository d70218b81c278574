#include "moxreflectedpowersettingscontroller.h"

MoxReflectedPowerSettingsController::MoxReflectedPowerSettingsController(uint index, uint count,
                                                                         QWidget *parentWidget,
                                                                         QObject *parent)
    : ReaderController(QStringLiteral("ReflectedPowerSettings"),
                       QStringLiteral("Assign Reflected Power Settings"), false, false, true, index,
                       count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("MoxReflectedPowerSettingsController"))
{ }

MoxReflectedPowerSettingsController::~MoxReflectedPowerSettingsController() = default;

void MoxReflectedPowerSettingsController::loadSettings(QDir) { }

bool MoxReflectedPowerSettingsController::checkSettings()
{
    return ReaderController::checkSettings();
}

void MoxReflectedPowerSettingsController::saveSettings(QDir) { }

void MoxReflectedPowerSettingsController::showSettings() { }

void MoxReflectedPowerSettingsController::doTest()
{
    setResult(true);
}
