#ifndef SIMRECORDER_H
#define SIMRECORDER_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QWaitCondition>

// Everything the simulated reader received, kept for the tests: each valid frame as its exact
// wire bytes (checksum included), every byte that was not part of a valid frame, and the
// connections of clients. Written by the simulator's thread, read from any thread.
class SimRecorder
{
public:
    void recordFrame(const QByteArray &wire);
    void recordRejected(const QByteArray &bytes);
    void recordClientConnected();
    void recordClientDisconnected();

    QList<QByteArray> frames() const;
    int frameCount() const;
    QByteArray rejectedBytes() const;
    bool isClientConnected() const;
    int clientsSeen() const; // connections accepted since the start

    // Block until at least count frames have been recorded in all; false after timeoutMs.
    bool waitForFrames(int count, int timeoutMs) const;
    // Block until at least count bytes were rejected in all; false after timeoutMs.
    bool waitForRejectedBytes(int count, int timeoutMs) const;
    // Block until clientsSeen() reaches count and a client is connected.
    bool waitForClients(int count, int timeoutMs) const;
    bool waitForNoClient(int timeoutMs) const;

    // Forgets frames and rejected bytes (not the connection counts).
    void clear();

private:
    template<typename Predicate>
    bool waitUntil(Predicate done, int timeoutMs) const;

    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    QList<QByteArray> m_frames;
    QByteArray m_rejected;
    bool m_clientConnected = false;
    int m_clientsSeen = 0;
};

#endif // SIMRECORDER_H
