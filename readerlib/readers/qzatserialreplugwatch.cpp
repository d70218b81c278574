/*
 * Waits for a serial port to leave the list of present ports and then return, processing events
 * between the looks. Every look asks the provider again, and what was seen before survives only in
 * the local flag gone.
 */
#include "qzatserialreplugwatch.h"

#include "qzatsleeper.h"

#include <QElapsedTimer>

QzatSerialReplugWatch::QzatSerialReplugWatch(QzatSerialPortListProvider ports)
    : portList(ports ? std::move(ports)
                     : QzatSerialPortListProvider(&QzatSerialPortEntry::availablePorts))
{ }

bool QzatSerialReplugWatch::isPresent(const QList<QzatSerialPortEntry> &ports,
                                      const QString &portName)
{
    for (const QzatSerialPortEntry &entry : ports) {
        if (entry.portName().endsWith(portName, Qt::CaseSensitive))
            return true;
    }
    return false;
}

QzatSerialReplugWatch::Outcome QzatSerialReplugWatch::wait(const QString &portName, qint64 limitMs,
                                                           int pollMs,
                                                           const StopPredicate &stop) const
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    // A port that is present from the start is no success yet: present, absent, present gives Back
    // at the third look. Back is tested before the limit, so a port found again after limitMs
    // still counts.
    bool gone = false;
    forever {
        const bool present = isPresent(portList(), portName);
        if (gone && present)
            return Back;
        if (!present)
            gone = true;
        if (stopwatch.elapsed() > limitMs)
            return TimedOut;
        // Asked first and after every 1 ms slice, so that whatever the events do to the caller
        // is noticed at once.
        if (!QzatSleeper::sleepProcessingEventsUntil(uint(qMax(0, pollMs)), stop))
            return Stopped;
    }
}
