/*
 * Plays a HID device over a socket pair: the test sends and receives at the device end, while a
 * backend works on a duplicate of the host end. The backend class adds only path checks, settable
 * answers and counters to the real hidraw backend, and keeps these in the peer. Backends hold a
 * plain pointer to the peer, so it must outlive them and the factory.
 */
#include "fakehidpeer.h"

// The stand-in sits on the hidraw backend, so it exists where that backend does.
#if defined(Q_OS_LINUX)

#    include "linux_qzathidrawbackend.h"

#    include <csignal>
#    include <poll.h>
#    include <sys/socket.h>
#    include <unistd.h>

class FakeHidBackend : public Linux_QzatHidrawBackend
{
public:
    explicit FakeHidBackend(FakeHidPeer *peer)
        : m_peer(peer)
    { }
    // Within a destructor the call resolves to this class's close(), so openBackends is corrected
    // here; the base destructor could no longer reach this override.
    ~FakeHidBackend() override { close(); }

    bool open(const QString &path) override
    {
        if (path != m_peer->m_path || isOpen())
            return false;
        // A duplicate, so m_hostFd itself stays with the peer and later backends can be opened on
        // the same socket.
        if (!adopt(::dup(m_peer->m_hostFd), false))
            return false;
        ++m_peer->openBackends;
        return true;
    }
    void close() override
    {
        // Asked before the base class closes, and only an open backend counts, so a second close()
        // does not lower the number again.
        if (isOpen())
            --m_peer->openBackends;
        if (m_reading)
            ++m_peer->closedDuringRead;
        Linux_QzatHidrawBackend::close();
    }
    bool capabilities(Capabilities &caps) override
    {
        if (!isOpen() || m_peer->capabilitiesFail)
            return false;
        caps = m_peer->caps;
        return true;
    }
    bool serialNumber(QString &serial) override
    {
        if (!isOpen() || m_peer->serial.isEmpty())
            return false;
        serial = m_peer->serial;
        return true;
    }
    Result readReport(char *buffer, qint64 length, int timeoutMs, qint64 &transferred) override
    {
        // Raised before the read can block, so a test can wait for this number to know that a read
        // has begun.
        ++m_peer->readsStarted;
        m_reading = true;
        const Result result
                = Linux_QzatHidrawBackend::readReport(buffer, length, timeoutMs, transferred);
        m_reading = false;
        return result;
    }

private:
    FakeHidPeer *m_peer;
    // Atomic because close() may come from another thread while readReport() is blocked.
    std::atomic<bool> m_reading{false};
};

FakeHidPeer::FakeHidPeer(const QString &path)
    : m_path(path)
{
    // A write to a socket whose other end has gone raises SIGPIPE; a hidraw node does not.
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    // If no pair can be made, both descriptors stay -1: opening a backend and sending then fail,
    // and receiving gives an empty array.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
        m_hostFd = fds[0];
        m_deviceFd = fds[1];
    }
}

FakeHidPeer::~FakeHidPeer()
{
    if (m_hostFd >= 0)
        ::close(m_hostFd);
    vanish();
}

QzatHidBackendFactory FakeHidPeer::factory()
{
    return [this]() -> std::unique_ptr<QzatHidBackend> {
        return std::make_unique<FakeHidBackend>(this);
    };
}

std::unique_ptr<QzatHidBackend> FakeHidPeer::openBackend()
{
    auto backend = std::make_unique<FakeHidBackend>(this);
    if (!backend->open(m_path))
        return nullptr;
    return backend;
}

bool FakeHidPeer::sendReport(const QByteArray &payload)
{
    return m_deviceFd >= 0
            && ::send(m_deviceFd, payload.constData(), size_t(payload.size()), MSG_NOSIGNAL)
            == payload.size();
}

QByteArray FakeHidPeer::receiveReport(int timeoutMs)
{
    if (m_deviceFd < 0)
        return QByteArray();
    pollfd fd = {m_deviceFd, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0)
        return QByteArray();
    // One recv takes one whole report, never two joined; anything beyond 4096 bytes of it would be
    // cut off. A result of 0, as when the host end is closed, looks like a timeout to the caller.
    QByteArray report(4096, '\0');
    const ssize_t n = ::recv(m_deviceFd, report.data(), size_t(report.size()), 0);
    return n > 0 ? report.left(int(n)) : QByteArray();
}

void FakeHidPeer::vanish()
{
    if (m_deviceFd >= 0)
        ::close(m_deviceFd);
    // Makes a second call harmless: the destructor calls vanish() again after a test has done so.
    m_deviceFd = -1;
}

#endif // Q_OS_LINUX
