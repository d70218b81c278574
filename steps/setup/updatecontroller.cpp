#include "updatecontroller.h"

UpdateController::UpdateController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : Controller(QStringLiteral("Update"), QStringLiteral("Update"), false, false, true, index,
                 count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("UpdateController"))
{ }

UpdateController::~UpdateController() = default;

void UpdateController::loadSettings(QDir) { }

bool UpdateController::checkSettings()
{
    return true;
}

void UpdateController::saveSettings(QDir) { }

void UpdateController::showSettings() { }

void UpdateController::run()
{
    setState(Running);
    setResult(true);
}
