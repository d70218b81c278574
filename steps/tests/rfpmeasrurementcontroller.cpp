#include "rfpmeasrurementcontroller.h"

RFPMeasrurementController::RFPMeasrurementController(uint index, uint count, QWidget *parentWidget,
                                                     QObject *parent)
    : ReaderController(QStringLiteral("ReflectedPower"),
                       QStringLiteral("Reflected Power Measurement"), false, false, true, index,
                       count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("RFPMeasrurementController"))
{ }

RFPMeasrurementController::~RFPMeasrurementController() = default;

void RFPMeasrurementController::loadSettings(QDir) { }

bool RFPMeasrurementController::checkSettings()
{
    return ReaderController::checkSettings();
}

void RFPMeasrurementController::saveSettings(QDir) { }

void RFPMeasrurementController::showSettings() { }

void RFPMeasrurementController::doTest()
{
    setResult(true);
}
