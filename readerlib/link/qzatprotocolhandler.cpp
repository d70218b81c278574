/*
 * Runs one device, be it serial, socket, pipe, stream or HID, in a worker thread of its own.
 * startWorker() starts the thread and moves the device into it; from then on run() owns the device
 * and closes and deletes it at the end. send() only puts bytes into a mutex-guarded fifo, which
 * sendToDevice() empties into the device, cutting them into reports for HID. Incoming bytes pass
 * through readFromDevice(), which removes the HID framing, to computeData(). The loss of the
 * device is announced once, by deviceWasRemoved().
 */
#include "qzatprotocolhandler.h"

#include <QLocalSocket>
#include <QSerialPort>
#include <QTcpSocket>

#include "qzatfifo.h"
#include "qzatglobal.h"
#include "qzathidbase.h"
#include "qzatsleeper.h"
#include "qzattrace.h"

namespace {
const int hidReportSize = 65;
const int hidPayloadSize = 63;
} // namespace

QzatProtocolHandler::QzatProtocolHandler(QIODevice *device, int deviceType, QObject *parent)
    : QThread(parent)
    , QzatTraceModule(QStringLiteral("QzatProtocolHandler"), 6)
    , device(device)
    , deviceType(deviceType)
{
    // Whatever the device holds from before belongs to nobody.
    if (device) {
        if (auto *serial = qobject_cast<QSerialPort *>(device))
            serial->clear(QSerialPort::Input);
        device->readAll();
        if (auto *socket = qobject_cast<QAbstractSocket *>(device)) {
            // Command exchanges are small request/reply pairs.
            if (socket->socketType() == QAbstractSocket::TcpSocket)
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        }
    }

    // A consumer of the response queue sleeps on its condition instead of polling with an event
    // loop.
    responseQueue.setWaitWithEvents(false);
    m_deviceRemoved = false;
    responseTimeoutMs = 1000;

    // The name is read before the device changes threads, so no other thread touches it yet.
    m_deviceName = nameOfDevice(device, deviceType);
}

void QzatProtocolHandler::startWorker()
{
    // A finished worker is not started again, because run() has deleted the device by then.
    if (isRunning() || isFinished())
        return;
    threadReady = false;
    start(QThread::InheritPriority);
    // Usable the moment the worker is: its first release ends the wait. A worker that never
    // comes up keeps the caller waiting, as there is no connection without it.
    m_workerUp.acquire();
    // Qt lets an object be moved only from the thread it lives in and only if it has no parent, so
    // startWorker() has to be called in the device's thread. Afterwards the device's events are
    // handled by the worker.
    if (device && QThread::currentThread() != this)
        device->moveToThread(this);
}

QzatProtocolHandler::~QzatProtocolHandler()
{
    stopWorker();
    m_deviceRemoved = true;
}

// Serial ports give the port name, TCP sockets "peer:port", local sockets the full server name. A
// stream or HID object that is not a QzatHidBase is asked for its "devicePath" property, which
// gives an empty string when it is not set. A null device or one whose class does not fit its type
// is "Unknown".
QString QzatProtocolHandler::nameOfDevice(QIODevice *device, int deviceType)
{
    if (!device)
        return QStringLiteral("Unknown");
    switch (deviceType) {
    case QzatGlobal::DEVICE_SERIAL:
        if (auto *serial = qobject_cast<QSerialPort *>(device))
            return serial->portName();
        break;
    case QzatGlobal::DEVICE_TCP:
        if (auto *socket = qobject_cast<QAbstractSocket *>(device))
            return socket->peerName() + QLatin1Char(':') + QString::number(socket->peerPort());
        break;
    case QzatGlobal::DEVICE_PIPE:
        if (auto *socket = qobject_cast<QLocalSocket *>(device))
            return socket->fullServerName();
        break;
    case QzatGlobal::DEVICE_STREAM:
    case QzatGlobal::DEVICE_HID:
        if (auto *hid = qobject_cast<QzatHidBase *>(device))
            return hid->devicePath();
        return device->property("devicePath").toString();
    default:
        break;
    }
    return QStringLiteral("Unknown");
}

