// Speed of a firmware update through the update controller, the ZAT reader and the
// connection's worker thread to the simulated boot loader, which answers every frame at once
// in a thread of its own. Outside the timed region: opening the connection, writing the image
// file, and before each update loading the image into the boot loader and clearing its
// recording. Inside: the whole of startUpdate (reading the file, start frame, every data
// frame, FINISH).
//
// BM_WholeUpdate/local, /tcp: a 256 KiB image (start frame and 1092 data frames) over a local
// socket or TCP loopback, which add no wire time; what is measured is the host's own share per
// frame. At 115200 baud a full data frame alone takes about 22 ms on the wire; the goal is at
// least 2000 frames/s, 0.5 ms per frame.
//
//   frames/s    data frames per second of wall time
//   s/frame     wall time per frame: host, socket and simulated boot loader together, so an
//               upper bound of the host's own share
//   CPU         the calling thread's own CPU time per whole update
//
// BM_PacedSerialUpdate: a 64 KiB image (start frame and 273 data frames) over a serial line at
// 115200 baud 8N1: the station's serial port and the boot loader's each open one end of a
// SerialPacer, which passes every byte one character time (86.8 us) after the one before it,
// each direction on its own. The line's byte counts inside the timed region give the
// stop-and-wait bound: the wire time of every request frame and its reply, summed; the station
// cannot be faster than that, since it sends a frame only after the reply to the one before.
// The bytes towards the boot loader must be exactly the frames it recorded, or the case fails.
//
//   B/s          image bytes per second of wall time (the benchmark's bytes_per_second too)
//   wire %       B/s against the wire's 11,520 B/s in one direction
//   bound %      the stop-and-wait bound's time against the wall time (goal: at least 95 %)
//   bound B/s    image bytes per second at the bound
//   gap us       wall time per frame beyond the wire time of its request and reply: what the
//                station, the boot loader, the pseudo-terminals and the pacer add together
//   pacer us     the part of the gap per frame that is the pacer's own lateness (its threads
//                take a real-time priority where the system allows it, as root does)

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>

#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "qzatupdateimage.h"
#include "qzatzatmoxreader.h"
#include "qzatzatupdatecontroller.h"
#include "serialpacer.h"
#include "simclientdevice.h"
#include "simpvnimage.h"
#include "simreader.h"

#include <memory>

namespace {

const int imageSize = 256 * 1024;
// Six seconds of wire time per update at 115200 baud: enough frames for a steady mean.
const int pacedImageSize = 64 * 1024;

// An update image of the given size in a file of its own, for the update to read.
struct ImageFile
{
    explicit ImageFile(int size)
        : bytes(SimPvnImage::build(size, 9))
        , path(dir.filePath(QStringLiteral("bench.pvn")))
        , written(SimPvnImage::write(path, bytes))
    { }

    QTemporaryDir dir;
    QByteArray bytes;
    QString path;
    bool written;
};

void BM_WholeUpdate(benchmark::State &state, const char *transport)
{
    SimReader sim;
    int deviceType = 0;
    QIODevice *device = SimClientDevice::open(sim, QLatin1String(transport), &deviceType);
    if (!device) {
        state.SkipWithError("no connection to the simulated reader");
        return;
    }
    QzatZatMoxReader reader(new QzatProtocolHandlerZAT(device, deviceType));
    QzatZatUpdateController update(&reader);

    const ImageFile image(imageSize);
    if (!image.written) {
        state.SkipWithError("cannot write the image");
        return;
    }

    // Start frame and data frames alike count as frames.
    const int framesPerUpdate = QzatUpdateImage::lastFrameIndexFor(imageSize) + 2;
    qint64 frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim.clearRecording();
        sim.updateState([&](SimReaderState &s) { s.bootloader.load(image.bytes); });
        state.ResumeTiming();

        if (update.startUpdate(QFileInfo(image.path)) != QzatZatUpdateController::UPDATE_OK) {
            state.SkipWithError("the update failed");
            break;
        }
        frames += framesPerUpdate;
    }
    state.SetBytesProcessed(state.iterations() * imageSize);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["s/frame"] = benchmark::Counter(
            double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_WholeUpdate, local, "local")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeUpdate, tcp, "tcp")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PacedSerialUpdate(benchmark::State &state)
{
    SerialPacer line;
    if (!line.start()) {
        state.SkipWithError(qPrintable(line.errorString()));
        return;
    }
    SimReader sim;
    if (!sim.openSerial(line.peerPath())) {
        state.SkipWithError("the boot loader cannot open its end of the line");
        return;
    }
    QSerialPort *port = SimClientDevice::openSerialPort(line.stationPath());
    if (!port) {
        state.SkipWithError("the station cannot open its end of the line");
        return;
    }
    QzatZatMoxReader reader(new QzatProtocolHandlerZAT(port, QzatGlobal::DEVICE_SERIAL));
    QzatZatUpdateController update(&reader);

    const ImageFile image(pacedImageSize);
    if (!image.written) {
        state.SkipWithError("cannot write the image");
        return;
    }

    qint64 wallNs = 0;
    qint64 boundNs = 0;
    qint64 pacerLateNs = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim.clearRecording();
        sim.updateState([&](SimReaderState &s) { s.bootloader.load(image.bytes); });
        const quint64 upBefore = line.bytesToPeer();
        const quint64 downBefore = line.bytesToStation();
        const quint64 lateBefore = line.latenessNs();
        QElapsedTimer clock;
        state.ResumeTiming();

        clock.start();
        const int result = update.startUpdate(QFileInfo(image.path));
        const qint64 elapsed = clock.nsecsElapsed();

        state.PauseTiming();
        if (result != QzatZatUpdateController::UPDATE_OK) {
            state.SkipWithError("the update failed");
            break;
        }
        // The reply to the last frame has arrived, so every byte of the exchange has passed.
        const quint64 up = line.bytesToPeer() - upBefore;
        const quint64 down = line.bytesToStation() - downBefore;
        quint64 requests = 0;
        const QList<QByteArray> received = sim.receivedFrames();
        for (const QByteArray &frame : received)
            requests += quint64(frame.size());
        if (up != requests) {
            state.SkipWithError("bytes other than the update's frames on the line");
            break;
        }
        wallNs += elapsed;
        boundNs += line.wireTimeNs(up + down);
        pacerLateNs += qint64(line.latenessNs() - lateBefore);
        frames += received.size();
        state.ResumeTiming();
    }
    if (wallNs <= 0 || frames <= 0)
        return;
    const double bytes = double(state.iterations()) * pacedImageSize;
    const double bytesPerSecond = bytes * 1e9 / double(wallNs);
    state.SetBytesProcessed(state.iterations() * pacedImageSize);
    state.counters["B/s"] = bytesPerSecond;
    state.counters["wire %"] = 100.0 * bytesPerSecond / (line.baud() / line.bitsPerCharacter());
    state.counters["bound %"] = 100.0 * double(boundNs) / double(wallNs);
    state.counters["bound B/s"] = bytes * 1e9 / double(boundNs);
    state.counters["gap us"] = double(wallNs - boundNs) / 1000.0 / double(frames);
    state.counters["pacer us"] = double(pacerLateNs) / 1000.0 / double(frames);
    if (!line.isRealTime())
        state.SetLabel("the line's threads run without real-time priority");
}
BENCHMARK(BM_PacedSerialUpdate)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
