/*
 * Carries calls from test threads over to the engine, which lives in the simulator's thread.
 * Whatever touches the transport, scripts, handlers, state or output goes through
 * runInSimulator(), which blocks until the work is done, so the engine needs no locks. Connection
 * status, waits and the recording go straight to the recorder, which has its own mutex.
 */
#include "simreader.h"

#include "simreaderengine.h"
#include "simreaderthread.h"
#include "simrecorder.h"

#include <QMetaObject>
#include <QThread>

SimReader::SimReader()
    : m_recorder(new SimRecorder)
    , m_thread(new SimReaderThread(m_recorder.get()))
{
    m_engine = m_thread->startEngine();
}

SimReader::~SimReader()
{
    // The engine holds a plain pointer to the recorder, so the thread must have ended before
    // m_recorder is destroyed.
    m_thread.reset(); // stops the thread; the engine and its connections end with it
}

// Work may capture the caller's locals by reference, as the methods below do, because this returns
// only after it has run.
void SimReader::runInSimulator(const std::function<void()> &work) const
{
    if (QThread::currentThread() == m_thread.get())
        work(); // from a handler: already there, and blocking would deadlock
    else
        QMetaObject::invokeMethod(m_engine, work, Qt::BlockingQueuedConnection);
}

quint16 SimReader::listenTcp(quint16 port)
{
    quint16 result = 0;
    runInSimulator([&] { result = m_engine->transport().listenTcp(port); });
    return result;
}

bool SimReader::listenLocal(const QString &name)
{
    bool result = false;
    runInSimulator([&] { result = m_engine->transport().listenLocal(name); });
    return result;
}

bool SimReader::openSerial(const QString &devicePath)
{
    bool result = false;
    runInSimulator([&] { result = m_engine->transport().openSerial(devicePath); });
    return result;
}

QString SimReader::openPty()
{
    QString result;
    runInSimulator([&] { result = m_engine->transport().openPty(); });
    return result;
}

void SimReader::stopListening()
{
    runInSimulator([&] { m_engine->transport().stopListening(); });
}

void SimReader::dropClient()
{
    runInSimulator([&] { m_engine->transport().dropClient(); });
}

bool SimReader::isClientConnected() const
{
    return m_recorder->isClientConnected();
}

// Waits in the caller's thread, not through runInSimulator(): the simulator's thread must stay
// free to record the connection. Called from a handler it would hold up that very thread, and
// nothing new could be recorded before the timeout.
bool SimReader::waitForClients(int count, int timeoutMs)
{
    return m_recorder->waitForClients(count, timeoutMs);
}

bool SimReader::waitForNoClient(int timeoutMs)
{
    return m_recorder->waitForNoClient(timeoutMs);
}

void SimReader::scriptOnce(quint8 cmd1, quint8 cmd2, const SimResponse &response)
{
    runInSimulator(
            [&] { m_engine->responder().scripts().addOnce(SimFrame::key(cmd1, cmd2), response); });
}

void SimReader::scriptAlways(quint8 cmd1, quint8 cmd2, const SimResponse &response)
{
    runInSimulator([&] {
        m_engine->responder().scripts().setAlways(SimFrame::key(cmd1, cmd2), response);
    });
}

void SimReader::clearScript(quint8 cmd1, quint8 cmd2)
{
    runInSimulator([&] { m_engine->responder().scripts().clear(SimFrame::key(cmd1, cmd2)); });
}

void SimReader::clearScripts()
{
    runInSimulator([&] { m_engine->responder().scripts().clearAll(); });
}

void SimReader::setHandler(quint8 cmd1, quint8 cmd2, const SimCommandHandler &handler)
{
    runInSimulator([&] { m_engine->responder().registry().setHandler(cmd1, cmd2, handler); });
}

void SimReader::removeHandler(quint8 cmd1, quint8 cmd2)
{
    runInSimulator([&] { m_engine->responder().registry().removeHandler(cmd1, cmd2); });
}

// A copy taken between two requests; changing it has no effect on the reader until setState().
SimReaderState SimReader::state() const
{
    SimReaderState result;
    runInSimulator([&] { result = m_engine->state(); });
    return result;
}

// Replaces every field, so changes made by commands since an earlier state() call are lost;
// updateState() changes the live state in one step instead. Heartbeat fields set here are mere
// values and start no timer.
void SimReader::setState(const SimReaderState &state)
{
    runInSimulator([&] { m_engine->state() = state; });
}

void SimReader::updateState(const std::function<void(SimReaderState &)> &change)
{
    runInSimulator([&] { change(m_engine->state()); });
}

// Goes out without the state's replyDelayMs, which applies to answers only.
void SimReader::sendFrame(const SimFrame &frame)
{
    send(SimResponse::frame(frame));
}

void SimReader::sendRaw(const QByteArray &bytes)
{
    send(SimResponse::raw(bytes));
}

void SimReader::send(const SimResponse &response)
{
    runInSimulator([&] { m_engine->send(response); });
}

int SimReader::startPeriodic(const SimFrame &frame, int intervalMs)
{
    int id = 0;
    runInSimulator([&] { id = m_engine->startPeriodic(frame, intervalMs); });
    return id;
}

void SimReader::stopPeriodic(int id)
{
    runInSimulator([&] { m_engine->stopPeriodic(id); });
}

void SimReader::stopAllPeriodic()
{
    runInSimulator([&] { m_engine->stopAllPeriodic(); });
}

QList<QByteArray> SimReader::receivedFrames() const
{
    return m_recorder->frames();
}

int SimReader::receivedFrameCount() const
{
    return m_recorder->frameCount();
}

QByteArray SimReader::rejectedBytes() const
{
    return m_recorder->rejectedBytes();
}

bool SimReader::waitForFrames(int count, int timeoutMs) const
{
    return m_recorder->waitForFrames(count, timeoutMs);
}

bool SimReader::waitForRejectedBytes(int count, int timeoutMs) const
{
    return m_recorder->waitForRejectedBytes(count, timeoutMs);
}

// Clears at once without going through the simulator's thread, so a frame that thread is still
// handling may be recorded afterwards.
void SimReader::clearRecording()
{
    m_recorder->clear();
}

void SimReader::goSilent()
{
    runInSimulator([&] {
        m_engine->responder().setSilent(true);
        m_engine->stopAllPeriodic();
    });
}

void SimReader::resumeAnswering()
{
    runInSimulator([&] { m_engine->responder().setSilent(false); });
}
