#include "readtestcontroller.h"

ReadTestController::ReadTestController(uint index, uint count, QWidget *parentWidget,
                                       QObject *parent)
    : ReaderController(QStringLiteral("ReadTest"), QStringLiteral("Test Reading"), false, false,
                       true, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("ReadTestController"))
{ }

ReadTestController::~ReadTestController() = default;

void ReadTestController::loadSettings(QDir) { }

bool ReadTestController::checkSettings()
{
    return ReaderController::checkSettings();
}

void ReadTestController::saveSettings(QDir) { }

void ReadTestController::showSettings() { }

void ReadTestController::doTest()
{
    setResult(true);
}
