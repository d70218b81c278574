/*
 * Bytes take two separate ways through this device: fed input goes into the inherited buffer, from
 * which readData hands it out, while writes are copied into a list. Each write also stores the
 * flush count of that moment, so both lists grow together and share their indexes. The lock covers
 * this recording, not the input side or the open flag.
 */
#include "memoryhiddevice.h"

#include <QMetaObject>

#include "qzatfifo.h"

MemoryHidDevice::MemoryHidDevice(const QString &path, QObject *parent)
    : QzatHidBase(path, parent)
{
    reset();
}

MemoryHidDevice::~MemoryHidDevice()
{
    close();
}

void MemoryHidDevice::feedReports(const QByteArray &reports)
{
    m_inputBuffer->write(reports);
    // The bytes are buffered before the signal is posted, so a slot on readyRead finds them. The
    // call goes by name, so _q_emitSignals must stay a slot.
    QMetaObject::invokeMethod(this, "_q_emitSignals", Qt::QueuedConnection);
}

QList<QByteArray> MemoryHidDevice::writtenReports() const
{
    QMutexLocker locker(&m_lock);
    return m_written;
}

QList<int> MemoryHidDevice::flushesAtWrites() const
{
    QMutexLocker locker(&m_lock);
    return m_flushesAtWrites;
}

int MemoryHidDevice::flushCount() const
{
    QMutexLocker locker(&m_lock);
    return m_flushes;
}

void MemoryHidDevice::timeouts(int &readTimeout, int &writeTimeout)
{
    readTimeout = m_readTimeout;
    writeTimeout = m_writeTimeout;
}

void MemoryHidDevice::setTimeouts(int readTimeout, int writeTimeout)
{
    m_readTimeout = readTimeout;
    m_writeTimeout = writeTimeout;
}

bool MemoryHidDevice::openPath(const QString &devicePath, OpenMode mode)
{
    setDevicePath(devicePath);
    return open(mode);
}

bool MemoryHidDevice::flush()
{
    QMutexLocker locker(&m_lock);
    ++m_flushes;
    return true;
}

bool MemoryHidDevice::open(OpenMode mode)
{
    if (m_opened)
        return false;
    m_opened = true;
    return QIODevice::open(mode);
}

void MemoryHidDevice::close()
{
    QIODevice::close();
    if (m_opened)
        reset();
}

qint64 MemoryHidDevice::bytesAvailable() const
{
    // In buffered mode QIODevice may hold bytes already taken from m_inputBuffer, so both amounts
    // count.
    return m_inputBuffer->bytesAvailable() + QIODevice::bytesAvailable();
}

qint64 MemoryHidDevice::readData(char *data, qint64 maxlen)
{
    if (!m_opened)
        return -1;
    return m_inputBuffer->read(data, maxlen);
}

qint64 MemoryHidDevice::writeData(const char *data, qint64 len)
{
    if (!m_opened)
        return 0;
    QMutexLocker locker(&m_lock);
    m_written.append(QByteArray(data, int(len)));
    // Write, flush, flush, write records 0 and 2.
    m_flushesAtWrites.append(m_flushes);
    return len;
}

void MemoryHidDevice::_q_emitSignals()
{
    emit readyRead();
}
