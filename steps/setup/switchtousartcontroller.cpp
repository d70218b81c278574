#include "switchtousartcontroller.h"

SwitchToUsartController::SwitchToUsartController(uint index, uint count, QWidget *parentWidget,
                                                 QObject *parent)
    : ReaderController(QStringLiteral("SwitchToUsart"), QStringLiteral("Switch To USART"), false,
                       false, false, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SwitchToUsartController"))
{ }

SwitchToUsartController::~SwitchToUsartController() = default;

void SwitchToUsartController::loadSettings(QDir) { }

bool SwitchToUsartController::checkSettings()
{
    return ReaderController::checkSettings();
}

void SwitchToUsartController::saveSettings(QDir) { }

void SwitchToUsartController::showSettings() { }

void SwitchToUsartController::doTest()
{
    setResult(true);
}
