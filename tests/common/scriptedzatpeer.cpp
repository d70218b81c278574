/*
 * Plays the reader's end of a ZAT connection on a worker thread, so replies go out even while the
 * test blocks. Public calls that touch a socket or port are handed to the do... slots and wait for
 * them, because those objects belong to the worker. Incoming bytes are recorded, then parsed into
 * frames, and a frame whose key has a scripted reply is answered. Recordings, replies and the
 * connected flag are shared under m_lock; m_changed wakes a waiting test.
 */
#include "scriptedzatpeer.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include "qzatglobal.h"

ScriptedZatPeer::ScriptedZatPeer()
{
    m_parser.setFrameHandler([this](const QByteArray &frame) { frameReceived(frame); });
    // From here on the slots run on m_thread. Only an object without a parent can be moved like
    // this.
    moveToThread(&m_thread);
    m_thread.start();
}

ScriptedZatPeer::~ScriptedZatPeer()
{
    // The devices must be deleted in the thread that uses them, so this comes while its event loop
    // still runs; after quit() the blocking call would never return.
    QMetaObject::invokeMethod(this, "doShutdown", Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

quint16 ScriptedZatPeer::listenTcp()
{
    quint16 port = 0;
    // Blocks until the worker has run the slot, so port is filled on return. Called from the
    // worker itself, it would deadlock.
    QMetaObject::invokeMethod(this, "doListenTcp", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(quint16, port));
    return port;
}

QString ScriptedZatPeer::listenLocal()
{
    QString name;
    QMetaObject::invokeMethod(this, "doListenLocal", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(QString, name));
    return name;
}

bool ScriptedZatPeer::openSerial(const QString &path)
{
    bool ok = false;
    QMetaObject::invokeMethod(this, "doOpenSerial", Qt::BlockingQueuedConnection,
                              Q_RETURN_ARG(bool, ok), Q_ARG(QString, path));
    return ok;
}

void ScriptedZatPeer::setReply(int key, const QByteArray &raw)
{
    QMutexLocker locker(&m_lock);
    // Replaces an earlier reply for the key. Empty bytes count as no reply.
    m_replies.insert(key, raw);
}

void ScriptedZatPeer::clearReplies()
{
    QMutexLocker locker(&m_lock);
    m_replies.clear();
}

void ScriptedZatPeer::inject(const QByteArray &raw)
{
    QMetaObject::invokeMethod(this, "doWrite", Qt::BlockingQueuedConnection,
                              Q_ARG(QByteArray, raw));
}

void ScriptedZatPeer::closeConnection()
{
    QMetaObject::invokeMethod(this, "doClose", Qt::BlockingQueuedConnection);
}

bool ScriptedZatPeer::waitForConnection(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_lock);
    while (!m_connected) {
        if (deadline.hasExpired())
            return false;
        // Gives up the lock while waiting, so the worker can record. The one deadline covers every
        // wake-up, so they don't extend the timeout.
        m_changed.wait(&m_lock, deadline);
    }
    return true;
}

bool ScriptedZatPeer::waitForFrames(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_lock);
    // Counts from construction on, as m_frames is not emptied: after three frames, wait for 4 to
    // see one more.
    while (m_frames.size() < count) {
        if (deadline.hasExpired())
            return false;
        m_changed.wait(&m_lock, deadline);
    }
    return true;
}

bool ScriptedZatPeer::waitForBytes(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_lock);
    while (m_bytes.size() < count) {
        if (deadline.hasExpired())
            return false;
        m_changed.wait(&m_lock, deadline);
    }
    return true;
}

QList<QByteArray> ScriptedZatPeer::frames() const
{
    QMutexLocker locker(&m_lock);
    return m_frames;
}

QByteArray ScriptedZatPeer::bytes() const
{
    QMutexLocker locker(&m_lock);
    return m_bytes;
}

quint16 ScriptedZatPeer::doListenTcp()
{
    m_tcpServer = new QTcpServer(this);
    connect(m_tcpServer, &QTcpServer::newConnection, this, &ScriptedZatPeer::takeTcpConnection);
    // Port 0 lets the system pick a free one, which serverPort() then tells.
    if (!m_tcpServer->listen(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return m_tcpServer->serverPort();
}

QString ScriptedZatPeer::doListenLocal()
{
    m_localServer = new QLocalServer(this);
    connect(m_localServer, &QLocalServer::newConnection, this,
            &ScriptedZatPeer::takeLocalConnection);
    const QString name = QStringLiteral("zatpeer-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!m_localServer->listen(name))
        return QString();
    return m_localServer->fullServerName();
}

bool ScriptedZatPeer::doOpenSerial(const QString &path)
{
    auto *port = new QSerialPort(path, this);
    port->setBaudRate(115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        delete port;
        return false;
    }
    adopt(port);
    return true;
}

void ScriptedZatPeer::takeTcpConnection()
{
    QTcpSocket *socket = m_tcpServer->nextPendingConnection();
    if (!socket)
        return;
    // Sends small replies at once instead of holding them back to be joined with later data.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    adopt(socket);
}

void ScriptedZatPeer::takeLocalConnection()
{
    if (QLocalSocket *socket = m_localServer->nextPendingConnection())
        adopt(socket);
}

void ScriptedZatPeer::adopt(QIODevice *connection)
{
    m_connection = connection;
    connect(connection, &QIODevice::readyRead, this, &ScriptedZatPeer::readConnection);
    QMutexLocker locker(&m_lock);
    m_connected = true;
    m_changed.wakeAll();
}

void ScriptedZatPeer::readConnection()
{
    if (!m_connection)
        return;
    const QByteArray data = m_connection->readAll();
    {
        // Released before parse(), which can lead to frameReceived(): that takes the same
        // non-recursive lock and would deadlock.
        QMutexLocker locker(&m_lock);
        m_bytes += data;
        m_changed.wakeAll();
    }
    m_parser.parse(data);
}

void ScriptedZatPeer::frameReceived(const QByteArray &frameWithoutChecksum)
{
    // The parser leaves out the checksum byte, so it is computed anew here; bytes() holds what
    // really arrived.
    const QByteArray frame
            = frameWithoutChecksum + char(QzatGlobal::xorChecksum(frameWithoutChecksum));
    // Bytes 4 and 5 are cmd1 and cmd2: 0x03 and 0x30 give 0x0330, the form setReply() takes.
    const int key = (quint8(frame.at(4)) << 8) | quint8(frame.at(5));
    QByteArray reply;
    {
        QMutexLocker locker(&m_lock);
        m_frames.append(frame);
        reply = m_replies.value(key);
        m_changed.wakeAll();
    }
    if (!reply.isEmpty())
        doWrite(reply);
}

void ScriptedZatPeer::doWrite(const QByteArray &raw)
{
    if (!m_connection)
        return;
    m_connection->write(raw);
    // QIODevice has no flush(), so each kind of device is asked by its own type.
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_connection))
        socket->flush();
    else if (auto *socket = qobject_cast<QLocalSocket *>(m_connection))
        socket->flush();
    else if (auto *port = qobject_cast<QSerialPort *>(m_connection))
        port->flush();
}

void ScriptedZatPeer::doClose()
{
    if (!m_connection)
        return;
    m_connection->close();
    delete m_connection;
    m_connection = nullptr;
}

void ScriptedZatPeer::doShutdown()
{
    // An accepted socket is a child of its server, so it goes first; otherwise m_connection would
    // dangle and be deleted twice.
    doClose();
    delete m_tcpServer;
    m_tcpServer = nullptr;
    delete m_localServer;
    m_localServer = nullptr;
}
