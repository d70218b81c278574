/*
 * Exchanges reports with a HID device through its hidraw node, with reads that another call can
 * end. open() locks the node, adopt() makes the descriptor non-blocking and pairs it with an
 * eventfd, and readDescriptor() learns the capabilities and whether reports carry an id. That last
 * flag decides how readReport() lays out the buffer. Waiting is done in poll(), over the device
 * and, for reads, the eventfd that cancelPendingRead() writes to. Once closed, the object can be
 * opened again.
 */
#include "linux_qzathidrawbackend.h"

#include "qzathidreportdescriptor.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Errors after which the node will never work again: unplugged, or not a device at all.
bool isGoneError(int error)
{
    return error == ENODEV || error == EIO || error == EPIPE || error == ECONNRESET
            || error == EBADF || error == ENXIO || error == ESHUTDOWN;
}

// Upper bound of reports flushQueue() drains, so a device that sends without pause cannot keep
// the caller forever.
const int maxFlushReports = 4096;

} // namespace

std::unique_ptr<QzatHidBackend> QzatHidBackend::createPlatformBackend()
{
    return std::make_unique<Linux_QzatHidrawBackend>();
}

Linux_QzatHidrawBackend::Linux_QzatHidrawBackend() = default;

Linux_QzatHidrawBackend::~Linux_QzatHidrawBackend()
{
    close();
}

bool Linux_QzatHidrawBackend::open(const QString &path)
{
    if (isOpen() || path.isEmpty())
        return false;
    const QByteArray nativePath = QFile::encodeName(path);
    // Non-blocking, since the waits with a timeout are done by poll(). Close-on-exec keeps a
    // started program from inheriting the descriptor and, with it, the lock.
    const int fd = ::open(nativePath.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Not shared: a second opening, by this process or another, is refused while the first
    // holds the device (advisory, as far as hidraw allows).
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        ::close(fd);
        return false;
    }
    // When this fails, adopt() has closed the descriptor itself. False is provisional:
    // readDescriptor() sets the flag from the device's own report descriptor.
    if (!adopt(fd, false))
        return false;
    // A failure here does not fail the opening; capabilities() then returns false.
    m_descriptorRead = readDescriptor();
    return true;
}

// On success the object owns fd. It is also closed when a system call here fails, but stays the
// caller's when the object is open already.
bool Linux_QzatHidrawBackend::adopt(int fd, bool numberedReports)
{
    if (isOpen() || fd < 0)
        return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(fd);
        return false;
    }
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        ::close(fd);
        return false;
    }
    // Set last, as isOpen() goes by it: a half-made object never counts as open.
    m_fd = fd;
    m_numbered = numberedReports;
    return true;
}

bool Linux_QzatHidrawBackend::readDescriptor()
{
    int size = 0;
    if (::ioctl(m_fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE)
        return false;
    hidraw_report_descriptor descriptor{};
    descriptor.size = quint32(size);
    if (::ioctl(m_fd, HIDIOCGRDESC, &descriptor) < 0)
        return false;
    QzatHidReportDescriptor parsed;
    if (!parsed.parse(QByteArray(reinterpret_cast<const char *>(descriptor.value), size)))
        return false;
    m_caps = parsed.capabilities();
    m_numbered = parsed.usesNumberedReports();
    return true;
}

bool Linux_QzatHidrawBackend::isOpen() const
{
    return m_fd >= 0;
}

void Linux_QzatHidrawBackend::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_fd = -1;
    m_wakeFd = -1;
    m_descriptorRead = false;
    m_caps = Capabilities();
}

bool Linux_QzatHidrawBackend::capabilities(Capabilities &caps)
{
    if (!isOpen() || !m_descriptorRead)
        return false;
    caps = m_caps;
    return true;
}

bool Linux_QzatHidrawBackend::serialNumber(QString &serial)
{
    if (!isOpen())
        return false;
    char buffer[256] = {};
    // One byte less than the buffer, so a zero always ends the text.
    const int n = ::ioctl(m_fd, HIDIOCGRAWUNIQ(sizeof(buffer) - 1), buffer);
    QString value
            = n > 0 ? QString::fromUtf8(buffer, int(qstrnlen(buffer, sizeof(buffer)))) : QString();
    if (value.isEmpty())
        value = serialFromSysfs(); // kernels before the ioctl existed
    if (value.isEmpty())
        return false;
    serial = value;
    return true;
}

