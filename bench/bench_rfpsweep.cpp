// Speed of the reflected power sweep: the step's sweep of 161 points (850 to 890 MHz in
// 0.25 MHz steps) against the simulated reader over TCP on 127.0.0.1, beside the floor: the
// same 161 analysis-function commands sent by a bare loop over the reader library on the same
// transport. The step's time runs from its "Starting measurement" message to the progress of
// its last point, so connecting, identifying and the plot dialog are not counted.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "controller.h"
#include "globalsettings.h"
#include "qzatreaderfactory.h"
#include "qzatzatmoxreader.h"
#include "simclientdevice.h"
#include "simreader.h"
#include "simresponse.h"

namespace {

const int points = 161;
const quint32 firstKHz = 850000;
const quint32 stepKHz = 250;

// The analysis function answered per frequency, as a reader measures it.
void answerPoints(SimReader &sim)
{
    sim.setHandler(0xF0, 0x02, [](const SimFrame &request, SimReaderContext &) {
        const QByteArray &p = request.payload;
        if (p.size() < 5)
            return SimResponse::failure(0x01);
        const char a = char(quint8(p.at(4)) % 32);
        return SimResponse::ok(QByteArray::fromHex("03") + a + QByteArray::fromHex("0401"));
    });
}

void BM_RfpSweepStep(benchmark::State &state)
{
    SimReader sim;
    answerPoints(sim);
    const quint16 port = sim.listenTcp();
    QTemporaryDir dir;
    QSettings graph(dir.filePath(QStringLiteral("graph.ini")), QSettings::IniFormat);
    GlobalSettings globals;
    globals.setReaderInterface(1);
    globals.setReaderAddress(QStringLiteral("127.0.0.1:") + QString::number(port));
    globals.resize(1);
    Controller *step = Controller::createController(QStringLiteral("Measure Reflected Power (MOX)"),
                                                    0, 1, nullptr, nullptr);
    if (!port || !step || !step->init(QDir(dir.path()), &graph, &globals)) {
        state.SkipWithError("the step cannot be set up");
        delete step;
        return;
    }

    QElapsedTimer clock;
    qint64 sweepNs = 0;
    bool finished = false;
    bool ok = false;
    QObject::connect(step, &Controller::message, [&](const QString &m) {
        if (m == QLatin1String("Starting measurement"))
            clock.start();
    });
    QObject::connect(step, &Controller::progressExact, [&](int percent) {
        if (percent == 100)
            sweepNs = clock.nsecsElapsed();
    });
    QObject::connect(step, &Controller::finished, [&](uint, bool result) {
        finished = true;
        ok = result;
    });
    // The operator accepts the curve at once.
    QTimer acceptor;
    acceptor.setInterval(1);
    QObject::connect(&acceptor, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    acceptor.start();

    for (auto _ : state) {
        finished = false;
        sweepNs = 0;
        step->clear();
        step->start();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            5);
        if (!ok || sweepNs == 0) {
            state.SkipWithError("the sweep failed");
            break;
        }
        state.SetIterationTime(double(sweepNs) / 1e9);
    }
    state.counters["points"] = points;
    delete step;
}
BENCHMARK(BM_RfpSweepStep)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: the reader library alone, 161 measurements in a plain loop.
void BM_RfpSweepLibraryFloor(benchmark::State &state)
{
    SimReader sim;
    answerPoints(sim);
    int deviceType = 0;
    QIODevice *device = SimClientDevice::open(sim, QStringLiteral("tcp"), &deviceType);
    QzatReaderInterface *reader
            = device ? QzatReaderFactory::getReader(device, deviceType, nullptr) : nullptr;
    auto *mox = qobject_cast<QzatZatMoxReader *>(reader);
    if (!mox || reader->initDevice() != 0) {
        state.SkipWithError("no MOX reader");
        delete reader;
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < points; ++i) {
            uchar a = 0;
            uchar b = 0;
            uchar g = 0;
            if (mox->measureReflectedPower(firstKHz + stepKHz * quint32(i), 1, a, b, g) != 0) {
                state.SkipWithError("no reply");
                break;
            }
            benchmark::DoNotOptimize(a);
        }
    }
    state.counters["points"] = points;
    delete reader;
}
BENCHMARK(BM_RfpSweepLibraryFloor)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
