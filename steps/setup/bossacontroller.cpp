#include "bossacontroller.h"

BossaController::BossaController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : Controller(QStringLiteral("BOSSA"), QStringLiteral("Flashing with BOSSA"), true, true, true,
                 index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("BossaController"))
{ }

BossaController::~BossaController() = default;

void BossaController::loadSettings(QDir) { }

bool BossaController::checkSettings()
{
    return true;
}

void BossaController::saveSettings(QDir) { }

void BossaController::showSettings() { }

void BossaController::run()
{
    setState(Running);
    setResult(true);
}
