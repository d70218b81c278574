#include "switchsystemcontroller.h"

SwitchSystemController::SwitchSystemController(uint index, uint count, QWidget *parentWidget,
                                               QObject *parent)
    : ReaderController(QStringLiteral("SwitchSystem"), QStringLiteral("Switch Current System"),
                       false, true, false, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SwitchSystemController"))
{ }

SwitchSystemController::~SwitchSystemController() = default;

void SwitchSystemController::loadSettings(QDir) { }

bool SwitchSystemController::checkSettings()
{
    return ReaderController::checkSettings();
}

void SwitchSystemController::saveSettings(QDir) { }

void SwitchSystemController::showSettings() { }

void SwitchSystemController::doTest()
{
    setResult(true);
}
