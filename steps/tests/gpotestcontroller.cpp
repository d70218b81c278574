#include "gpotestcontroller.h"

GpoTestController::GpoTestController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : ReaderController(QStringLiteral("GPOTest"), QStringLiteral("GPO Test"), false, false, true,
                       index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("GpoTestController"))
{ }

GpoTestController::~GpoTestController() = default;

void GpoTestController::loadSettings(QDir) { }

bool GpoTestController::checkSettings()
{
    return ReaderController::checkSettings();
}

void GpoTestController::saveSettings(QDir) { }

void GpoTestController::showSettings() { }

void GpoTestController::doTest()
{
    setResult(true);
}
