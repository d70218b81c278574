#ifndef FAKEHIDPEER_H
#define FAKEHIDPEER_H

#include "qzathidbackend.h"

#include <QByteArray>
#include <QString>

#include <atomic>

// The device side of a HID stand-in. A SOCK_SEQPACKET socket pair keeps every report whole, as
// a hidraw node does; the host side is the real hidraw backend adopting one end, so its polls,
// reads, writes, flushes and wake-ups run for real. Reports without numbering: the device sends
// and the host's writes arrive as the kernel would pass them.
class FakeHidPeer
{
public:
    explicit FakeHidPeer(const QString &path = QStringLiteral("/dev/fake-hid"));
    ~FakeHidPeer();

    // Makes backends that open only this peer's path.
    QzatHidBackendFactory factory();
    // A backend with the host end already open, for tests of the backend alone.
    std::unique_ptr<QzatHidBackend> openBackend();

    QString path() const { return m_path; }

    // One input report as the device sends it (without the id byte).
    bool sendReport(const QByteArray &payload);
    // The next output report the host wrote, as written (id byte first); empty on timeout.
    QByteArray receiveReport(int timeoutMs = 5000);
    // The device disappears: the host end reads end of file, writes fail.
    void vanish();

    QzatHidBackend::Capabilities caps{65, 65, 0};
    QString serial = QStringLiteral("SN-4711");
    bool capabilitiesFail = false;

    std::atomic<int> readsStarted{0};
    std::atomic<int> openBackends{0};
    // Handles released while a read on them was still running.
    std::atomic<int> closedDuringRead{0};

private:
    friend class FakeHidBackend;
    QString m_path;
    int m_hostFd = -1;
    int m_deviceFd = -1;
};

#endif // FAKEHIDPEER_H
