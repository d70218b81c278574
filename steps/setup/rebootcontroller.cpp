#include "rebootcontroller.h"

RebootController::RebootController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : ReaderController(QStringLiteral("Reboot"), QStringLiteral("Reboot Reader"), false, true,
                       false, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("RebootController"))
{ }

RebootController::~RebootController() = default;

void RebootController::loadSettings(QDir) { }

bool RebootController::checkSettings()
{
    return ReaderController::checkSettings();
}

void RebootController::saveSettings(QDir) { }

void RebootController::showSettings() { }

void RebootController::doTest()
{
    setResult(true);
}
