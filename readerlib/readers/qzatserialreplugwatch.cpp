#include "qzatserialreplugwatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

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
    bool gone = false;
    forever {
        const bool present = isPresent(portList(), portName);
        if (gone && present)
            return Back;
        if (!present)
            gone = true;
        if (stopwatch.elapsed() > limitMs)
            return TimedOut;
        if (stop && stop())
            return Stopped;
        // 1 ms slices, so that whatever the events do to the caller is noticed at once.
        QElapsedTimer poll;
        poll.start();
        do {
            QThread::msleep(1);
            QCoreApplication::processEvents();
            if (stop && stop())
                return Stopped;
        } while (poll.elapsed() < pollMs);
    }
}
