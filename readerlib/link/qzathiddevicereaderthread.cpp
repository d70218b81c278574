#include "qzathiddevicereaderthread.h"

#include "qzatfifo.h"
#include "qzathiddevice.h"

#include <QByteArray>

Win_QzatHidDeviceReaderThread::Win_QzatHidDeviceReaderThread(Win_QzatHidDevice *device)
    : QThread(device)
    , m_device(device)
{ }

Win_QzatHidDeviceReaderThread::~Win_QzatHidDeviceReaderThread()
{
    stopReading();
}

void Win_QzatHidDeviceReaderThread::startReading()
{
    m_running = true;
    start(QThread::HighestPriority);
}

void Win_QzatHidDeviceReaderThread::stopReading()
{
    m_running = false;
    if (QzatHidBackend *backend = m_device->m_backend.get())
        backend->cancelPendingRead();
    wait();
}

void Win_QzatHidDeviceReaderThread::run()
{
    QzatHidBackend *backend = m_device->m_backend.get();
    const quint16 length = m_device->m_inputReportLength;
    // A device without input reports has nothing to wait for; a zero-length read would spin.
    if (!backend || length == 0)
        return;
    QByteArray report(length, '\0');
    while (m_running) {
        if (!m_device->m_opened || !backend->isOpen())
            break;
        m_device->m_readTimeout = -1;
        report.fill('\0');
        qint64 transferred = 0;
        const QzatHidBackend::Result result
                = backend->readReport(report.data(), length, m_device->m_readTimeout, transferred);
        if (result == QzatHidBackend::Result::DeviceGone) {
            // Every further read would fail at once: end here instead of spinning and let the
            // device's thread learn of it.
            QMetaObject::invokeMethod(m_device, "_q_deviceGone", Qt::QueuedConnection);
            break;
        }
        if (result != QzatHidBackend::Result::Ok || transferred <= 0)
            continue;
        m_device->m_inputBuffer->write(report.constData(), qMin<qint64>(transferred, length));
        QMetaObject::invokeMethod(m_device, "_q_emitSignals", Qt::QueuedConnection);
    }
}
