#ifndef EVENTCOUNTER_H
#define EVENTCOUNTER_H

#include <QEvent>
#include <QMap>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

// Counts, for each object it watches, the events of one type the object receives, and for
// paint events also the region each object painted.
class EventCounter : public QObject
{
public:
    explicit EventCounter(QEvent::Type type)
        : m_type(type)
    { }

    QMap<QObject *, int> count;
    QMap<QObject *, QRegion> painted;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == m_type) {
            ++count[watched];
            if (m_type == QEvent::Paint)
                painted[watched] += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }

private:
    QEvent::Type m_type;
};

#endif // EVENTCOUNTER_H
