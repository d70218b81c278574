#ifndef TRACECOLLECTOR_H
#define TRACECOLLECTOR_H

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QWaitCondition>

// Collects the trace lines of every thread through the signal sink. Lines are taken by a
// direct connection under the trace lock, so the collector never traces itself.
class TraceCollector : public QObject
{
    Q_OBJECT
public:
    explicit TraceCollector(int level = 20, QObject *parent = nullptr);
    ~TraceCollector() override;

    QStringList lines() const;
    // Lines whose text part (after "| - ") equals text.
    int count(const QString &text) const;
    // Lines whose text part contains the piece.
    int countContaining(const QString &piece) const;
    // Waits until a line whose text contains the piece has been traced.
    bool waitForContaining(const QString &piece, int timeoutMs = 10000);
    void clear();

    // The text part of one trace line.
    static QString textOf(const QString &line);

private:
    void take(const QString &line);

    mutable QMutex m_lock;
    QWaitCondition m_added;
    QStringList m_lines;
};

#endif // TRACECOLLECTOR_H
