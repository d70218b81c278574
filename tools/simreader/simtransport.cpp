#include "simtransport.h"

#include "simfddevice.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

SimTransport::SimTransport(QObject *parent)
    : QObject(parent)
{ }

SimTransport::~SimTransport()
{
    stopListening();
    dropClient();
}

quint16 SimTransport::listenTcp(quint16 port)
{
    if (!m_tcpServer) {
        m_tcpServer = new QTcpServer(this);
        connect(m_tcpServer, &QTcpServer::newConnection, this, &SimTransport::acceptTcp);
    }
    m_tcpServer->close();
    if (!m_tcpServer->listen(QHostAddress::LocalHost, port))
        return 0;
    return m_tcpServer->serverPort();
}

bool SimTransport::listenLocal(const QString &name)
{
    if (!m_localServer) {
        m_localServer = new QLocalServer(this);
        connect(m_localServer, &QLocalServer::newConnection, this, &SimTransport::acceptLocal);
    }
    m_localServer->close();
    QLocalServer::removeServer(name);
    return m_localServer->listen(name);
}

bool SimTransport::openSerial(const QString &devicePath)
{
    auto port = new QSerialPort;
    port->setPortName(devicePath); // an absolute path is used as it is
    if (!port->open(QIODevice::ReadWrite)) {
        delete port;
        return false;
    }
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->clear(); // whatever the last user left unread is not ours
    connect(port, &QSerialPort::errorOccurred, this, [this, port](QSerialPort::SerialPortError e) {
        // A vanished device shows as either, depending on how its reads fail; staying open
        // would only spin on the same error.
        if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError)
            onClientGone(port);
    });
    openLine(port);
    return true;
}

QString SimTransport::openPty()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return QString();
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        return QString();
    }
    const char *name = ::ptsname(master);
    const QString slavePath = name ? QString::fromLocal8Bit(name) : QString();
    const int slave = slavePath.isEmpty() ? -1 : ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) {
        ::close(master);
        return QString();
    }
    // Raw, so that the line discipline neither echoes the client's frames back to it nor
    // translates bytes.
    termios settings;
    if (::tcgetattr(slave, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, B115200);
        ::cfsetospeed(&settings, B115200);
        ::tcsetattr(slave, TCSANOW, &settings);
    }
    auto device = new SimFdDevice(master);
    connect(device, &SimFdDevice::hungUp, this, [this, device] { onClientGone(device); });
    openLine(device);
    if (m_ptySlaveFd >= 0)
        ::close(m_ptySlaveFd);
    m_ptySlaveFd = slave;
    return slavePath;
}

void SimTransport::stopListening()
{
    if (m_tcpServer)
        m_tcpServer->close();
    if (m_localServer)
        m_localServer->close();
}

void SimTransport::dropClient()
{
    closeClient();
    if (m_line)
        onClientGone(m_line);
    if (m_ptySlaveFd >= 0) {
        ::close(m_ptySlaveFd);
        m_ptySlaveFd = -1;
    }
}

void SimTransport::closeClient()
{
    if (m_client) {
        QIODevice *device = m_client;
        if (auto tcp = qobject_cast<QTcpSocket *>(device))
            tcp->abort();
        else if (auto local = qobject_cast<QLocalSocket *>(device))
            local->abort();
        onClientGone(device);
    }
}

void SimTransport::acceptTcp()
{
    while (QTcpSocket *socket = m_tcpServer->nextPendingConnection()) {
        socket->setParent(nullptr);
        // A reply written right after an interrupt frame must not wait for the client's
        // delayed acknowledgement of the interrupt.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onClientGone(socket); });
        adopt(socket);
    }
}

void SimTransport::acceptLocal()
{
    while (QLocalSocket *socket = m_localServer->nextPendingConnection()) {
        socket->setParent(nullptr);
        connect(socket, &QLocalSocket::disconnected, this,
                [this, socket] { onClientGone(socket); });
        adopt(socket);
    }
}

void SimTransport::openLine(QIODevice *line)
{
    if (m_line)
        onClientGone(m_line);
    m_line = line;
    // The line is served again as soon as its client speaks.
    connect(line, &QIODevice::readyRead, this, [this, line] {
        if (m_client == line)
            readClient();
        else
            adopt(line);
    });
    adopt(line);
}

void SimTransport::adopt(QIODevice *device)
{
    // One client at a time: the newest wins. The serial line stays open while a socket
    // client is served, as a reader's port does.
    if (m_client && m_client == m_line) {
        m_client = nullptr;
        emit clientDisconnected();
    } else {
        closeClient();
    }
    device->setParent(this);
    m_client = device;
    if (device != m_line)
        connect(device, &QIODevice::readyRead, this, &SimTransport::readClient);
    emit clientConnected(device);
    if (device->bytesAvailable() > 0)
        readClient();
}

void SimTransport::readClient()
{
    if (!m_client)
        return;
    const QByteArray bytes = m_client->readAll();
    if (!bytes.isEmpty())
        emit received(bytes);
}

void SimTransport::onClientGone(QIODevice *device)
{
    if (!device || (device != m_client && device != m_line))
        return;
    if (device == m_line)
        m_line = nullptr;
    device->disconnect(this);
    if (device == m_client) {
        m_client = nullptr;
        emit clientDisconnected();
    }
    device->close();
    device->deleteLater();
}
