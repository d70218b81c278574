#ifndef SIMREADERENGINE_H
#define SIMREADERENGINE_H

#include "simframeparser.h"
#include "simreadercontext.h"
#include "simreaderstate.h"
#include "simresponder.h"
#include "simtransport.h"
#include "simwirewriter.h"

#include <QHash>
#include <QObject>

#include <QIODevice>
class QTimer;
class SimRecorder;

// The simulated reader at work, in its own thread: bytes from the transport go through the
// parser into the recorder, each valid frame to the responder, and its response to the writer.
class SimReaderEngine : public QObject, public SimReaderContext
{
    Q_OBJECT
public:
    explicit SimReaderEngine(SimRecorder *recorder, QObject *parent = nullptr);
    ~SimReaderEngine() override;

    SimTransport &transport() { return m_transport; }
    SimResponder &responder() { return m_responder; }

    SimReaderState &state() override { return m_state; }
    int startPeriodic(const SimFrame &frame, int intervalMs) override;
    void stopPeriodic(int id) override;
    void stopAllPeriodic();

    // Outputs on demand: frames under their own key and raw bytes.
    void send(const SimResponse &response);

private:
    void onClientConnected(QIODevice *device);
    void onClientDisconnected();
    void onReceived(const QByteArray &bytes);
    void answer(const SimFrame &request);
    void flushIncomplete();

    SimRecorder *m_recorder;
    SimTransport m_transport;
    SimFrameParser m_parser;
    SimWireWriter m_writer;
    SimResponder m_responder;
    SimReaderState m_state;
    QHash<int, QTimer *> m_periodic;
    int m_nextPeriodicId = 1;
};

#endif // SIMREADERENGINE_H
