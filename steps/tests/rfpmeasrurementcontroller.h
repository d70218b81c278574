#ifndef RFPMEASRUREMENTCONTROLLER_H
#define RFPMEASRUREMENTCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Reflected Power Measurement": sweeps the reflected power and lets the operator judge the curve.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class RFPMeasrurementController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    RFPMeasrurementController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~RFPMeasrurementController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // RFPMEASRUREMENTCONTROLLER_H
