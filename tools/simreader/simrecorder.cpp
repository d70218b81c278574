/*
 * Stores what the simulator's thread reports and lets other threads read or await it. One mutex
 * guards all fields; each change that could fulfil a wait wakes all waiters, which then test their
 * own condition again. Readers get copies, so a returned list does not change as more arrives.
 */
#include "simrecorder.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

void SimRecorder::recordFrame(const QByteArray &wire)
{
    // A frame that filled a whole read shares that read's buffer, whose capacity is that of
    // the read (kilobytes); a copy of its own keeps only the frame's bytes.
    const QByteArray frame(wire.constData(), wire.size());
    QMutexLocker lock(&m_mutex);
    m_frames.append(frame);
    m_changed.wakeAll();
}

void SimRecorder::recordRejected(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    m_rejected.append(bytes);
    m_changed.wakeAll();
}

void SimRecorder::recordClientConnected()
{
    QMutexLocker lock(&m_mutex);
    m_clientConnected = true;
    ++m_clientsSeen;
    m_changed.wakeAll();
}

void SimRecorder::recordClientDisconnected()
{
    QMutexLocker lock(&m_mutex);
    m_clientConnected = false;
    m_changed.wakeAll();
}

QList<QByteArray> SimRecorder::frames() const
{
    QMutexLocker lock(&m_mutex);
    return m_frames;
}

int SimRecorder::frameCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_frames.size();
}

QByteArray SimRecorder::rejectedBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_rejected;
}

bool SimRecorder::isClientConnected() const
{
    QMutexLocker lock(&m_mutex);
    return m_clientConnected;
}

int SimRecorder::clientsSeen() const
{
    QMutexLocker lock(&m_mutex);
    return m_clientsSeen;
}

// Runs done() with the mutex held, so predicates read the fields directly and must not call the
// locking getters, which would deadlock. The deadline is fixed at the start, so wake-ups for other
// changes do not extend it.
template<typename Predicate>
bool SimRecorder::waitUntil(Predicate done, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    while (!done()) {
        if (!m_changed.wait(&m_mutex, deadline))
            return done();
    }
    return true;
}

bool SimRecorder::waitForFrames(int count, int timeoutMs) const
{
    return waitUntil([&] { return m_frames.size() >= count; }, timeoutMs);
}

bool SimRecorder::waitForRejectedBytes(int count, int timeoutMs) const
{
    return waitUntil([&] { return m_rejected.size() >= count; }, timeoutMs);
}

// A client that has come and gone counts, but one must be connected at the end: after two short
// visits, count 2 waits for a third.
bool SimRecorder::waitForClients(int count, int timeoutMs) const
{
    return waitUntil([&] { return m_clientsSeen >= count && m_clientConnected; }, timeoutMs);
}

bool SimRecorder::waitForNoClient(int timeoutMs) const
{
    return waitUntil([&] { return !m_clientConnected; }, timeoutMs);
}

void SimRecorder::clear()
{
    // No wake-up is needed, as emptying the lists cannot fulfil a wait. Later waits count from
    // zero again.
    QMutexLocker lock(&m_mutex);
    m_frames.clear();
    m_rejected.clear();
}
