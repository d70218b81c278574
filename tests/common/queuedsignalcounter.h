#ifndef QUEUEDSIGNALCOUNTER_H
#define QUEUEDSIGNALCOUNTER_H

#include <QObject>

// Counts a signal in the test's own thread, whatever thread emits it. A QSignalSpy on a
// signal of the connection's worker thread would be filled there while the test reads it;
// here every emission is queued to the test thread, which counts it while it waits
// (QTRY_COMPARE processes events).
class QueuedSignalCounter : public QObject
{
public:
    template<typename Sender, typename Signal>
    QueuedSignalCounter(const Sender *sender, Signal signal)
    {
        connect(
                sender, signal, this, [this] { ++m_count; }, Qt::QueuedConnection);
    }

    int count() const { return m_count; }

private:
    int m_count = 0;
};

#endif // QUEUEDSIGNALCOUNTER_H