QString Linux_QzatHidrawBackend::serialFromSysfs() const
{
    struct stat info
    { };
    // An adopted socket is no character device and has no device numbers to look up.
    if (::fstat(m_fd, &info) < 0 || !S_ISCHR(info.st_mode))
        return QString();
    QFile uevent(QStringLiteral("/sys/dev/char/%1:%2/device/uevent")
                         .arg(major(info.st_rdev))
                         .arg(minor(info.st_rdev)));
    if (!uevent.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = uevent.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // The prefix has nine characters: HID_UNIQ=AB12 gives AB12.
        if (line.startsWith("HID_UNIQ="))
            return QString::fromUtf8(line.mid(9)).trimmed();
    }
    return QString();
}

QzatHidBackend::Result Linux_QzatHidrawBackend::readReport(char *buffer, qint64 length,
                                                           int timeoutMs, qint64 &transferred)
{
    transferred = 0;
    if (!isOpen())
        return Result::DeviceGone;
    // Without numbered reports one byte goes to the id put in front, so at least two are needed.
    if (length <= 0 || (!m_numbered && length < 2))
        return Result::Failed;

    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeoutMs < 0 ? -1 : timeoutMs);
    if (ready < 0)
        return errno == EINTR ? Result::Failed : Result::DeviceGone;
    // Looked at first, so a cancel wins over a report that is ready too, which stays queued.
    // Reading resets the counter, so several cancels sent by then end one read; one sent before
    // the read began ends it as well.
    if (fds[1].revents & POLLIN) {
        quint64 count = 0;
        while (::read(m_wakeFd, &count, sizeof(count)) > 0) { }
        return Result::Cancelled;
    }
    if (ready == 0)
        return Result::TimedOut;
    if (fds[0].revents & POLLNVAL)
        return Result::DeviceGone;
    // Data goes before a hang-up: with both flagged, the waiting report is still read.
    if (!(fds[0].revents & POLLIN))
        return (fds[0].revents & (POLLERR | POLLHUP)) ? Result::DeviceGone : Result::Failed;

    // The kernel leaves the id byte out for devices without numbered reports.
    char *target = m_numbered ? buffer : buffer + 1;
    // Example without numbered reports: a length of 65 leaves room for 64 bytes from buffer + 1
    // on; after a full read buffer[0] is 0 and transferred is 65.
    const qint64 room = m_numbered ? length : length - 1;
    const ssize_t n = ::read(m_fd, target, size_t(room));
    if (n < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
            return Result::Failed; // another reader (a flush) took the report first
        return isGoneError(error) ? Result::DeviceGone : Result::Failed;
    }
    if (n == 0)
        return Result::DeviceGone; // end of file: the other side has gone
    if (!m_numbered)
        buffer[0] = 0;
    transferred = m_numbered ? n : n + 1;
    return Result::Ok;
}

QzatHidBackend::Result Linux_QzatHidrawBackend::writeReport(const char *data, qint64 length,
                                                            int timeoutMs)
{
    if (!isOpen())
        return Result::DeviceGone;
    if (length <= 0)
        return Result::Failed;
    for (;;) {
        const ssize_t n = ::write(m_fd, data, size_t(length));
        if (n == length)
            return Result::Ok;
        // One write is one report, so the rest of a short one cannot be sent on its own.
        if (n >= 0)
            return Result::Failed;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return isGoneError(error) ? Result::DeviceGone : Result::Failed;
        pollfd fd = {m_fd, POLLOUT, 0};
        // The timeout counts for each wait, not for the whole call.
        const int ready = ::poll(&fd, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (ready == 0)
            return Result::TimedOut;
        // An interrupted wait leaves revents at 0, so the loop goes on to the next write.
        if (ready < 0 && errno != EINTR)
            return Result::Failed;
        if (fd.revents & (POLLERR | POLLHUP | POLLNVAL))
            return Result::DeviceGone;
    }
}

bool Linux_QzatHidrawBackend::flushQueue()
{
    if (!isOpen())
        return false;
    char scratch[4096];
    for (int i = 0; i < maxFlushReports; ++i) {
        const ssize_t n = ::read(m_fd, scratch, sizeof(scratch));
        if (n > 0)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

void Linux_QzatHidrawBackend::cancelPendingRead()
{
    if (m_wakeFd < 0)
        return;
    const quint64 one = 1;
    ssize_t written;
    do {
        // Adds to the eventfd's counter, which makes it readable and ends the poll() in
        // readReport().
        written = ::write(m_wakeFd, &one, sizeof(one));
    } while (written < 0 && errno == EINTR);
}
