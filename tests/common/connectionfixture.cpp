/*
 * Connects the simulated reader and the protocol handler over the chosen transport. The reader's
 * side is always set up first, then the program's device is opened, and a handler is built on it
 * only once the link stands. Closing runs the other way round, starting with the handler.
 */
#include "connectionfixture.h"

#include "qzatglobal.h"

#include <QLocalSocket>
#include <QSerialPort>
#include <QTcpSocket>
#include <QUuid>

namespace {
const int connectTimeoutMs = 10000;
}

ConnectionFixture::ConnectionFixture() = default;

// The connection goes first: its worker must not outlive the peer's end or the pty.
ConnectionFixture::~ConnectionFixture()
{
    // Needed explicitly: members are destroyed in reverse order of declaration, which would end
    // m_pty before handler.
    handler.reset();
}

bool ConnectionFixture::open(Transport transport)
{
    // Holds the device until a handler has been built on it. A break below means failure and
    // reaches the delete at the end; success returns before it.
    QIODevice *device = nullptr;
    int type = QzatGlobal::DEVICE_PIPE;
    switch (transport) {
    case Local: {
        const QString name
                = QStringLiteral("zatlink-") + QUuid::createUuid().toString(QUuid::Id128);
        if (!sim.listenLocal(name))
            return false;
        auto *socket = new QLocalSocket;
        socket->connectToServer(name);
        device = socket;
        // Both ends are awaited, since a client can count as connected before the server has
        // accepted it.
        if (!socket->waitForConnected(connectTimeoutMs) || !sim.waitForClients(1, connectTimeoutMs))
            break;
        handler.reset(new QzatProtocolHandlerZAT(socket, type));
        return true;
    }
    case Tcp: {
        const quint16 port = sim.listenTcp();
        auto *socket = new QTcpSocket;
        device = socket;
        type = QzatGlobal::DEVICE_TCP;
        if (!port)
            break;
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket->waitForConnected(connectTimeoutMs) || !sim.waitForClients(1, connectTimeoutMs))
            break;
        handler.reset(new QzatProtocolHandlerZAT(socket, type));
        return true;
    }
    case Serial: {
        m_pty.reset(new PtyPair);
        // The reader gets the first end of the pair and the program the second; they must not be
        // swapped or shared.
        if (!m_pty->start() || !sim.openSerial(m_pty->first()))
            return false;
        auto *port = new QSerialPort(m_pty->second());
        port->setBaudRate(115200);
        port->setDataBits(QSerialPort::Data8);
        port->setParity(QSerialPort::NoParity);
        port->setStopBits(QSerialPort::OneStop);
        port->setFlowControl(QSerialPort::NoFlowControl);
        device = port;
        type = QzatGlobal::DEVICE_SERIAL;
        if (!port->open(QIODevice::ReadWrite))
            break;
        handler.reset(new QzatProtocolHandlerZAT(port, type));
        return true;
    }
    }
    delete device;
    return false;
}
