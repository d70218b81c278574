#ifndef SIMREADER_H
#define SIMREADER_H

#include "simcommandregistry.h"
#include "simframe.h"
#include "siminterrupt.h"
#include "simreaderstate.h"
#include "simresponse.h"
#include "simtageventbuilder.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class SimReaderThread;
class SimReaderEngine;
class SimRecorder;

// A simulated reader of the ZAT protocol, running in a thread of its own so that the code
// under test may block its own thread (without processing events) while the reader answers.
//
// Every member is safe to call from any thread and is synchronous: it returns when the
// simulator's thread has done the work (a server listens, a script is in place, an interrupt
// has been written out to the line's buffer).
//
// How a request is answered, first match wins:
//   1. a one-shot script of its command (oldest first; used up by one request),
//   2. a persistent script of its command,
//   3. a command handler (setHandler, or a built-in command family),
//   4. the default: reply with the single status byte 00, except for commands that get no
//      reply from a reader (reboot 03-01, switch system 03-FE and every frame of the
//      interrupt group 0x90, e.g. the program's answer to a heartbeat): silence.
// Frames with a bad checksum or broken structure are recorded as rejected bytes and not
// answered.
//
// One client at a time: a new TCP or local-socket client replaces the current one. Outputs
// still waiting for their delay are dropped with the connection they were meant for.
class SimReader
{
public:
    SimReader();
    ~SimReader();
    SimReader(const SimReader &) = delete;
    SimReader &operator=(const SimReader &) = delete;

    // --- Transports -------------------------------------------------------------------------
    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 listenTcp(quint16 port = 0);
    // Listens on a local socket (a stale socket of the same name is removed first).
    bool listenLocal(const QString &name);
    // Serves a serial device, e.g. one end of a pseudo-terminal pair (115200 8N1).
    bool openSerial(const QString &devicePath);
    // Opens a pseudo-terminal of its own and serves its master side; returns the path that a
    // client opens (the slave, "/dev/pts/N"), empty on failure. The simulator keeps the slave
    // open as well, so the line stays up between clients; bytes nobody read stay in it.
    QString openPty();
    // Stops accepting TCP and local-socket clients; a connected client stays.
    void stopListening();
    // Closes the connection from the reader's side: the client socket, and the serial device
    // or pseudo-terminal (which is then gone for good).
    void dropClient();
    bool isClientConnected() const;
    // Blocks until count clients have connected in all (counting from the start).
    bool waitForClients(int count, int timeoutMs);
    // Blocks until no client is connected (the client closed, or its device vanished).
    bool waitForNoClient(int timeoutMs);

    // --- Behaviour --------------------------------------------------------------------------
    // Answers the next request of cmd1-cmd2 with response (once each; queued in order).
    void scriptOnce(quint8 cmd1, quint8 cmd2, const SimResponse &response);
    // Answers every request of cmd1-cmd2 with response, until cleared.
    void scriptAlways(quint8 cmd1, quint8 cmd2, const SimResponse &response);
    void clearScript(quint8 cmd1, quint8 cmd2);
    void clearScripts();
    // Handler of cmd1-cmd2; runs in the simulator's thread. Replaces a built-in one.
    void setHandler(quint8 cmd1, quint8 cmd2, const SimCommandHandler &handler);
    void removeHandler(quint8 cmd1, quint8 cmd2);

    SimReaderState state() const;
    void setState(const SimReaderState &state);
    // Changes the state in the simulator's thread, between two requests.
    void updateState(const std::function<void(SimReaderState &)> &change);

    // --- Output on demand -------------------------------------------------------------------
    void sendFrame(const SimFrame &frame);
    void sendRaw(const QByteArray &bytes);
    // Outputs of response that carry their own key or raw bytes (reply frames need a
    // request and are skipped); delays count from this call.
    void send(const SimResponse &response);
    // Sends frame every intervalMs until stopped; returns an id for stopPeriodic.
    int startPeriodic(const SimFrame &frame, int intervalMs);
    int startHeartBeats(int intervalMs = 250)
    {
        return startPeriodic(SimInterrupt::heartBeat(), intervalMs);
    }
    void stopPeriodic(int id);
    void stopAllPeriodic();

    // --- A reader that goes silent ---------------------------------------------------------
    // Stops answering every request and stops every periodic interrupt (heartbeats too), as a
    // reader that lost its power with the line still up. Requests are still recorded.
    void goSilent();
    // Answers again; periodic interrupts stay stopped until something starts them anew.
    void resumeAnswering();

    // --- Recording --------------------------------------------------------------------------
    // Every valid frame received, as its exact wire bytes, in order of arrival.
    QList<QByteArray> receivedFrames() const;
    int receivedFrameCount() const;
    // Every received byte that was not part of a valid frame, in order of arrival.
    QByteArray rejectedBytes() const;
    bool waitForFrames(int count, int timeoutMs) const;
    bool waitForRejectedBytes(int count, int timeoutMs) const;
    // Forgets received frames and rejected bytes.
    void clearRecording();

private:
    void runInSimulator(const std::function<void()> &work) const;

    std::unique_ptr<SimRecorder> m_recorder;
    std::unique_ptr<SimReaderThread> m_thread;
    SimReaderEngine *m_engine = nullptr;
};

#endif // SIMREADER_H
