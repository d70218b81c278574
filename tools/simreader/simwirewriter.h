#ifndef SIMWIREWRITER_H
#define SIMWIREWRITER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTimer>

#include <QIODevice>

// Writes outputs to the current client: each after its delay, each in its pieces with the
// pauses between them. An output that is being written in pieces holds the line, so two
// outputs never interleave; delays do not hold it. Outputs still waiting belong to the
// connection they were scheduled on and are dropped when it changes.
class SimWireWriter : public QObject
{
    Q_OBJECT
public:
    explicit SimWireWriter(QObject *parent = nullptr);

    void setDevice(QIODevice *device);
    void schedule(const QList<QByteArray> &pieces, int delayMs, int gapMs);

private:
    struct Job
    {
        QList<QByteArray> pieces;
        int gapMs;
    };

    void enqueue(const Job &job);
    void pump();
    void writePiece(const QByteArray &piece);

    QPointer<QIODevice> m_device;
    quint64 m_generation = 0;
    QQueue<Job> m_jobs;
    QTimer m_gapTimer;
};

#endif // SIMWIREWRITER_H
