/*
 * Moves bytes between a descriptor and two memory queues, driven by socket notifiers. Arriving
 * data is drained into the input queue and announced with readyRead; written data is queued, tried
 * at once, and the rest is sent when the descriptor becomes writable. Closing drops both queues,
 * and a negative descriptor marks the closed state that the other paths test.
 */
#include "simfddevice.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

SimFdDevice::SimFdDevice(int fd, QObject *parent)
    : QIODevice(parent)
    , m_fd(fd)
    , m_readNotifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    , m_writeNotifier(new QSocketNotifier(fd, QSocketNotifier::Write, this))
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    // An idle descriptor is nearly always writable, so this notifier is on only while output is
    // waiting; otherwise it would fire continuously.
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &SimFdDevice::readAvailable);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &SimFdDevice::writePending);
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

SimFdDevice::~SimFdDevice()
{
    close();
}

// The early return makes a second call harmless, as when the destructor runs after a hang-up. The
// notifiers are switched off before the descriptor they watch is closed.
void SimFdDevice::close()
{
    if (m_fd < 0)
        return;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    m_in.clear();
    m_out.clear();
    QIODevice::close();
}

qint64 SimFdDevice::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin<qint64>(maxSize, m_in.size());
    memcpy(data, m_in.constData(), size_t(count));
    m_in.remove(0, int(count));
    return count;
}

qint64 SimFdDevice::writeData(const char *data, qint64 size)
{
    if (m_fd < 0)
        return -1;
    // A line nobody reads must not grow without end: beyond this, output is lost as on a wire.
    const int maxPending = 1 << 20;
    if (m_out.size() + size > maxPending)
        return size;
    m_out.append(data, int(size));
    writePending();
    return size;
}

// Reads until the descriptor is empty, so one readyRead can cover many chunks. It comes before
// close() on a hang-up because closing discards unread input.
void SimFdDevice::readAvailable()
{
    char chunk[4096];
    bool got = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n > 0) {
            m_in.append(chunk, int(n));
            got = true;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        // End of file or a real error (EIO once no one holds the other side): stop here, or
        // the notifier would fire for ever.
        if (got)
            emit readyRead();
        close();
        emit hungUp();
        return;
    }
    if (got)
        emit readyRead();
}

// Sends from the front of the queue and removes only what was accepted, so a partial write resumes
// at the right byte. A slot on bytesWritten may close the device, hence the descriptor tests in
// the loop and after it.
void SimFdDevice::writePending()
{
    while (!m_out.isEmpty() && m_fd >= 0) {
        const ssize_t n = ::write(m_fd, m_out.constData(), size_t(m_out.size()));
        if (n > 0) {
            m_out.remove(0, int(n));
            emit bytesWritten(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        m_out.clear(); // the descriptor refuses for good
        break;
    }
    if (m_fd >= 0)
        m_writeNotifier->setEnabled(!m_out.isEmpty());
}
