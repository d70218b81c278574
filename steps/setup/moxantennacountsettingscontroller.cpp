#include "moxantennacountsettingscontroller.h"

MoxAntennaCountSettingsController::MoxAntennaCountSettingsController(uint index, uint count,
                                                                     QWidget *parentWidget,
                                                                     QObject *parent)
    : ReaderController(QStringLiteral("AntennaCountSettings"),
                       QStringLiteral("Assign Antenna Count Settings"), false, false, true, index,
                       count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("MoxAntennaCountSettingsController"))
{ }

MoxAntennaCountSettingsController::~MoxAntennaCountSettingsController() = default;

void MoxAntennaCountSettingsController::loadSettings(QDir) { }

bool MoxAntennaCountSettingsController::checkSettings()
{
    return ReaderController::checkSettings();
}

void MoxAntennaCountSettingsController::saveSettings(QDir) { }

void MoxAntennaCountSettingsController::showSettings() { }

void MoxAntennaCountSettingsController::doTest()
{
    setResult(true);
}
