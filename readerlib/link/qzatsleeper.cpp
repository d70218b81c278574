/*
 * Waits in a loop that alternates a 1 ms sleep with a round of event processing, so queued work
 * keeps running meanwhile. The plain wait is the stoppable one with an empty stop function.
 */
#include "qzatsleeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>

void QzatSleeper::sleepProcessingEvents(unsigned int msecs, QEventLoop::ProcessEventsFlags flags)
{
    sleepProcessingEventsUntil(msecs, nullptr, flags);
}

bool QzatSleeper::sleepProcessingEventsUntil(unsigned int msecs,
                                             const std::function<bool()> &stopped,
                                             QEventLoop::ProcessEventsFlags flags)
{
    if (stopped && stopped())
        return false;
    QElapsedTimer watch;
    watch.start();
    do {
        QThread::msleep(1);
        QCoreApplication::processEvents(flags);
        // Asked after the events, since a handler may just have changed the answer; a stop wins
        // even when the time is also up.
        if (stopped && stopped())
            return false;
    } while (quint64(watch.elapsed()) < quint64(msecs));
    return true;
}
