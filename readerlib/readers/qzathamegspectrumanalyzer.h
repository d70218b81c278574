#ifndef QZATHAMEGSPECTRUMANALYZER_H
#define QZATHAMEGSPECTRUMANALYZER_H

#include "qzattracemodule.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QIODevice;

// Driver of the serial spectrum analyzer. Every setting sends one ASCII command line and
// waits for the instrument's "RD\r"; getValues fetches the 2048-byte trace dump. All calls
// block the calling thread without processing events; the port must be used only from it.
class QzatHamegSpectrumAnalyzer : public QObject, public QzatTraceModule
{
    Q_OBJECT
public:
    // Result codes, numbered like the reader result code.
    enum Result { RESULT_OK = 0, RESULT_NOK = 1, RESULT_NO_RESPONSE = 3 };

    enum : int {
        ValueCount = 2001,
        DumpSize = 2048,
        SettingTimeoutMs = 4000,
        DumpTimeoutMs = 5000
    };

    // Takes over the open port: it is closed and deleted with the driver, never re-parented.
    explicit QzatHamegSpectrumAnalyzer(QIODevice *port, QObject *parent = nullptr);
    ~QzatHamegSpectrumAnalyzer() override;

    int setRemoteControl(const quint8 &remote);
    int setUnit(const quint8 &unit);
    int setRefLevelAutoOn(const quint8 &on);
    int setAttenuator(const quint8 &attenuator);
    int setDivision(const quint8 &division);
    int setRefLevel(const double &refLevel);
    int setCenterFreq(const double &centerFreq);
    int setSpanFreq(const double &spanFreq);
    int setBandwidth(const quint32 &bandwidth);
    int setBandwidthAutoOn(const quint8 &on);
    int setVideoFilterOn(const quint8 &on);
    int setMarkerFreq(const double &markerFreq);
    int setDeltaFreq(const double &deltaFreq);
    int setMarkerOn(const bool &marker, const bool &delta);
    int setViewMode(const quint8 &viewMode);
    int setExtTriggerOn(const quint8 &on);
    int setTestSigGenOn(const quint8 &on);
    int setTestSigLevel(const double &level);
    int setSingleShotOn(const quint8 &on);

    // On RESULT_OK values holds the ValueCount trace bytes; otherwise it is left as it was.
    int getValues(QByteArray &values);

private:
    int setInteger(const QString &traceText, const QString &commandTemplate, quint32 value);
    int setFixed(const QString &traceText, const QString &commandTemplate, double value,
                 int decimals, int width);

    void send(QByteArray command);
    int sendCommand(QString command);
    bool waitForReply(quint16 minBytes, quint16 maxWaitMs, QByteArray &reply);
    void dropStaleInput();
    void waitOneSlice();

    QIODevice *port;
};

#endif // QZATHAMEGSPECTRUMANALYZER_H
