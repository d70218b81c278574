#include "spectrumanalyzercontroller.h"

SpectrumAnalyzerController::SpectrumAnalyzerController(uint index, uint count,
                                                       QWidget *parentWidget, QObject *parent)
    : ReaderController(QStringLiteral("SpectrumAnalyzer"),
                       QStringLiteral("Spectrum Analyzer Measurement Hameg (MOX)"), false, false,
                       true, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SpectrumAnalyzerController"))
{ }

SpectrumAnalyzerController::~SpectrumAnalyzerController() = default;

void SpectrumAnalyzerController::loadSettings(QDir) { }

bool SpectrumAnalyzerController::checkSettings()
{
    return ReaderController::checkSettings();
}

void SpectrumAnalyzerController::saveSettings(QDir) { }

void SpectrumAnalyzerController::showSettings() { }

void SpectrumAnalyzerController::doTest()
{
    setResult(true);
}
