#ifndef QZATSLEEPER_H
#define QZATSLEEPER_H

#include <QEventLoop>
#include <QThread>

#include <functional>

// Class-wide waits; no object of it is created.
class QzatSleeper : public QThread
{
    Q_OBJECT
public:
    static void msleep(unsigned long msecs) { QThread::msleep(msecs); }
    // Waits at least msecs in 1 ms slices while the calling thread's events are processed,
    // so the caller must expect re-entry. At least one slice is taken.
    static void sleepProcessingEvents(unsigned int msecs,
                                      QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    // The same, ending early once stopped(), asked first and after every slice, is true: false
    // then (at once, without a slice, when it is true from the start). The one stop-aware wait
    // of the program: the run's pauses, the steps' waits and the replug watch all wait here.
    static bool sleepProcessingEventsUntil(unsigned int msecs, const std::function<bool()> &stopped,
                                           QEventLoop::ProcessEventsFlags flags
                                           = QEventLoop::AllEvents);

private:
    QzatSleeper() = default;
};

#endif // QZATSLEEPER_H
