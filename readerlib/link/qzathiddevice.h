#ifndef QZATHIDDEVICE_H
#define QZATHIDDEVICE_H

#include "qzathidbackend.h"
#include "qzathidbase.h"
#include "qzattracemodule.h"

#include <memory>

class Win_QzatHidDeviceReaderThread;

// The HID device: opens the device by its system path, keeps a report reader thread filling the
// input buffer and writes every write as one output report. The platform calls go through a
// QzatHidBackend (hidraw on Linux, the HID and kernel services on Windows), so this logic is
// the same on every platform.
class Win_QzatHidDevice : public QzatHidBase, public QzatTraceModule
{
    Q_OBJECT
public:
    explicit Win_QzatHidDevice(const QString &devicePath, QObject *parent = nullptr);
    // backendFactory makes the platform object for each handle the device opens.
    Win_QzatHidDevice(const QString &devicePath, QzatHidBackendFactory backendFactory,
                      QObject *parent = nullptr);
    ~Win_QzatHidDevice() override;

    QString serialNumber() override;
    void timeouts(int &readTimeout, int &writeTimeout) override;
    void setTimeouts(int readTimeout, int writeTimeout) override;
    bool openPath(const QString &devicePath, OpenMode mode) override;
    bool isDeviceOpen() override;
    bool flush() override;
    // Report lengths 0, no handle, read timeout 500 ms, write timeout 3000 ms.
    bool reset() override;

    bool isSequential() const override;
    bool open(OpenMode mode) override;
    void close() override;
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;

    quint16 inputReportLength() const { return m_inputReportLength; }
    quint16 outputReportLength() const { return m_outputReportLength; }
    quint16 featureReportLength() const { return m_featureReportLength; }

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

    // A backend with a handle open on path for reading and writing, or null.
    std::unique_ptr<QzatHidBackend> openHandle(const QString &path);

private slots:
    void _q_emitSignals();
    void _q_deviceGone();

private:
    friend class Win_QzatHidDeviceReaderThread;
    // Stops the reader thread, and only then releases the handle it reads from.
    void releaseHandle();

    std::atomic<quint16> m_inputReportLength{0};
    std::atomic<quint16> m_outputReportLength{0};
    std::atomic<quint16> m_featureReportLength{0};
    std::unique_ptr<QzatHidBackend> m_backend; // the open handle; null when closed
    Win_QzatHidDeviceReaderThread *m_readerThread = nullptr; // owned while open
    QzatHidBackendFactory m_backendFactory;
};

// The HID device as the library's users create it; closes itself on destruction.
class QzatHidDevice : public Win_QzatHidDevice
{
    Q_OBJECT
public:
    explicit QzatHidDevice(const QString &devicePath, QObject *parent = nullptr);
    QzatHidDevice(const QString &devicePath, QzatHidBackendFactory backendFactory,
                  QObject *parent = nullptr);
    ~QzatHidDevice() override;
};

#endif // QZATHIDDEVICE_H
