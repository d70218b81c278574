/*
 * Builds the chain from simulator port to socket, protocol handler and reader, and later filters
 * the frames the simulator recorded.
 */
#include "moxreaderlink.h"

#include "qzatglobal.h"

#include <QTcpSocket>

MoxReaderLink::MoxReaderLink() = default;

MoxReaderLink::~MoxReaderLink()
{
    reader.reset();
}

bool MoxReaderLink::open()
{
    const quint16 port = sim.listenTcp();
    if (!port)
        return false;
    auto *socket = new QTcpSocket;
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    // The client's connect can succeed before the listening side has taken the connection, so both
    // ends are awaited, up to 10 s each.
    if (!socket->waitForConnected(10000) || !sim.waitForClients(1, 10000)) {
        delete socket;
        return false;
    }
    handler = new QzatProtocolHandlerZAT(socket, QzatGlobal::DEVICE_TCP);
    reader.reset(new QzatZatMoxReader(handler));
    return true;
}

bool MoxReaderLink::openAndInit()
{
    if (!open() || reader->initDevice() != RESULT_OK)
        return false;
    // Drops the identification's frames, so payloadsOf finds only later ones.
    sim.clearRecording();
    return true;
}

QList<QByteArray> MoxReaderLink::payloadsOf(quint8 cmd1, quint8 cmd2) const
{
    QList<QByteArray> payloads;
    for (const QByteArray &wire : sim.receivedFrames()) {
        SimFrame frame;
        // Frames that do not decode are passed over.
        if (SimFrame::decode(wire, &frame) && frame.cmd1 == cmd1 && frame.cmd2 == cmd2)
            payloads.append(frame.payload);
    }
    return payloads;
}
