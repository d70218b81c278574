// Speed of the reader link: the frame parser alone, and one command exchange through the whole
// path (caller thread, send queue, worker, socket, simulated reader thread, parser, reply
// queue, woken caller) beside a plain blocking ping-pong of the same bytes on the same
// transport and against the same simulated reader, which is the floor.

#include <benchmark/benchmark.h>

#include <QLocalSocket>
#include <QTcpSocket>

#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "qzatzatframeparser.h"
#include "simclientdevice.h"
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

// Opens the program's side of a connection to the simulated reader; the caller owns it.
QIODevice *connectToReader(const QString &transport, int *deviceType)
{
    return SimClientDevice::open(simulatedReader(), transport, deviceType);
}

void BM_CommandRoundTrip(benchmark::State &state, const char *transport)
{
    int deviceType = 0;
    QIODevice *device = connectToReader(QLatin1String(transport), &deviceType);
    if (!device) {
        state.SkipWithError("no connection to the simulated reader");
        return;
    }
    QzatProtocolHandlerZAT handler(device, deviceType);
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
BENCHMARK_CAPTURE(BM_CommandRoundTrip, tcp, "tcp")->UseRealTime();
BENCHMARK_CAPTURE(BM_CommandRoundTrip, local, "local")->UseRealTime();

// The floor: the same request bytes written and the same reply read by a blocking socket in
// this thread, with no worker, queue or parser in between.
void BM_SocketPingPongFloor(benchmark::State &state, const char *transport)
{
    int deviceType = 0;
    QIODevice *device = connectToReader(QLatin1String(transport), &deviceType);
    if (!device) {
        state.SkipWithError("no connection to the simulated reader");
        return;
    }
    // The same low-delay option as the handler sets on its TCP sockets.
    if (auto *tcp = qobject_cast<QTcpSocket *>(device))
        tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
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
BENCHMARK_CAPTURE(BM_SocketPingPongFloor, tcp, "tcp")->UseRealTime();
BENCHMARK_CAPTURE(BM_SocketPingPongFloor, local, "local")->UseRealTime();

} // namespace
