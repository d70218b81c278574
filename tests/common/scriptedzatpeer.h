#ifndef SCRIPTEDZATPEER_H
#define SCRIPTEDZATPEER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include "qzatzatframeparser.h"

class QIODevice;
class QLocalServer;
class QTcpServer;

// A reader double that speaks ZAT on the wire from a thread of its own: it serves one
// connection (TCP on 127.0.0.1, a local socket, or one end of a pty), records every frame it
// receives and answers a frame of a scripted command with scripted raw bytes. All public
// operations may be called from the test thread.
class ScriptedZatPeer : public QObject
{
    Q_OBJECT
public:
    ScriptedZatPeer();
    ~ScriptedZatPeer() override;

    // Listen on 127.0.0.1; the port, 0 on failure.
    quint16 listenTcp();
    // Listen on a fresh local server; its full name, empty on failure.
    QString listenLocal();
    // Open one end of a pty (115200 8N1).
    bool openSerial(const QString &path);

    // Bytes written back whenever a frame of this command key (cmd1 << 8 | cmd2) arrives.
    void setReply(int key, const QByteArray &raw);
    void clearReplies();
    // Writes bytes to the connection now.
    void inject(const QByteArray &raw);
    // Closes the connection from this side.
    void closeConnection();

    bool waitForConnection(int timeoutMs = 10000);
    bool waitForFrames(int count, int timeoutMs = 10000);
    bool waitForBytes(int count, int timeoutMs = 10000);
    // Complete frames received, checksum byte included.
    QList<QByteArray> frames() const;
    QByteArray bytes() const;

private slots:
    quint16 doListenTcp();
    QString doListenLocal();
    bool doOpenSerial(const QString &path);
    void doWrite(const QByteArray &raw);
    void doClose();
    void doShutdown();
    void takeTcpConnection();
    void takeLocalConnection();
    void readConnection();

private:
    void adopt(QIODevice *connection);
    void frameReceived(const QByteArray &frameWithoutChecksum);

    QThread m_thread;
    QTcpServer *m_tcpServer = nullptr;
    QLocalServer *m_localServer = nullptr;
    QIODevice *m_connection = nullptr;
    QzatZatFrameParser m_parser;

    mutable QMutex m_lock;
    QWaitCondition m_changed;
    QHash<int, QByteArray> m_replies;
    QList<QByteArray> m_frames;
    QByteArray m_bytes;
    bool m_connected = false;
};

#endif // SCRIPTEDZATPEER_H
