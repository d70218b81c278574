#include "qzatsleeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>

void QzatSleeper::sleepProcessingEvents(unsigned int msecs, QEventLoop::ProcessEventsFlags flags)
{
    QElapsedTimer watch;
    watch.start();
    do {
        QThread::msleep(1);
        QCoreApplication::processEvents(flags);
    } while (quint64(watch.elapsed()) < quint64(msecs));
}