void QzatProtocolHandler::run()
{
    {
        // send() tests and uses the pointer from other threads under this mutex, so it sees either
        // no fifo or one that is fully set up.
        QMutexLocker locker(&sendFifoMutex);
        sendFifo = new QzatFifo;
        sendFifo->open(QIODevice::ReadWrite);
        connect(sendFifo, &QIODevice::readyRead, this, &QzatProtocolHandler::sendToDevice,
                Qt::DirectConnection);
    }

    if (device) {
        // A QThread object belongs to the thread that created it, not to the one it runs. An
        // automatic connection would queue the slots there; a direct one runs them in the worker,
        // where the device emits.
        connect(device, &QIODevice::readyRead, this, &QzatProtocolHandler::readFromDevice,
                Qt::DirectConnection);
        switch (deviceType) {
        case QzatGlobal::DEVICE_SERIAL:
            // A vanished serial device (unplugged adapter, closed pty) counts as removed too.
            if (auto *serial = qobject_cast<QSerialPort *>(device))
                connect(serial, &QSerialPort::errorOccurred, this,
                        &QzatProtocolHandler::serialPortError, Qt::DirectConnection);
            break;
        case QzatGlobal::DEVICE_TCP:
            if (auto *socket = qobject_cast<QAbstractSocket *>(device)) {
                connect(socket, &QAbstractSocket::disconnected, this,
                        &QzatProtocolHandler::deviceWasRemoved, Qt::DirectConnection);
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
                connect(socket, &QAbstractSocket::errorOccurred, this,
                        &QzatProtocolHandler::tcpSocketError, Qt::DirectConnection);
#else
                // Before 5.15 the signal shared its name with the getter error(), so the overload
                // has to be picked by its argument.
                connect(socket,
                        QOverload<QAbstractSocket::SocketError>::of(&QAbstractSocket::error), this,
                        &QzatProtocolHandler::tcpSocketError, Qt::DirectConnection);
#endif
            }
            break;
        case QzatGlobal::DEVICE_PIPE:
            if (auto *socket = qobject_cast<QLocalSocket *>(device)) {
                connect(socket, &QLocalSocket::disconnected, this,
                        &QzatProtocolHandler::deviceWasRemoved, Qt::DirectConnection);
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
                connect(socket, &QLocalSocket::errorOccurred, this,
                        &QzatProtocolHandler::localSocketError, Qt::DirectConnection);
#else
                connect(socket, QOverload<QLocalSocket::LocalSocketError>::of(&QLocalSocket::error),
                        this, &QzatProtocolHandler::localSocketError, Qt::DirectConnection);
#endif
            }
            break;
        case QzatGlobal::DEVICE_STREAM:
            // A stream may be any QIODevice, and the base class has no disconnected() signal. It
            // is looked up by name, which also finds the one of QzatPipe.
            if (device->metaObject()->indexOfSignal("disconnected()") >= 0)
                connect(device, SIGNAL(disconnected()), this, SLOT(deviceWasRemoved()),
                        Qt::DirectConnection);
            break;
        default:
            break;
        }
    }

    trace(2, QStringLiteral("Worker thread initialized"));
    // Released only after all connections are made, so startWorker() does not return to its caller
    // before the worker can handle data.
    threadReady = true;
    m_workerUp.release();

    exec();

    if (device) {
        // Closing must not report the loss of a device that we let go ourselves.
        QObject::disconnect(device, nullptr, this, nullptr);
        // A device that was lost and is closed already, as serialPortError() leaves it, is not
        // closed a second time.
        if (!(m_deviceRemoved && !device->isOpen()))
            device->close();
    }
    QzatFifo *fifo = nullptr;
    {
        // The pointer is taken away under the lock, so a send() in progress finishes first and a
        // later one returns false. After that no sender can reach the fifo, and it is deleted
        // without the lock.
        QMutexLocker locker(&sendFifoMutex);
        fifo = sendFifo;
        sendFifo = nullptr;
    }
    if (fifo->isOpen())
        fifo->close();
    delete fifo;
    delete device;
    device = nullptr;
}

