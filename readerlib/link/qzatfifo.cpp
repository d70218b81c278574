#include "qzatfifo.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <cstring>

QzatFifo::QzatFifo(QObject *parent)
    : QIODevice(parent)
{ }

QzatFifo::~QzatFifo() = default;

bool QzatFifo::open(OpenMode mode)
{
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

bool QzatFifo::reset()
{
    QMutexLocker locker(&m_lock);
    m_buffer.clear();
    return true;
}

qint64 QzatFifo::bytesAvailable() const
{
    QMutexLocker locker(&m_lock);
    return m_buffer.size();
}

qint64 QzatFifo::readData(char *data, qint64 maxlen)
{
    QMutexLocker locker(&m_lock);
    const qint64 n = qMin<qint64>(maxlen, m_buffer.size());
    if (n <= 0)
        return 0;
    std::memcpy(data, m_buffer.constData(), size_t(n));
    m_buffer.remove(0, int(n));
    return n;
}

qint64 QzatFifo::writeData(const char *data, qint64 len)
{
    {
        QMutexLocker locker(&m_lock);
        m_buffer.append(data, int(len));
    }
    // One queued readyRead per write, delivered in the FIFO's own thread. Called by its
    // member, not its name: a name is looked up in the meta-object on every write.
    QMetaObject::invokeMethod(this, &QzatFifo::_q_emitSignals, Qt::QueuedConnection);
    return len;
}

void QzatFifo::_q_emitSignals()
{
    emit readyRead();
}
