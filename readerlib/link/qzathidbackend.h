#ifndef QZATHIDBACKEND_H
#define QZATHIDBACKEND_H

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// The platform's view of one HID device, as the HID device classes use it. One object holds at
// most one open handle. readReport() runs in the report reader thread while the device's own
// thread writes, flushes and cancels; the implementations allow exactly that overlap. close()
// is called only once no read is running any more.
class QzatHidBackend
{
public:
    struct Capabilities
    {
        // Report lengths in bytes, report-id byte included, as the device describes them.
        quint16 inputReportLength = 0;
        quint16 outputReportLength = 0;
        quint16 featureReportLength = 0;
    };

    enum class Result {
        Ok,
        Failed, // this transfer failed; the device may still work
        TimedOut, // nothing moved within the timeout
        Cancelled, // cancelPendingRead() ended the wait
        DeviceGone // the device has vanished; every further transfer fails too
    };

    virtual ~QzatHidBackend();

    // Opens the path for reading and writing, not shared, existing devices only.
    virtual bool open(const QString &path) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    virtual bool capabilities(Capabilities &caps) = 0;
    virtual bool serialNumber(QString &serial) = 0;

    // Reads one input report into buffer; byte 0 is the report id (0 for a device without
    // numbered reports). timeoutMs -1 waits without limit. transferred is the number of bytes
    // stored; it may be non-zero for Ok only.
    virtual Result readReport(char *buffer, qint64 length, int timeoutMs, qint64 &transferred) = 0;
    // Writes one output report; byte 0 is the report id.
    virtual Result writeReport(const char *data, qint64 length, int timeoutMs) = 0;
    // Discards the input reports waiting in the system's queue of the device.
    virtual bool flushQueue() = 0;
    // Ends a readReport() waiting in another thread (it answers Cancelled); a read that starts
    // after the call is ended at once as well.
    virtual void cancelPendingRead() = 0;

    // The backend of the platform the program runs on.
    static std::unique_ptr<QzatHidBackend> createPlatformBackend();
};

using QzatHidBackendFactory = std::function<std::unique_ptr<QzatHidBackend>()>;

#endif // QZATHIDBACKEND_H
