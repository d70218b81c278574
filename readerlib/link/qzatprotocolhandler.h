#ifndef QZATPROTOCOLHANDLER_H
#define QZATPROTOCOLHANDLER_H

#include <QAbstractSocket>
#include <QByteArray>
#include <QLocalSocket>
#include <QMutex>
#include <QSemaphore>
#include <QSerialPort>
#include <QString>
#include <QThread>

#include <atomic>

#include "qzatmessagequeue.h"
#include "qzattracemodule.h"

class QIODevice;
class QzatFifo;

// The connection object of one reader. Its worker thread owns the device and the send queue:
// it writes what callers queue from any thread and hands every chunk it reads to the
// protocol subclass (computeData). Losing the device is announced once by deviceClosed().
//
// The worker calls virtual functions, so it may only run while the whole object exists: the
// most derived class calls startWorker() last in its constructor and stopWorker() first in
// its destructor.
class QzatProtocolHandler : public QThread, public QzatTraceModule
{
    Q_OBJECT
public:
    // Takes over an open device without parent. The worker does not run yet.
    QzatProtocolHandler(QIODevice *device, int deviceType, QObject *parent = nullptr);
    ~QzatProtocolHandler() override;

    // Any thread. True when the send queue took every byte.
    bool send(const QByteArray &data);

    QString deviceName() const;
    bool deviceRemoved() const;

signals:
    void deviceClosed();

public slots:
    // Deferred deletion that first lets a busy reply queue settle.
    virtual void deleteLater();
    // Marks the device gone, once: emits deviceClosed() and then blocks the handler's signals.
    virtual void deviceWasRemoved();
    // Ends the worker thread now, which closes and deletes the device. Not from the worker.
    void releaseDeviceImmediatly();

protected slots:
    void readFromDevice();
    void sendToDevice();

private slots:
    void tcpSocketError(QAbstractSocket::SocketError socketError);
    void localSocketError(QLocalSocket::LocalSocketError socketError);
    void serialPortError(QSerialPort::SerialPortError serialPortError);

protected:
    void run() override;

    // Worker thread: one chunk of received bytes, only while initialized and not removed.
    virtual void computeData(const QByteArray &data);
    // Called by a subclass's parser with one complete message, in the worker thread.
    virtual void computeMessage(const QByteArray &message);

    // Starts the worker thread and hands it the device; returns once it runs. Once only: a
    // worker that has ended is not started again.
    void startWorker();
    // Ends the worker and waits for it. A subclass calls it first in its destructor, so that
    // the worker is no longer inside the subclass while the subclass's members go away.
    void stopWorker();

    // Worker thread: the level-6 dump of the bytes just written. A protocol whose frames carry
    // secrets overrides it to mask them in the dump; the bytes on the wire stay as they are.
    virtual void traceSentBytes(const QByteArray &data) const;

    // Whether a line at this level (before the module's offset) would reach any sink; lets
    // the byte paths skip building hex texts nobody sees.
    bool traceWanted(int level) const;

    QIODevice *device;
    int deviceType;
    // Created and deleted by the worker; guarded by sendFifoMutex because send() runs in
    // other threads.
    QzatFifo *sendFifo = nullptr;
    QzatMessageQueue responseQueue;
    std::atomic<bool> threadReady{false};
    std::atomic<bool> initialized{false};
    // Set by a subclass's destructor before it clears initialized: bytes that still arrive
    // while the connection closes are let go without a warning.
    std::atomic<bool> closing{false};
    std::atomic<int> responseTimeoutMs{1000};

private:
    static QString nameOfDevice(QIODevice *device, int deviceType);

    mutable QMutex sendFifoMutex;
    // Released once by the worker when its set-up is done; startWorker waits on it.
    QSemaphore m_workerUp;
    QString m_deviceName;
    std::atomic<bool> m_deviceRemoved{false};
};

#endif // QZATPROTOCOLHANDLER_H
