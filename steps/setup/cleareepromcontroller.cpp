#include "cleareepromcontroller.h"

ClearEepromController::ClearEepromController(uint index, uint count, QWidget *parentWidget,
                                             QObject *parent)
    : Controller(QStringLiteral("ClearEeprom"), QStringLiteral("Clear EEPROM"), false, false, true,
                 index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("ClearEepromController"))
{ }

ClearEepromController::~ClearEepromController() = default;

void ClearEepromController::loadSettings(QDir) { }

bool ClearEepromController::checkSettings()
{
    return true;
}

void ClearEepromController::saveSettings(QDir) { }

void ClearEepromController::showSettings() { }

void ClearEepromController::run()
{
    setState(Running);
    setResult(true);
}