// quit() ends the event loop in run(), and wait() returns once run() has closed and deleted the
// device. A worker that was never started makes both calls return at once.
void QzatProtocolHandler::stopWorker()
{
    if (QThread::currentThread() == this) {
        error(QStringLiteral("The worker thread cannot wait for itself"));
        return;
    }
    quit();
    wait();
}

// Lets callers skip the hex dump of the data when nobody would see it.
bool QzatProtocolHandler::traceWanted(int level) const
{
    return QzatTrace::wants(level + levelOffset());
}

// True means that the fifo took all bytes, not that the device has them. Before the worker has
// made the fifo and after it has taken it away, the answer is false.
bool QzatProtocolHandler::send(const QByteArray &data)
{
    QMutexLocker locker(&sendFifoMutex);
    if (!sendFifo || !sendFifo->isOpen())
        return false;
    return sendFifo->write(data) == data.size();
}

QString QzatProtocolHandler::deviceName() const
{
    return m_deviceName;
}

bool QzatProtocolHandler::deviceRemoved() const
{
    return m_deviceRemoved;
}

void QzatProtocolHandler::readFromDevice()
{
    if (m_deviceRemoved || !device)
        return;

    QByteArray data;
    switch (deviceType) {
    case QzatGlobal::DEVICE_SERIAL:
    case QzatGlobal::DEVICE_TCP:
    case QzatGlobal::DEVICE_PIPE:
    case QzatGlobal::DEVICE_STREAM:
        data = device->readAll();
        break;
    case QzatGlobal::DEVICE_HID: {
        const QByteArray reports = device->readAll();
        // The input buffer may hold several reports at once: 130 bytes are two of them. With any
        // other remainder the report boundaries are unknown, so the whole read is dropped.
        if (reports.size() % hidReportSize != 0) {
            error(QStringLiteral("Received unwknown HID packet size!"));
            return;
        }
        for (int offset = 0; offset < reports.size(); offset += hidReportSize) {
            const qint8 count = static_cast<qint8>(reports.at(offset + 1));
            // The count byte is read as signed and limited to the payload: 5 takes 5 bytes, 100
            // takes 63, and 0xC8 reads as -56 and takes 63 as well. The copy thus stays inside its
            // own report.
            const int take = (count < 0 || count > hidPayloadSize) ? hidPayloadSize : count;
            data.append(reports.constData() + offset + 2, take);
        }
        break;
    }
    default:
        return;
    }

    if (data.isEmpty())
        return;
    if (traceWanted(6))
        traceBytes(6, QStringLiteral("Received"), data, QStringLiteral("0x%1 "));

    // Bytes that arrive before initialization are dropped with a warning; while closing they are
    // dropped silently, as late data is expected then.
    if (initialized)
        computeData(data);
    else if (!closing)
        warning(QStringLiteral("Read from device but class is not initialized"));
}

void QzatProtocolHandler::sendToDevice()
{
    if (!device)
        return;
    if (!device->isOpen())
        warning(QStringLiteral("Trying to write but device is not open!"));

    // Takes everything queued so far in one go, so the bytes of several send() calls may leave
    // together and a later wake-up may find the fifo empty. The lock covers only this step, not
    // the device writes below.
    QByteArray data;
    {
        QMutexLocker locker(&sendFifoMutex);
        if (sendFifo)
            data = sendFifo->readAll();
    }

    switch (deviceType) {
    case QzatGlobal::DEVICE_SERIAL:
    case QzatGlobal::DEVICE_TCP:
    case QzatGlobal::DEVICE_PIPE:
    case QzatGlobal::DEVICE_STREAM:
        if (!data.isEmpty())
            device->write(data);
        break;
    case QzatGlobal::DEVICE_HID:
        // Discard input reports still waiting in the system's queue before the request goes
        // out: flushed after it, or on a wake-up with nothing to send, a quick reply could be
        // thrown away with them.
        if (auto *hid = qobject_cast<QzatHidBase *>(device); hid && !data.isEmpty())
            hid->flush();
        // 100 bytes become two reports with counts 63 and 37. Both are 65 bytes long and padded
        // with zeros, so the count byte is what tells the receiver where the payload ends; byte 0
        // stays 0 as the report id.
        for (int offset = 0; offset < data.size(); offset += hidPayloadSize) {
            const int n = qMin(hidPayloadSize, data.size() - offset);
            QByteArray report(hidReportSize, '\0');
            report[1] = char(n);
            memcpy(report.data() + 2, data.constData() + offset, size_t(n));
            device->write(report);
        }
        break;
    default:
        break;
    }

    // Pushes the bytes out of Qt's write buffers without waiting for the event loop. HID must stay
    // out of this switch: flush() of a QzatHidBase discards waiting input instead of sending
    // output.
    switch (deviceType) {
    case QzatGlobal::DEVICE_SERIAL:
        if (auto *serial = qobject_cast<QSerialPort *>(device))
            serial->flush();
        break;
    case QzatGlobal::DEVICE_TCP:
        if (auto *socket = qobject_cast<QAbstractSocket *>(device))
            socket->flush();
        break;
    case QzatGlobal::DEVICE_PIPE:
        if (auto *socket = qobject_cast<QLocalSocket *>(device))
            socket->flush();
        break;
    default:
        break;
    }

    if (traceWanted(6))
        traceSentBytes(data);
}

