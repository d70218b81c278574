#include "sambacontroller.h"

SamBaController::SamBaController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : Controller(QStringLiteral("SamBa"), QStringLiteral("Flashing with SAM-BA"), true, true, true,
                 index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SamBaController"))
{ }

SamBaController::~SamBaController() = default;

void SamBaController::loadSettings(QDir) { }

bool SamBaController::checkSettings()
{
    return true;
}

void SamBaController::saveSettings(QDir) { }

void SamBaController::showSettings() { }

void SamBaController::run()
{
    setState(Running);
    setResult(true);
}
