// Speed of the reader link: the frame parser alone, and one command exchange through the whole
// path (caller thread, send queue, worker, socket, simulated reader thread, parser, reply
// queue, woken caller) beside a plain blocking ping-pong of the same bytes on the same
// transport and against the same simulated reader, which is the floor.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTcpSocket>
#include <QUuid>

#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "qzatzatframeparser.h"
#include "simreader.h"
#include "simresponse.h"

namespace {

// Replies, interrupts and tag reports of every size, as they come from a busy reader.
QByteArray mixedStream(int minimumSize)
{
    QByteArray stream;
    int n = 0;
    while (stream.size() < minimumSize) {
        const int length = (n * 37) % 256;
        QByteArray payload(length, '\0');
        for (int i = 0; i < length; ++i)
            payload[i] = char((i * 13 + n) & 0xff);
        switch (n % 4) {
        case 0: // heartbeat
            stream += QzatProtocolHandlerZAT::buildFrame(0x90, 0x01, QByteArray(1, '\0'));
            break;
        case 1: // small reply
            stream += QzatProtocolHandlerZAT::buildFrame(0x02, 0x01, payload.left(12));
            break;
        default:
            stream += QzatProtocolHandlerZAT::buildFrame(0x50, 0x01, payload);
            break;
        }
        ++n;
    }
    return stream;
}

void BM_ParseMixedFrames(benchmark::State &state)
{
    const QByteArray stream = mixedStream(1 << 20);
    // Reads arrive in socket-sized chunks.
    const int chunkSize = int(state.range(0));
    QList<QByteArray> chunks;
    for (int at = 0; at < stream.size(); at += chunkSize)
        chunks.append(stream.mid(at, chunkSize));

    QzatZatFrameParser parser;
    qint64 frames = 0;
    qint64 payloadBytes = 0;
    parser.setFrameHandler([&](const QByteArray &frame) {
        ++frames;
        payloadBytes += frame.size();
    });
    parser.setErrorHandler(
            [&](quint32, const QByteArray &, uchar, uchar) { state.SkipWithError("parse error"); });
    for (auto _ : state) {
        for (const QByteArray &chunk : qAsConst(chunks))
            parser.parse(chunk);
    }
    benchmark::DoNotOptimize(payloadBytes);
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseMixedFrames)->Arg(64)->Arg(4096)->Arg(65536);

// The request and its reply: a 4-byte request of 02-01, answered with status 00 and 4 bytes.
const uchar benchCmd1 = 0x02;
const uchar benchCmd2 = 0x01;
const QByteArray requestPayload = QByteArray::fromHex("00000001");
const QByteArray replyData = QByteArray::fromHex("11223344");

SimReader &simulatedReader()
{
    static SimReader *reader = [] {
        auto *r = new SimReader;
        r->scriptAlways(benchCmd1, benchCmd2, SimResponse::ok(replyData));
        return r;
    }();
    return *reader;
}

enum Transport { Tcp, Local };

QIODevice *connectToReader(Transport transport)
{
    SimReader &reader = simulatedReader();
    if (transport == Tcp) {
        const quint16 port = reader.listenTcp();
        auto *socket = new QTcpSocket;
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!port || !socket->waitForConnected(10000)) {
            delete socket;
            return nullptr;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return socket;
    }
    const QString name = QStringLiteral("benchzat-") + QUuid::createUuid().toString(QUuid::Id128);
    auto *socket = new QLocalSocket;
    if (reader.listenLocal(name)) {
        socket->connectToServer(name);
        if (socket->waitForConnected(10000))
            return socket;
    }
    delete socket;
    return nullptr;
}

void BM_CommandRoundTrip(benchmark::State &state, Transport transport)
{
    QIODevice *device = connectToReader(transport);
    if (!device) {
        state.SkipWithError("no connection to the simulated reader");
        return;
    }
    simulatedReader().waitForClients(1, 10000);
    QzatProtocolHandlerZAT handler(
            device, transport == Tcp ? QzatGlobal::DEVICE_TCP : QzatGlobal::DEVICE_PIPE);
    QByteArray reply;
    for (auto _ : state) {
        if (handler.sendCommandWaitForResponse(benchCmd1, benchCmd2, requestPayload, 2000,
                                               QStringLiteral("Bench"), reply)
            != RESULT_OK) {
            state.SkipWithError("no reply");
            break;
        }
    }
    simulatedReader().clearRecording();
}
BENCHMARK_CAPTURE(BM_CommandRoundTrip, tcp, Tcp)->UseRealTime();
BENCHMARK_CAPTURE(BM_CommandRoundTrip, local, Local)->UseRealTime();

// The floor: the same request bytes written and the same reply read by a blocking socket in
// this thread, with no worker, queue or parser in between.
void BM_SocketPingPongFloor(benchmark::State &state, Transport transport)
{
    QIODevice *device = connectToReader(transport);
    if (!device) {
        state.SkipWithError("no connection to the simulated reader");
        return;
    }
    const QByteArray request
            = QzatProtocolHandlerZAT::buildFrame(benchCmd1, benchCmd2, requestPayload);
    const int replySize = QzatProtocolHandlerZAT::buildFrame(benchCmd1, benchCmd2,
                                                             QByteArray(1, '\0') + replyData)
                                  .size();
    auto waitForReadyRead = [device](int ms) {
        if (auto *tcp = qobject_cast<QTcpSocket *>(device))
            return tcp->waitForReadyRead(ms);
        return static_cast<QLocalSocket *>(device)->waitForReadyRead(ms);
    };
    auto waitForBytesWritten = [device](int ms) {
        if (auto *tcp = qobject_cast<QTcpSocket *>(device))
            return tcp->waitForBytesWritten(ms);
        return static_cast<QLocalSocket *>(device)->waitForBytesWritten(ms);
    };
    for (auto _ : state) {
        device->write(request);
        waitForBytesWritten(2000);
        while (device->bytesAvailable() < replySize) {
            if (!waitForReadyRead(2000)) {
                state.SkipWithError("no reply");
                break;
            }
        }
        device->read(replySize);
    }
    delete device;
    simulatedReader().clearRecording();
}
BENCHMARK_CAPTURE(BM_SocketPingPongFloor, tcp, Tcp)->UseRealTime();
BENCHMARK_CAPTURE(BM_SocketPingPongFloor, local, Local)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
