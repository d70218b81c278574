#ifndef RFPMEASRUREMENTCONTROLLER_H
#define RFPMEASRUREMENTCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"
#include "settingsstep.h"

#include <QStringList>

class GraphAcceptanceDialog;
class QzatZatMoxReader;
class RFPMeasrurementControllerSettings;

struct RFPMeasrurementSettings
{
    double startFrequency = 850.0; // MHz
    double stopFrequency = 890.0; // MHz, measured only when the steps land on it
    double steps = 0.25; // MHz between two points
    quint32 timeout = 1; // ms per point; the reader gets the low 16 bits
    quint16 attenuation = 19; // reader steps
    quint8 antennaIndex = 1; // 1 to 4
};

// "Reflected Power Measurement": sweeps the carrier over a frequency range, has the MOX reader
// measure the reflected power at every point, and lets the operator judge the curve.
class RFPMeasrurementController : public SettingsStep<ReaderController, RFPMeasrurementSettings,
                                                      RFPMeasrurementControllerSettings>,
                                  public QzatTraceModule
{
    Q_OBJECT
public:
    RFPMeasrurementController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~RFPMeasrurementController() override;

    // Lists the settings only once a sweep can run with them.
    bool checkSettings() override;

    // A record from neither the graph file nor the dialog (a test's); the next check sees it.
    void setSettings(const Settings &record) { settings = record; }
    // The operator's judgement of the curve, titled with the step's name.
    GraphAcceptanceDialog *plot();

    // One point: the level in dB of the three bytes the reader measured at frequency (kHz).
    // False when the reader refused; the outputs are then 0.
    bool measureReflectedPower(uint frequency, ushort timeout, double *level, double *first,
                               double *second);

    // Why a record cannot be swept as a run of whole kHz steps that ends; empty when it can.
    // One line ("...\n") per problem.
    static QStringList sweepProblems(const Settings &settings);
    // The level of one point as the reader's three bytes give it.
    static double levelOf(uchar a, uchar b, uchar g);

protected slots:
    void setResult(bool result) override;

private slots:
    void doTest() override;

private:
    const GraphFields<Settings> &settingsFields() const override;

    // What a sweep measured.
    struct Curve;
    // The phases of a run. The reader's antenna and attenuation: false once the run failed.
    bool setUpSweep(const Settings &s);
    // Every point from start to stop; false once the run failed or was stopped.
    bool sweep(const Settings &s, Curve &curve);

    StepWindow<GraphAcceptanceDialog> plotDialog;
    QzatZatMoxReader *mox = nullptr;
};

#endif // RFPMEASRUREMENTCONTROLLER_H
