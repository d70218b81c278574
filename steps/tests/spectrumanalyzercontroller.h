#ifndef SPECTRUMANALYZERCONTROLLER_H
#define SPECTRUMANALYZERCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Spectrum Analyzer Measurement Hameg (MOX)": measures the spectrum with an analyzer and lets the
// operator judge it. For now the least a step of its kind does: no settings, and a run that
// succeeds.
class SpectrumAnalyzerController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    SpectrumAnalyzerController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SpectrumAnalyzerController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // SPECTRUMANALYZERCONTROLLER_H
