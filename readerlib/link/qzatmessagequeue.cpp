/*
 * Hands byte messages between threads, in order of arrival for each id. m_mapLock guards the
 * lists, while m_waitLock and the condition put consumers to sleep; where both are held,
 * m_waitLock is taken first. Each message goes to one consumer, since take() removes it.
 */
#include "qzatmessagequeue.h"

#include "qzatsleeper.h"

#include <QElapsedTimer>
#include <QMutexLocker>

QzatMessageQueue::QzatMessageQueue(QObject *parent)
    : QObject(parent)
    , QzatTraceModule(QStringLiteral("QzatMessageQueue"))
{ }

QzatMessageQueue::~QzatMessageQueue() = default;

void QzatMessageQueue::enqueueMessage(int id, const QByteArray &message)
{
    // Held across the append, so a message cannot slip in between a consumer's check and its wait,
    // where the wake-up would be lost.
    QMutexLocker waitLocker(&m_waitLock);
    {
        QMutexLocker mapLocker(&m_mapLock);
        m_messages[id].append(message);
    }
    m_waitCondition.wakeAll();
}

bool QzatMessageQueue::take(int id, QByteArray *message)
{
    QMutexLocker mapLocker(&m_mapLock);
    auto it = m_messages.find(id);
    if (it == m_messages.end() || it->isEmpty())
        return false;
    *message = it->takeFirst();
    // Empty lists are removed because waitForMessage() takes the mere presence of the id as a
    // waiting message.
    if (it->isEmpty())
        m_messages.erase(it);
    return true;
}

QByteArray QzatMessageQueue::waitForMessage(int id, unsigned int msecs, bool *ok)
{
    bool found = false;
    QByteArray message;

    if (m_waitWithEvents) {
        // Rounded down: 55 ms gives 5 polls, and less than 10 ms gives none, only the single
        // take() below.
        const unsigned int polls = msecs / 10;
        for (unsigned int i = 0; i < polls; ++i) {
            {
                QMutexLocker mapLocker(&m_mapLock);
                if (m_messages.contains(id))
                    break;
            }
            QzatSleeper::sleepProcessingEvents(10);
        }
        found = take(id, &message);
    } else {
        QElapsedTimer watch;
        watch.start();
        quint64 elapsed = quint64(watch.elapsed());
        while (elapsed <= msecs) {
            QMutexLocker waitLocker(&m_waitLock);
            bool present;
            {
                QMutexLocker mapLocker(&m_mapLock);
                present = m_messages.contains(id);
            }
            if (!present)
                m_waitCondition.wait(&m_waitLock, QDeadlineTimer(qint64(msecs - elapsed)));
            // A wake-up may be for another id or another consumer may have been quicker; then the
            // loop waits again for the time that remains.
            if (take(id, &message)) {
                found = true;
                break;
            }
            waitLocker.unlock();
            elapsed = quint64(watch.elapsed());
        }
    }
    if (ok)
        *ok = found;
    return found ? message : QByteArray();
}

void QzatMessageQueue::clearMessages(int id)
{
    QMutexLocker mapLocker(&m_mapLock);
    m_messages.remove(id);
}

int QzatMessageQueue::count(int id)
{
    QMutexLocker mapLocker(&m_mapLock);
    return m_messages.value(id).size();
}

bool QzatMessageQueue::isBusy()
{
    // The mutex is recursive, so only a hold by another thread lasting about 1 ms counts as busy.
    if (!m_mapLock.tryLock(1))
        return true;
    m_mapLock.unlock();
    return false;
}

void QzatMessageQueue::setWaitWithEvents(bool on)
{
    m_waitWithEvents = on;
}