void QzatProtocolHandler::traceSentBytes(const QByteArray &data) const
{
    traceBytes(6, QStringLiteral("Sent"), data, QStringLiteral("0x%1 "));
}

void QzatProtocolHandler::deviceWasRemoved()
{
    // A socket may report an error and then its disconnection; the exchange lets only the first
    // caller go on, so deviceClosed() is emitted once.
    if (m_deviceRemoved.exchange(true))
        return;
    emit deviceClosed();
    // Has to follow the emit. From here on the handler emits nothing more, and that includes the
    // finished() signal of QThread.
    blockSignals(true);
}

// Each socket error counts as loss of the device, while serialPortError() passes over all but two
// kinds.
void QzatProtocolHandler::tcpSocketError(QAbstractSocket::SocketError socketError)
{
    error(QStringLiteral("TCP: Got error: ") + QString::number(int(socketError)));
    deviceWasRemoved();
}

void QzatProtocolHandler::localSocketError(QLocalSocket::LocalSocketError socketError)
{
    error(QStringLiteral("PIPE: Got error: ") + QString::number(int(socketError)));
    deviceWasRemoved();
}

void QzatProtocolHandler::serialPortError(QSerialPort::SerialPortError serialPortError)
{
    // A pty whose other end has gone, or an unplugged adapter, reads nothing but errors, and
    // the port would report them again on every wake-up: close it and count it as removed.
    if (serialPortError != QSerialPort::ResourceError && serialPortError != QSerialPort::ReadError)
        return;
    error(QStringLiteral("SERIAL: Got error: ") + QString::number(int(serialPortError)));
    // Closed before it is marked as removed, so that run() finds both true at its end and leaves
    // the port alone.
    if (device && device->isOpen())
        device->close();
    deviceWasRemoved();
}

void QzatProtocolHandler::releaseDeviceImmediatly()
{
    // The flag follows the stop, so run() still treats the device as present and closes it. Called
    // from the worker itself, stopWorker() returns without stopping, and only the flag is set.
    stopWorker();
    m_deviceRemoved = true;
}

// Hides QObject::deleteLater(), which is not virtual, so a call through a QObject or QThread
// pointer skips the wait.
void QzatProtocolHandler::deleteLater()
{
    // Waits while another thread holds the queue's lock. Events are processed meanwhile, so other
    // slots of this thread can run before the deletion is posted.
    while (!m_deviceRemoved && responseQueue.isBusy())
        QzatSleeper::sleepProcessingEvents(100);
    blockSignals(true);
    QThread::deleteLater();
}

// Gets the payload from readFromDevice() with the HID framing already removed; this implementation
// drops it.
void QzatProtocolHandler::computeData(const QByteArray &data)
{
    Q_UNUSED(data);
}

void QzatProtocolHandler::computeMessage(const QByteArray &message)
{
    Q_UNUSED(message);
}
