/*
 * Turns what the transport receives into recorded frames and scheduled answers. The parser cuts
 * the bytes into chunks; each frame is recorded, decoded and answered, anything else is recorded
 * as rejected. Answers, output on demand and periodic frames share one writer, which is given the
 * device of the current client.
 */
#include "simreaderengine.h"

#include "simrecorder.h"

#include <QTimer>

SimReaderEngine::SimReaderEngine(SimRecorder *recorder, QObject *parent)
    : QObject(parent)
    , m_recorder(recorder)
{
    connect(&m_transport, &SimTransport::clientConnected, this,
            &SimReaderEngine::onClientConnected);
    connect(&m_transport, &SimTransport::clientDisconnected, this,
            &SimReaderEngine::onClientDisconnected);
    connect(&m_transport, &SimTransport::received, this, &SimReaderEngine::onReceived);
}

SimReaderEngine::~SimReaderEngine()
{
    stopAllPeriodic();
    // m_transport is destroyed after the parser and writer, so a signal from its teardown must no
    // longer reach the slots that use them.
    m_transport.disconnect(this);
}

int SimReaderEngine::startPeriodic(const SimFrame &frame, int intervalMs)
{
    const int id = m_nextPeriodicId++;
    auto timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    const QList<QByteArray> wire{frame.encoded()};
    connect(timer, &QTimer::timeout, this, [this, wire] { m_writer.schedule(wire, 0, 0); });
    timer->start(qMax(1, intervalMs));
    m_periodic.insert(id, timer);
    return id;
}

void SimReaderEngine::stopPeriodic(int id)
{
    delete m_periodic.take(id);
}

void SimReaderEngine::stopAllPeriodic()
{
    qDeleteAll(m_periodic);
    m_periodic.clear();
}

void SimReaderEngine::send(const SimResponse &response)
{
    for (const SimOutput &output : response.outputs()) {
        if (output.kind == SimOutput::ReplyFrame)
            continue; // answers nothing without a request
        m_writer.schedule(output.wirePieces(), output.delayMs, output.pieceGapMs);
    }
}

void SimReaderEngine::onClientConnected(QIODevice *device)
{
    // Must come before the new client's bytes: half a frame left by the previous client would
    // otherwise be joined to them.
    flushIncomplete();
    m_writer.setDevice(device);
    m_recorder->recordClientConnected();
}

void SimReaderEngine::onClientDisconnected()
{
    flushIncomplete();
    m_writer.setDevice(nullptr);
    m_recorder->recordClientDisconnected();
}

void SimReaderEngine::flushIncomplete()
{
    m_recorder->recordRejected(m_parser.takeIncomplete());
}

void SimReaderEngine::onReceived(const QByteArray &bytes)
{
    for (const SimFrameParser::Chunk &chunk : m_parser.feed(bytes)) {
        if (chunk.kind != SimFrameParser::Chunk::Frame) {
            m_recorder->recordRejected(chunk.bytes);
            continue;
        }
        // Recorded before answering, so a client that has the reply finds its request in the
        // recording.
        m_recorder->recordFrame(chunk.bytes);
        SimFrame request;
        SimFrame::decode(chunk.bytes, &request);
        answer(request);
    }
}

void SimReaderEngine::answer(const SimFrame &request)
{
    const SimResponse response = m_responder.respond(request, *this);
    // m_state is read after respond(), so a handler that changes replyDelayMs delays its own
    // answer too; 100 there and 50 in the output make 150 ms.
    for (const SimOutput &output : response.outputs())
        m_writer.schedule(output.wirePieces(request), m_state.replyDelayMs + output.delayMs,
                          output.pieceGapMs);
}
