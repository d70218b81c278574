// Speed of a firmware update: a whole 256 KiB image (start frame and 1092 data frames) sent through
// the update controller, the ZAT reader, the connection's worker and a local socket or TCP loopback
// to the simulated boot loader, which answers every frame at once. At 115200 baud a full data frame
// alone takes about 22 ms on the wire; the host's share per frame is to stay far below that (goal:
// at least 2000 frames/s, 0.5 ms per frame).
//
//   frames/s    data frames per second of wall time
//   s/frame     wall time per frame: host, socket and simulated boot loader together, so an
//               upper bound of the host's own share
//   CPU         the calling thread's own CPU time per whole update

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "qzatupdateimage.h"
#include "qzatzatmoxreader.h"
#include "qzatzatupdatecontroller.h"
#include "simclientdevice.h"
#include "simpvnimage.h"
#include "simreader.h"

#include <memory>

namespace {

const int imageSize = 256 * 1024;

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

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.pvn"));
    const QByteArray image = SimPvnImage::build(imageSize, 9);
    if (!SimPvnImage::write(path, image)) {
        state.SkipWithError("cannot write the image");
        return;
    }

    // Start frame and data frames alike count as frames.
    const int framesPerUpdate = QzatUpdateImage::lastFrameIndexFor(imageSize) + 2;
    qint64 frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim.clearRecording();
        sim.updateState([&](SimReaderState &s) { s.bootloader.load(image); });
        state.ResumeTiming();

        if (update.startUpdate(QFileInfo(path)) != QzatZatUpdateController::UPDATE_OK) {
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

} // namespace
