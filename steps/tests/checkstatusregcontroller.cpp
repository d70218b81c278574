#include "checkstatusregcontroller.h"

CheckStatusRegController::CheckStatusRegController(uint index, uint count, QWidget *parentWidget,
                                                   QObject *parent)
    : ReaderController(QStringLiteral("CheckStatusReg"), QStringLiteral("Check Status Register"),
                       false, false, true, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("CheckStatusRegController"))
{ }

CheckStatusRegController::~CheckStatusRegController() = default;

void CheckStatusRegController::loadSettings(QDir) { }

bool CheckStatusRegController::checkSettings()
{
    return ReaderController::checkSettings();
}

void CheckStatusRegController::saveSettings(QDir) { }

void CheckStatusRegController::showSettings() { }

void CheckStatusRegController::doTest()
{
    setResult(true);
}
