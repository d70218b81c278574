#ifndef QZATPROPERTYOBJECT_H
#define QZATPROPERTYOBJECT_H

#include <QObject>

// A plain object to hang dynamic properties on; no behaviour of its own.
class QzatPropertyObject : public QObject
{
    Q_OBJECT
public:
    explicit QzatPropertyObject(QObject *parent = nullptr)
        : QObject(parent)
    { }
};

#endif // QZATPROPERTYOBJECT_H
