#ifndef QZATSERIALREPLUGWATCH_H
#define QZATSERIALREPLUGWATCH_H

#include "qzatserialportentry.h"

#include <QString>

#include <functional>

// Watches the list of present serial ports for a reader that restarts: its port has to vanish
// and then come back. A port counts as the reader's when its name ends with the watched name
// (case-sensitive), so "ttyUSB0" stands for "USB0" (but "COM15" not for "COM5"). GUI thread:
// the wait processes events.
class QzatSerialReplugWatch
{
public:
    enum Outcome { Back, TimedOut, Stopped };
    // Asked between the looks at the port list (before the first 1 ms slice of the wait between
    // two looks and after every slice); true ends the wait.
    using StopPredicate = std::function<bool()>;

    // An empty provider watches the platform's list.
    explicit QzatSerialReplugWatch(QzatSerialPortListProvider ports = QzatSerialPortListProvider());

    // Looks at the list, then every pollMs while processing events, until the port has been
    // seen gone and present again (Back), more than limitMs have passed (TimedOut) or stop
    // says so (Stopped). The limit is checked before stop, and both only while not back.
    Outcome wait(const QString &portName, qint64 limitMs, int pollMs,
                 const StopPredicate &stop = StopPredicate()) const;

    static bool isPresent(const QList<QzatSerialPortEntry> &ports, const QString &portName);

private:
    QzatSerialPortListProvider portList;
};

#endif // QZATSERIALREPLUGWATCH_H
