// One plain reader step against the simulated reader over TCP on 127.0.0.1, beside the bare
// round trips of the commands it sends.
//
// Step side (the reported time): Controller::start() of the step until its finished() signal,
// waited for in an event loop as the run loop waits. That covers the whole road of a reader
// step: connecting the TCP socket, building the connection object and its worker thread, the
// factory's reader-type query, the identification, the step's own command, the restore
// command (where the step sends one), the reader's farewell (RF off), the end of the
// connection (worker thread joined, socket closed) and filing the result. The simulated reader
// answers from its own thread in this process. Tracing is off. Not timed: creating the step
// and initialising it against its graph file (the settings check), and forgetting the
// simulator's recording between runs.
//
// Bare side (timed, not part of the reported time): after every step run, each frame that run
// sent is sent again on one connection to the same simulated reader through the connection
// object's plain exchange (queue the frame, block until its reply is filed) and timed alone;
// a frame that a reader does not answer (the interrupt group, reboot, switch system) counts the
// time to queue it. Opening and closing that connection is not timed. The simulated reader
// serves one client at a time, so the bare connection is opened after the step's has gone.
//
// Counters, per step run: step_ms (wall time of the step), commands (frames it sent),
// bare_ms (sum of their bare round trips) and ratio (step_ms / bare_ms).
#include "controller.h"
#include "globalsettings.h"
#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "simframe.h"
#include "simreader.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace {

bool answeredByReader(const SimFrame &frame)
{
    if (frame.cmd1 == SimFrame::InterruptGroup)
        return false;
    return !(frame.cmd1 == 0x03 && (frame.cmd2 == 0x01 || frame.cmd2 == 0xFE));
}

class StepBench
{
public:
    explicit StepBench(const QString &catalogueName)
    {
        port = sim.listenTcp();
        globals.resize(1);
        globals.setReaderInterface(1);
        globals.setReaderAddress(QStringLiteral("127.0.0.1:%1").arg(port));
        graph = std::make_unique<QSettings>(dir.filePath(QStringLiteral("graph.ini")),
                                            QSettings::IniFormat);
        step.reset(Controller::createController(catalogueName, 0, 1, nullptr, nullptr));
        if (!step)
            return;
        // The status register of the simulated reader reads zero: no operator question.
        graph->setValue(step->key + QStringLiteral("_0/ProceedOnZero"), true);
        ready = port != 0 && step->init(QDir(dir.path()), graph.get(), &globals);
    }

    bool ready = false;

    // Runs the step once; its wall time in ns, or -1 when it failed.
    qint64 runStep()
    {
        sim.clearRecording();
        bool ok = false;
        QEventLoop loop;
        QObject::connect(step.get(), &Controller::finished, &loop, [&](uint, bool result) {
            ok = result;
            loop.quit();
        });
        QElapsedTimer watch;
        watch.start();
        step->start();
        if (step->state == Controller::Running)
            loop.exec();
        const qint64 ns = watch.nsecsElapsed();
        ++clients;
        return ok ? ns : -1;
    }

    // The frames of the last step run, each exchanged alone; the sum of their times in ns, or
    // -1 when one of them got no reply.
    qint64 replayBare(int *commands)
    {
        const QList<QByteArray> frames = sim.receivedFrames();
        *commands = frames.size();
        auto *socket = new QTcpSocket;
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (!socket->waitForConnected(5000) || !sim.waitForClients(++clients, 5000)) {
            delete socket;
            return -1;
        }
        QzatProtocolHandlerZAT connection(socket, QzatGlobal::DEVICE_TCP);
        qint64 sum = 0;
        for (const QByteArray &wire : frames) {
            SimFrame frame;
            if (!SimFrame::decode(wire, &frame))
                return -1;
            QByteArray reply;
            QElapsedTimer watch;
            watch.start();
            const int result = answeredByReader(frame)
                    ? connection.sendCommandWaitForResponse(frame.cmd1, frame.cmd2, frame.payload,
                                                            2000, QStringLiteral("Bare"), reply)
                    : connection.sendCommandWithoutResponse(frame.cmd1, frame.cmd2, frame.payload,
                                                            QStringLiteral("Bare"));
            sum += watch.nsecsElapsed();
            if (result != RESULT_OK)
                return -1;
        }
        return sum;
    }

private:
    QTemporaryDir dir;
    SimReader sim;
    quint16 port = 0;
    int clients = 0;
    GlobalSettings globals;
    std::unique_ptr<QSettings> graph;
    std::unique_ptr<Controller> step;
};

void BM_ReaderStep(benchmark::State &state, const char *catalogueName)
{
    StepBench bench{QLatin1String(catalogueName)};
    if (!bench.ready) {
        state.SkipWithError("step not ready");
        return;
    }
    qint64 stepNs = 0;
    qint64 bareNs = 0;
    qint64 commands = 0;
    for (auto _ : state) {
        const qint64 ns = bench.runStep();
        int sent = 0;
        const qint64 bare = ns < 0 ? -1 : bench.replayBare(&sent);
        if (ns < 0 || bare < 0) {
            state.SkipWithError(ns < 0 ? "step failed" : "bare exchange failed");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
        stepNs += ns;
        bareNs += bare;
        commands += sent;
    }
    const double runs = double(state.iterations());
    if (runs == 0 || bareNs == 0)
        return;
    state.counters["step_ms"] = double(stepNs) / 1e6 / runs;
    state.counters["bare_ms"] = double(bareNs) / 1e6 / runs;
    state.counters["commands"] = double(commands) / runs;
    state.counters["ratio"] = double(stepNs) / double(bareNs);
}
BENCHMARK_CAPTURE(BM_ReaderStep, switch_to_usart, "Switch To USART")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReaderStep, check_status_register, "Check Status Register")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

} // namespace
