#include "serialpacer.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

const qint64 nsPerSecond = 1000000000;
// Beyond this many bytes waiting for the wire the pacer stops reading, so that the sender's
// pseudo-terminal fills up and its writes block, as a UART's would.
const int maxBacklog = 64 * 1024;

qint64 monotonicNs()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * nsPerSecond + now.tv_nsec;
}

// A pseudo-terminal in raw mode: its master for the pacer, its slave held open as well and
// its path for the side that uses it.
bool openRawPty(int *master, int *slave, QString *path)
{
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m < 0)
        return false;
    const char *name = ::grantpt(m) == 0 && ::unlockpt(m) == 0 ? ::ptsname(m) : nullptr;
    const int s = name ? ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK) : -1;
    if (s < 0) {
        ::close(m);
        return false;
    }
    termios settings;
    if (::tcgetattr(s, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(s, TCSANOW, &settings);
    }
    *master = m;
    *slave = s;
    *path = QString::fromLocal8Bit(name);
    return true;
}

bool makeLink(const QString &target, const QString &link, QString *error)
{
    if (QFileInfo(link).isSymLink())
        QFile::remove(link);
    if (QFile::link(target, link))
        return true;
    *error = QStringLiteral("cannot make the link %1").arg(link);
    return false;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

SerialPacer::SerialPacer(int baud, int bitsPerCharacter)
    : m_baud(qMax(1, baud))
    , m_bits(qMax(1, bitsPerCharacter))
{ }

SerialPacer::~SerialPacer()
{
    stop();
}

qint64 SerialPacer::wireTimeNs(quint64 count) const
{
    // Exact to the nanosecond below, so that a long burst does not drift.
    return qint64((static_cast<unsigned __int128>(count) * quint64(m_bits) * quint64(nsPerSecond))
                  / quint64(m_baud));
}

bool SerialPacer::start(const QString &stationLink, const QString &peerLink)
{
    stop();
    m_error.clear();
    if (!openRawPty(&m_toPeer.in, &m_stationSlave, &m_stationPath)
        || !openRawPty(&m_toStation.in, &m_peerSlave, &m_peerPath)) {
        m_error = QStringLiteral("cannot open a pseudo-terminal: ")
                + QString::fromLocal8Bit(std::strerror(errno));
        closeAll();
        return false;
    }
    m_toPeer.out = m_toStation.in;
    m_toStation.out = m_toPeer.in;
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("cannot make a pipe");
        closeAll();
        return false;
    }
    if (!stationLink.isEmpty()) {
        if (!makeLink(m_stationPath, stationLink, &m_error)) {
            closeAll();
            return false;
        }
        m_stationLink = stationLink;
        m_stationPath = stationLink;
    }
    if (!peerLink.isEmpty()) {
        if (!makeLink(m_peerPath, peerLink, &m_error)) {
            closeAll();
            return false;
        }
        m_peerLink = peerLink;
        m_peerPath = peerLink;
    }
    m_toPeer.delivered = 0;
    m_toStation.delivered = 0;
    m_toPeer.lateNs = 0;
    m_toStation.lateNs = 0;
    m_toPeer.thread = std::thread([this] { pace(m_toPeer); });
    m_toStation.thread = std::thread([this] { pace(m_toStation); });
    // Ahead of the processes on either side where the system lets us: a wire does not wait
    // for a processor. The threads sleep between bytes, so they never hold one for long.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    m_realTime = true;
    for (Direction *d : {&m_toPeer, &m_toStation}) {
        if (pthread_setschedparam(d->thread.native_handle(), SCHED_FIFO, &priority) != 0)
            m_realTime = false;
    }
    return true;
}

void SerialPacer::stop()
{
    if (m_stopPipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_stopPipe[1], &byte, 1);
    }
    for (Direction *d : {&m_toPeer, &m_toStation}) {
        if (d->thread.joinable())
            d->thread.join();
    }
    closeAll();
}

