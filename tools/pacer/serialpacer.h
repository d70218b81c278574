#ifndef SERIALPACER_H
#define SERIALPACER_H

#include <QString>

#include <atomic>
#include <thread>
#include <QtGlobal>

// A serial cable at a real line's pace between two pseudo-terminals, which themselves pass
// bytes at once whatever baud rate is set on them. The station opens one end, the peer the
// other; each direction carries one byte per character time (start bit, data bits, stop bits)
// on its own, as a full-duplex UART does.
//
// A byte that reaches an idle line starts a burst; byte k (from 1) of a burst is handed on
// when its last bit would have arrived: k character times after the start of the burst,
// reckoned on the monotonic clock, never earlier and without drift over a long burst.
// Bytes that come while the line is busy continue the burst.
//
//   SerialPacer pacer;                       // 115200 baud 8N1
//   if (!pacer.start()) ... pacer.errorString();
//   station.setPortName(pacer.stationPath()); peer.setPortName(pacer.peerPath());
//
// The pacer holds both pseudo-terminals open itself, so that either side may close and open
// its end again; bytes nobody read stay in the pseudo-terminal for its next user.
class SerialPacer
{
public:
    explicit SerialPacer(int baud = 115200, int bitsPerCharacter = 10);
    ~SerialPacer();
    SerialPacer(const SerialPacer &) = delete;
    SerialPacer &operator=(const SerialPacer &) = delete;

    // Opens the two pseudo-terminals and starts pacing. A link name, when given, becomes a
    // symbolic link to that side's end (a symbolic link already there is replaced), removed
    // again by stop(). False on failure, with nothing left open.
    bool start(const QString &stationLink = QString(), const QString &peerLink = QString());
    void stop();

    // The ends to open: the device paths, or the link names when given.
    QString stationPath() const { return m_stationPath; }
    QString peerPath() const { return m_peerPath; }
    QString errorString() const { return m_error; }

    // Bytes handed on so far, from the station to the peer and back.
    quint64 bytesToPeer() const { return m_toPeer.delivered; }
    quint64 bytesToStation() const { return m_toStation.delivered; }

    // How late the pacer itself handed on the last byte of each burst (on a busy machine its
    // threads wait for a processor too), summed over both directions, in nanoseconds.
    quint64 latenessNs() const { return m_toPeer.lateNs + m_toStation.lateNs; }
    // Whether the pacing threads got a real-time priority (they do where the system allows it).
    bool isRealTime() const { return m_realTime; }

    // Time on the wire of count characters, in nanoseconds.
    qint64 wireTimeNs(quint64 count) const;

    int baud() const { return m_baud; }
    int bitsPerCharacter() const { return m_bits; }

private:
    struct Direction
    {
        int in = -1; // master of the sending side's pseudo-terminal
        int out = -1; // master of the receiving side's
        std::atomic<quint64> delivered{0};
        std::atomic<quint64> lateNs{0};
        std::thread thread;
    };
    void pace(Direction &direction);
    void closeAll();

    const int m_baud;
    const int m_bits;
    Direction m_toPeer;
    Direction m_toStation;
    bool m_realTime = false;
    int m_stationSlave = -1;
    int m_peerSlave = -1;
    int m_stopPipe[2] = {-1, -1};
    QString m_stationPath;
    QString m_peerPath;
    QString m_stationLink;
    QString m_peerLink;
    QString m_error;
};

#endif // SERIALPACER_H
