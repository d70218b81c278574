#ifndef QZATMESSAGEQUEUE_H
#define QZATMESSAGEQUEUE_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRecursiveMutex>
#include <QWaitCondition>

#include "qzattracemodule.h"

// Byte messages keyed by an id, handed from one thread to another; a consumer blocks until a
// message of its id arrives or its time is up.
class QzatMessageQueue : public QObject, public QzatTraceModule
{
    Q_OBJECT
public:
    explicit QzatMessageQueue(QObject *parent = nullptr);
    ~QzatMessageQueue() override;

    void enqueueMessage(int id, const QByteArray &message);
    QByteArray waitForMessage(int id, unsigned int msecs, bool *ok);
    void clearMessages(int id);
    bool isBusy();
    void setWaitWithEvents(bool on);

    // Number of messages queued for an id.
    int count(int id);

private:
    bool take(int id, QByteArray *message);

    QMap<int, QList<QByteArray>> m_messages;
    QRecursiveMutex m_mapLock;
    QMutex m_waitLock;
    QWaitCondition m_waitCondition;
    bool m_waitWithEvents = false;
};

#endif // QZATMESSAGEQUEUE_H
