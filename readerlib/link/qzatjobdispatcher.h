#ifndef QZATJOBDISPATCHER_H
#define QZATJOBDISPATCHER_H

#include <QObject>

// Announces, in its own thread, that a job for a receiver has been inserted somewhere.
class QzatJobDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit QzatJobDispatcher(QObject *parent = nullptr)
        : QObject(parent)
    { }

    // Callable from any thread: jobInserted(receiver) follows in the dispatcher's thread.
    void dispatch(ulong receiver)
    {
        QMetaObject::invokeMethod(this, "_q_emitSignal", Qt::QueuedConnection,
                                  Q_ARG(ulong, receiver));
    }

signals:
    void jobInserted(ulong receiver);

private slots:
    void _q_emitSignal(ulong receiver) { emit jobInserted(receiver); }
};

#endif // QZATJOBDISPATCHER_H
