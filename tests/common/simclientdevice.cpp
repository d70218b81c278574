/*
 * Makes the simulated reader listen, then connects to it over the named transport. On success the
 * caller gets the open device and its type in *deviceType, which is otherwise left untouched. An
 * unknown transport or a failed step gives null, and a socket made on the way is deleted.
 */
#include "simclientdevice.h"

#include "qzatglobal.h"
#include "qzatserialline.h"
#include "simreader.h"

#include <QLocalSocket>
#include <QSerialPort>
#include <QTcpSocket>
#include <QUuid>

namespace {
const int connectTimeoutMs = 10000;
}

QIODevice *SimClientDevice::open(SimReader &sim, const QString &transport, int *deviceType)
{
    if (transport == QLatin1String("serial")) {
        const QString path = sim.openPty();
        QSerialPort *port = path.isEmpty() ? nullptr : openSerialPort(path);
        if (port)
            *deviceType = QzatGlobal::DEVICE_SERIAL;
        return port;
    }

    if (transport == QLatin1String("tcp")) {
        const quint16 port = sim.listenTcp();
        if (!port)
            return nullptr;
        auto *socket = new QTcpSocket;
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        // The system can complete a connection before the simulator has accepted it, so both ends
        // are awaited.
        if (!socket->waitForConnected(connectTimeoutMs)
            || !sim.waitForClients(1, connectTimeoutMs)) {
            delete socket;
            return nullptr;
        }
        *deviceType = QzatGlobal::DEVICE_TCP;
        return socket;
    }

    if (transport == QLatin1String("local")) {
        // A fresh name for each call keeps connections and parallel test runs from meeting on one
        // server.
        const QString name
                = QStringLiteral("simclient-") + QUuid::createUuid().toString(QUuid::Id128);
        if (!sim.listenLocal(name))
            return nullptr;
        auto *socket = new QLocalSocket;
        socket->connectToServer(name);
        if (!socket->waitForConnected(connectTimeoutMs)
            || !sim.waitForClients(1, connectTimeoutMs)) {
            delete socket;
            return nullptr;
        }
        *deviceType = QzatGlobal::DEVICE_PIPE;
        return socket;
    }
    return nullptr;
}

QSerialPort *SimClientDevice::openSerialPort(const QString &path)
{
    return QzatSerialLine::open8N1(path);
}
