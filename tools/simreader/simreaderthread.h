#ifndef SIMREADERTHREAD_H
#define SIMREADERTHREAD_H

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class SimReaderEngine;
class SimRecorder;

// The simulator's thread. The engine is created and destroyed inside it, so every socket and
// timer of the simulated reader belongs to this thread from birth to death.
class SimReaderThread : public QThread
{
    Q_OBJECT
public:
    explicit SimReaderThread(SimRecorder *recorder);
    ~SimReaderThread() override;

    // Starts the thread and returns its engine once it exists.
    SimReaderEngine *startEngine();

protected:
    void run() override;

private:
    SimRecorder *m_recorder;
    QMutex m_mutex;
    QWaitCondition m_engineReady;
    SimReaderEngine *m_engine = nullptr;
};

#endif // SIMREADERTHREAD_H
