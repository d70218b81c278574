#ifndef SPECTRUMANALYZERCONTROLLER_H
#define SPECTRUMANALYZERCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"
#include "settingsstep.h"

#include <QByteArray>
#include <QStringList>
#include <QVector>

class GraphAcceptanceDialog;
class QTimer;
class QzatHamegSpectrumAnalyzer;
class QzatZatMoxReader;
class SpectrumAnalyzerControllerSettings;

struct SpectrumAnalyzerSettings
{
    QString specciPort; // analyzer port, "COM" and a number
    double refLevel = -30.0; // dBm
    quint8 attenuator = 10; // analyzer input attenuator, dB
    quint8 division = 10; // dB per division: 5 or 10
    double centerFrequ = 866.3; // MHz; also the reader's fixed frequency
    double span = 1.0; // MHz
    quint32 bandwidth = 9; // kHz
    double markerFrequ = 866.3; // MHz
    quint16 attenuation = 19; // reader steps
    quint8 antennaIndex = 1; // 1 to 4
    quint32 testPattern = 0; // 0 to 3; anything else sends no pattern
    quint32 testFrequency = 0; // 0 fixed at the centre frequency, 1 the reader's own list
    quint32 timeout = 2000; // ms of test pattern
};

// "Spectrum Analyzer Measurement Hameg (MOX)": has the MOX reader transmit a test pattern,
// reads the spectrum from an analyzer on a serial port of its own and lets the operator judge
// the trace.
class SpectrumAnalyzerController : public SettingsStep<ReaderController, SpectrumAnalyzerSettings,
                                                       SpectrumAnalyzerControllerSettings>,
                                   public QzatTraceModule
{
    Q_OBJECT
public:
    // The trace turned into a curve, with what the title names.
    struct Trace
    {
        QVector<double> x; // MHz
        QVector<double> y; // dBm
        double yMin = 0.0;
        double yMax = 0.0;
        double markerLevel = 0.0;
        double maximumLevel = -999999.0;
        double maximumFrequency = 0.0;
    };

    SpectrumAnalyzerController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SpectrumAnalyzerController() override;

    // Lists the settings, under a heading of their own, only once they can be sent.
    bool checkSettings() override;

    // A record from neither the graph file nor the dialog (a test's); the next check sees it.
    void setSettings(const Settings &record) { settings = record; }
    // The operator's judgement of the curve, titled with the step's name.
    GraphAcceptanceDialog *plot();

    // The analyzer's counts as frequency and level; 229 counts are the reference level.
    static Trace evaluate(const QByteArray &values, const Settings &settings);
    // Values that cannot be sent as they stand; one line ("...\n") each, empty when none.
    QStringList settingsProblems(const Settings &settings) const;

protected slots:
    void setResult(bool result) override;

private slots:
    void doTest() override;

private:
    const GraphFields<Settings> &settingsFields() const override;

    // The phases of a run. The reader's antenna, attenuation and frequency: false once the run
    // failed.
    bool setUpReader(const Settings &s);
    // How the reading of the spectrum ended.
    enum class Reading { Read, Failed, Stopped };
    // Programs the analyzer, sends the test pattern and reads the values; the failure text
    // goes with Failed.
    Reading readSpectrum(QzatHamegSpectrumAnalyzer &analyzer, const Settings &s, QByteArray &values,
                         QString &failure);
    void sendTestPattern(const Settings &s);
    // The operator's verdict on the trace.
    bool judge(const Settings &s, const Trace &t);
    void documentMeasurement(const Settings &s, const Trace &t);

    StepWindow<GraphAcceptanceDialog> plotDialog;
    QzatZatMoxReader *mox = nullptr;
    QTimer *progressTimer;
};

#endif // SPECTRUMANALYZERCONTROLLER_H
