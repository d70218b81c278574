/*
 * Turns trace output into a list that tests can search and wait on. The constructor selects the
 * signal sink and connects take, which appends each line under m_lock and wakes the waiters; the
 * searches look only at the part textOf cuts out.
 */
#include "tracecollector.h"

#include <QDeadlineTimer>

#include "qzattrace.h"

TraceCollector::TraceCollector(int level, QObject *parent)
    : QObject(parent)
{
    QzatTrace::init(level, TRACE_SIGNAL);
    connect(QzatTrace::instance(), &QzatTrace::traceSignal, this, &TraceCollector::take,
            Qt::DirectConnection);
}

TraceCollector::~TraceCollector()
{
    disconnect(QzatTrace::instance(), nullptr, this, nullptr);
    QzatTrace::init(-1, TRACE_SIGNAL);
}

void TraceCollector::take(const QString &line)
{
    QMutexLocker locker(&m_lock);
    m_lines.append(line);
    m_added.wakeAll();
}

QString TraceCollector::textOf(const QString &line)
{
    // "a| - done" gives "done", the 4 skipping the separator; a line without it is returned whole.
    const int at = line.indexOf(QLatin1String("| - "));
    return at < 0 ? line : line.mid(at + 4);
}

QStringList TraceCollector::lines() const
{
    QMutexLocker locker(&m_lock);
    return m_lines;
}

int TraceCollector::count(const QString &text) const
{
    int n = 0;
    // lines() hands out a copy, so m_lock is not held while comparing.
    for (const QString &line : lines())
        n += textOf(line) == text ? 1 : 0;
    return n;
}

int TraceCollector::countContaining(const QString &piece) const
{
    int n = 0;
    for (const QString &line : lines())
        n += textOf(line).contains(piece) ? 1 : 0;
    return n;
}

bool TraceCollector::waitForContaining(const QString &piece, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_lock);
    for (;;) {
        for (const QString &line : qAsConst(m_lines)) {
            if (textOf(line).contains(piece))
                return true;
        }
        if (deadline.hasExpired())
            return false;
        // The wait releases m_lock so that take can append, and holds it again for the next scan.
        // Each scan covers the whole list, so lines traced before the call count too.
        m_added.wait(&m_lock, deadline);
    }
}

void TraceCollector::clear()
{
    QMutexLocker locker(&m_lock);
    m_lines.clear();
}
