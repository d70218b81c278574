/*
 * Runs the engine on the stack of run() and hands its address to the starting thread under a
 * mutex.
 */
#include "simreaderthread.h"

#include "simreaderengine.h"

SimReaderThread::SimReaderThread(SimRecorder *recorder)
    : m_recorder(recorder)
{
    setObjectName(QStringLiteral("SimReader"));
}

SimReaderThread::~SimReaderThread()
{
    quit();
    wait();
}

SimReaderEngine *SimReaderThread::startEngine()
{
    QMutexLocker lock(&m_mutex);
    start();
    // Loops because a wait may end without a wake-up; waiting releases the mutex so that run() can
    // store the engine.
    while (!m_engine)
        m_engineReady.wait(&m_mutex);
    return m_engine;
}

void SimReaderThread::run()
{
    SimReaderEngine engine(m_recorder);
    {
        QMutexLocker lock(&m_mutex);
        m_engine = &engine;
        m_engineReady.wakeAll();
    }
    exec();
    QMutexLocker lock(&m_mutex);
    m_engine = nullptr;
}
