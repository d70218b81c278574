#ifndef SIMANALYZERTHREAD_H
#define SIMANALYZERTHREAD_H

#include <QSemaphore>
#include <QString>
#include <QThread>

class SimAnalyzer;

// Runs a simulated analyzer on a serial port (a pseudo-terminal end) in a thread of its own,
// so that a caller blocked in the analyzer driver still gets its replies.
class SimAnalyzerThread : public QThread
{
    Q_OBJECT
public:
    explicit SimAnalyzerThread(const QString &portName, QObject *parent = nullptr);
    ~SimAnalyzerThread() override;

    // Starts the thread and waits until the port is open; false when it did not open.
    bool startAndWait(int timeoutMs = 10000);
    void stop();

    // Valid between a successful startAndWait and stop; thread-safe parts only.
    SimAnalyzer *analyzer() const { return m_analyzer; }
    QString errorString() const { return m_error; }

protected:
    void run() override;

private:
    QString m_portName;
    QString m_error;
    SimAnalyzer *m_analyzer = nullptr;
    bool m_opened = false;
    QSemaphore m_started;
};

#endif // SIMANALYZERTHREAD_H
