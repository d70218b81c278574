/*
 * Joins two devices inside one process. A write posts a copy of the bytes to the other end, whose
 * event loop appends them to its own buffer, from which readData() takes them. The receiving
 * thread therefore has to run an event loop.
 */
#include "qzatpipe.h"

#include <cstring>

QzatPipe::QzatPipe(QObject *parent)
    : QIODevice(parent)
{ }

QzatPipe::~QzatPipe()
{
    disconnectFromRemote();
}

bool QzatPipe::connectTo(QzatPipe *remote)
{
    if (!remote || remote == this || m_remote || remote->m_remote)
        return false;
    // Both links are set before either end opens, so a slot on connected() can already write.
    m_remote = remote;
    remote->m_remote = this;
    remote->remoteConnect();
    remoteConnect();
    return true;
}

void QzatPipe::disconnectFromRemote()
{
    QPointer<QzatPipe> remote = m_remote;
    // Each call closes one end and clears only that end's link, so both are needed.
    if (remote)
        remote->remoteDisconnect();
    remoteDisconnect();
}

void QzatPipe::remoteConnect()
{
    if (isOpen())
        return;
    // Unbuffered, which leaves m_buffer as the one place where received bytes wait.
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    emit connected();
}

void QzatPipe::remoteDisconnect()
{
    if (isOpen()) {
        QIODevice::close();
        emit disconnected();
    }
    m_remote = nullptr;
}

qint64 QzatPipe::bytesAvailable() const
{
    return m_buffer.size() + QIODevice::bytesAvailable();
}

qint64 QzatPipe::readData(char *data, qint64 maxlen)
{
    const qint64 n = qMin<qint64>(maxlen, m_buffer.size());
    // 0 means that nothing is there yet, -1 that the end is closed.
    if (n <= 0)
        return isOpen() ? 0 : -1;
    std::memcpy(data, m_buffer.constData(), size_t(n));
    m_buffer.remove(0, int(n));
    return n;
}

qint64 QzatPipe::writeData(const char *data, qint64 len)
{
    QzatPipe *remote = m_remote;
    if (!remote)
        return -1;
    const QByteArray bytes(data, int(len));
    // Dropped by Qt when the remote end is deleted before the call is delivered.
    QMetaObject::invokeMethod(
            remote, [remote, bytes] { remote->deliver(bytes); }, Qt::QueuedConnection);
    return len;
}

void QzatPipe::deliver(const QByteArray &bytes)
{
    if (!isOpen())
        return; // parted meanwhile: the bytes have nowhere to go
    m_buffer.append(bytes);
    emit readyRead();
}