void SerialPacer::closeAll()
{
    for (QString *link : {&m_stationLink, &m_peerLink}) {
        if (!link->isEmpty())
            QFile::remove(*link);
        link->clear();
    }
    // Each master is the input of one direction and the output of the other.
    closeFd(m_toPeer.in);
    closeFd(m_toStation.in);
    m_toPeer.out = -1;
    m_toStation.out = -1;
    closeFd(m_stationSlave);
    closeFd(m_peerSlave);
    closeFd(m_stopPipe[0]);
    closeFd(m_stopPipe[1]);
    m_stationPath.clear();
    m_peerPath.clear();
}

void SerialPacer::pace(Direction &d)
{
    // Wake-ups within a microsecond of the deadline, not the default 50 us late.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

    // Bytes in order of arrival, in bursts: a burst begins when a byte finds the line idle.
    struct Burst
    {
        qint64 startNs;
        quint64 count;
        quint64 sent;
    };
    std::deque<Burst> bursts;
    QByteArray waiting;
    int head = 0; // first byte of waiting not yet handed on
    bool readable = true;

    for (;;) {
        const qint64 now = monotonicNs();
        // Hand on every byte whose last bit has arrived by now.
        bool blocked = false;
        while (!bursts.empty() && !blocked) {
            Burst &b = bursts.front();
            const quint64 arrived = qMin<quint64>(
                    b.count,
                    quint64((static_cast<unsigned __int128>(now - b.startNs) * unsigned(m_baud))
                            / (quint64(m_bits) * quint64(nsPerSecond))));
            if (arrived > b.sent) {
                const ssize_t n = ::write(d.out, waiting.constData() + head, arrived - b.sent);
                if (n > 0) {
                    head += int(n);
                    b.sent += quint64(n);
                    d.delivered += quint64(n);
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    // The other end refuses for good: the bytes are lost, as on a cut cable.
                    head += int(arrived - b.sent);
                    b.sent = arrived;
                }
                blocked = b.sent < arrived;
            }
            if (b.sent < b.count)
                break;
            d.lateNs += quint64(qMax<qint64>(0, now - b.startNs - wireTimeNs(b.count)));
            bursts.pop_front();
        }
        if (bursts.empty()) {
            waiting.clear();
            head = 0;
        } else if (head > maxBacklog) {
            waiting.remove(0, head);
            head = 0;
        }

        // Wait for the stop, for input (unless the backlog is full), for room in the output
        // when it refused due bytes, or else for the next byte to come due.
        pollfd fds[3] = {{m_stopPipe[0], POLLIN, 0},
                         {waiting.size() - head < maxBacklog && readable ? d.in : -1, POLLIN, 0},
                         {d.out, POLLOUT, 0}};
        timespec timeout;
        timespec *wait = nullptr;
        if (!blocked && !bursts.empty()) {
            const Burst &b = bursts.front();
            const qint64 due = b.startNs + wireTimeNs(b.sent + 1);
            const qint64 left = qMax<qint64>(0, due - monotonicNs());
            timeout.tv_sec = time_t(left / nsPerSecond);
            timeout.tv_nsec = long(left % nsPerSecond);
            wait = &timeout;
        }
        if (::ppoll(fds, blocked ? 3 : 2, wait, nullptr) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        // The pacer holds the slave open, so a hang-up does not happen; should it, the input
        // would report it for ever.
        if ((fds[1].revents & (POLLHUP | POLLERR)) && !(fds[1].revents & POLLIN))
            readable = false;
        if (fds[1].revents & POLLIN) {
            char chunk[4096];
            const ssize_t n = ::read(d.in, chunk, sizeof chunk);
            if (n > 0) {
                const qint64 arrival = monotonicNs();
                waiting.append(chunk, int(n));
                // Still on the wire when it came: the bytes follow the burst; else a new one.
                if (!bursts.empty()) {
                    Burst &last = bursts.back();
                    if (last.startNs + wireTimeNs(last.count) >= arrival) {
                        last.count += quint64(n);
                        continue;
                    }
                }
                bursts.push_back({arrival, quint64(n), 0});
            }
        }
    }
}
