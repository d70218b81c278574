#ifndef LINUX_QZATHIDRAWBACKEND_H
#define LINUX_QZATHIDRAWBACKEND_H

#include "qzathidbackend.h"

// HID device through the kernel's hidraw interface (/dev/hidrawN). Reports are handed over with
// their report-id byte in front, also for devices without numbered reports, whose reports the
// kernel passes without it.
class Linux_QzatHidrawBackend : public QzatHidBackend
{
public:
    Linux_QzatHidrawBackend();
    ~Linux_QzatHidrawBackend() override;

    bool open(const QString &path) override;
    bool isOpen() const override;
    void close() override;

    bool capabilities(Capabilities &caps) override;
    bool serialNumber(QString &serial) override;

    Result readReport(char *buffer, qint64 length, int timeoutMs, qint64 &transferred) override;
    Result writeReport(const char *data, qint64 length, int timeoutMs) override;
    bool flushQueue() override;
    void cancelPendingRead() override;

protected:
    // Takes over an open descriptor (made non-blocking here) whose reads and writes behave
    // like those of a hidraw node: one report per read and per write. Used by open() and by
    // stand-ins that speak the same record-keeping protocol over a socket.
    bool adopt(int fd, bool numberedReports);

private:
    Q_DISABLE_COPY(Linux_QzatHidrawBackend)
    bool readDescriptor();
    QString serialFromSysfs() const;

    int m_fd = -1;
    int m_wakeFd = -1; // eventfd that ends a waiting read
    bool m_numbered = false;
    bool m_descriptorRead = false;
    Capabilities m_caps;
};

#endif // LINUX_QZATHIDRAWBACKEND_H
