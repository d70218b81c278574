#ifndef WIN_QZATHIDBACKEND_H
#define WIN_QZATHIDBACKEND_H

#include "qzathidbackend.h"

#include <atomic>

// HID device through the Windows HID interface and overlapped kernel file calls. The calls are
// resolved at run time from the system libraries, so no platform header is needed to build.
class Win_QzatHidBackend : public QzatHidBackend
{
public:
    Win_QzatHidBackend();
    ~Win_QzatHidBackend() override;

    bool open(const QString &path) override;
    bool isOpen() const override;
    void close() override;

    bool capabilities(Capabilities &caps) override;
    bool serialNumber(QString &serial) override;

    Result readReport(char *buffer, qint64 length, int timeoutMs, qint64 &transferred) override;
    Result writeReport(const char *data, qint64 length, int timeoutMs) override;
    bool flushQueue() override;
    void cancelPendingRead() override;

private:
    Q_DISABLE_COPY(Win_QzatHidBackend)
    struct Overlapped;
    Result waitForTransfer(Overlapped *overlapped, int timeoutMs, bool cancellable,
                           qint64 &transferred);

    void *m_handle;
    // An overlapped read can only be cancelled by the thread that issued it: the reading
    // thread polls this flag while it waits.
    std::atomic<bool> m_cancelRequested{false};
};

#endif // WIN_QZATHIDBACKEND_H
