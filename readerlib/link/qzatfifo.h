#ifndef QZATFIFO_H
#define QZATFIFO_H

#include <QByteArray>
#include <QIODevice>
#include <QRecursiveMutex>

// In-memory byte device that any thread may write into and the owning thread reads from.
// Every write posts its own queued readyRead, so the signal always arrives in the thread the
// FIFO belongs to.
class QzatFifo : public QIODevice
{
    Q_OBJECT
public:
    explicit QzatFifo(QObject *parent = nullptr);
    ~QzatFifo() override;

    bool open(OpenMode mode) override;
    bool reset() override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private slots:
    void _q_emitSignals();

private:
    QByteArray m_buffer;
    mutable QRecursiveMutex m_lock;
};

#endif // QZATFIFO_H
