#ifndef QZATTAGINTERFACE_H
#define QZATTAGINTERFACE_H

#include <QObject>

// Base of the tag classes; reports the progress of a multi-step tag operation.
class QzatTagInterface : public QObject
{
    Q_OBJECT

public:
    explicit QzatTagInterface(QObject *parent = nullptr);
    ~QzatTagInterface() override;

signals:
    void stepDone(int curStep, int maxSteps);
};

#endif // QZATTAGINTERFACE_H
