// The application object at work, as an operator runs it: the main window shown (offscreen
// platform: every paint is done, nothing reaches a screen) and the console trace at the level
// the program ships with (3; its lines go to a file in place of a terminal, the drawing of a
// terminal being the terminal program's work). Beside each case stands a bare loop of the same
// library calls without the application. Times are wall time: the station waits on its peer,
// so CPU time would hide the waits (where CPU time is given, it is a counter of its own).
//
// - Start All of a graph of "Check Status Register" steps, beside a bare loop of the same
//   library calls: per step a connection, the reader object, its identification (which reads
//   the status register) and its release, and the posted events handled between steps as the
//   run loop handles them. Both sides send the reader the same 28 frames per step, byte for
//   byte and in the same order (the frames/step counters show the count); the step's report
//   values (identity, register) are what identification already read. Apart from those, the station
//   answers the reader's heartbeats: identification sets the reader sending one every 250 ms, which
//   only the next step's identification stops, and one that reaches a step's connection is answered
//   once the event loop runs after its identification, before the step lets the reader go; the bare
//   loop handles no events while it holds a reader and answers none. How many depends on how long a
//   step takes, which a loaded machine stretches past 250 ms, not on the work: they are counted
//   (the heartbeat_answers counters) and left out of the comparison. The simulated reader answers
//   every parameter the station reads, as a MOX reader does, so no read ends refused on either
//   side. Beside them the floor: the bare loop's steps with a window of plain Qt widgets (the
//   program's window frame, rows of plain widgets as the row's form has them, a plain table for the
//   report), which is shown in each step what the station's window was told in that step of a run
//   recorded before (the rows' states, texts and bars, the report's rows, the running row followed
//   with ensureWidgetVisible(row, 50, 50), the window's repaint passes as turns of the event loop):
//   what the station's window costs beside what a plain window costs (the station's CPU beyond bare
//   over the floor's, station_extra_cpu/floor).
//   The sides run in alternated rounds after a warm-up run of each, and the
//   counters give the medians, the main thread's CPU time per step (CLOCK_THREAD_CPUTIME_ID),
//   the whole process's (CLOCK_PROCESS_CPUTIME_ID) and the load. Two lines:
//   - the headline case: a serial line at 115200 baud 8N1 paced as a real one (SerialPacer),
//     50 steps, the window shown (and hidden, as below), where a step moves 738 bytes, 64 ms
//     of wire time, in three processes of its own, one after the other: the counters are the
//     medians across them, with the least and the greatest of the ratios and CPU figures.
//     Goals: the station within 5 % of the bare loop's wall time, and its main thread's CPU
//     per step beyond the bare loop's within 5 % of the step's wire time (3.2 ms), in every
//     process. scripts/bench.sh runs it once more on Xvfb, adding the X server's CPU time
//     (from /proc, in 10 ms ticks: there 200 steps a run) to the station's;
//   - TCP on 127.0.0.1, 100 steps, the window shown and hidden (which tells the drawing's cost
//     from the rest): a regression guard, the reader answering in some 35 us.
//   The simulated readers run in this process, on threads of their own.
// - Start-up with a 200-step graph loaded, beside a bare widget program showing the same 200
//   rows (and, as a lighter yardstick, 200 rows of plain widgets); and start-up with a graph
//   of all 18 step types in turn, 200 and 1000 steps, time and heap in use: the program made,
//   the graph loaded, every step checked and the window settled, beside a bare window of the
//   program's size showing the same rows (the row's widgets, titles and check lines) without
//   steps, tool buttons or report dock.
// - Resident memory over 20 runs, for the program and for the bare loop.
// - A long shift: 200 Start All runs of a 20-step graph of five reader step types, with the
//   time and the resident memory of runs 1, 50, 100 and 200 (scripts/bench.sh runs it in a
//   process of its own: the heap that earlier cases left would hide its growth).
// For a profiler (callgrind counts the same instructions whatever else the machine does):
// SORVANE_BENCH_SIDE names the one side of the interleaved cases that runs beside the bare
// loop (shown, station, hidden or floor), and SORVANE_BENCH_ROUNDS sets their number of rounds.
// Not timed anywhere: clearing the report folder and the simulated reader's record of received
// frames between runs (the peer's bookkeeping, not the station's), and tearing windows down.
#include "controller.h"
#include "documentationcontroller.h"
#include "floorwindow.h"
#include "productiontask.h"
#include "qzatglobal.h"
#include "qzatreaderfactory.h"
#include "qzatreaderinterface.h"
#include "qzatserialline.h"
#include "qzattrace.h"
#include "serialpacer.h"
#include "simreader.h"
#include "sorvane.h"
#include "sorvanedialogs.h"
#include "sorvaneresources.h"
#include "sorvanewindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QPaintEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSerialPort>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>

#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

namespace {

// No operator: every question is answered at once, nothing is shown.
class SilentDialogs : public SorvaneDialogs
{
public:
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    bool question(QWidget *, const QString &, const QString &) override { return false; }
    void critical(QWidget *, const QString &, const QString &) override { }
    void information(QWidget *, const QString &, const QString &) override { }
};

// While it lives, the console trace (standard output) goes to a file of the bench folder;
// the benchmark's own report, printed between cases, still reaches the terminal.
class ConsoleToFile
{
public:
    explicit ConsoleToFile(const QString &path)
    {
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        const int file
                = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (file >= 0) {
            ::dup2(file, STDOUT_FILENO);
            ::close(file);
        }
    }
    ~ConsoleToFile()
    {
        std::fflush(stdout);
        if (saved >= 0) {
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        }
    }
    ConsoleToFile(const ConsoleToFile &) = delete;
    ConsoleToFile &operator=(const ConsoleToFile &) = delete;

private:
    int saved = -1;
};

// Five reader step types that need no operator against the simulated reader, in turn.
struct StepType
{
    const char *name;
    const char *group;
    QList<QPair<const char *, QVariant>> values;
};

const QList<StepType> &shiftTypes()
{
    static const QList<StepType> types = {
            // The register reads as zero: no operator question.
            {"Check Status Register", "CheckStatusReg", {{"ProceedOnZero", true}}},
            {"Set Settings Permanent",
             "SetSettingsPerm",
             {{"SetAttenuation", true},
              {"Attenuation", 5},
              {"SetLinkFreuqency", true},
              {"LinkFrequency", 2},
              {"SetEPCsize", true},
              {"EPCsize", 12}}},
            {"Set Hidden Settings (MOX)",
             "HiddenSettings",
             {{"MinAttenuation", 0}, {"FrequencyOffset", 0}, {"FrequencyList", 0}}},
            {"Set Antenna Count Settings (MOX)", "AntennaCountSettings", {{"AntennaCount", 2}}},
            {"Set Reflected Power Settings (MOX)",
             "ReflectedPowerSettings",
             {{"Time", 20}, {"Cycles", 0}, {"Threshold", 5}}},
    };
    return types;
}

struct Bench
{
    QTemporaryDir dir;
    SimReader sim;
    quint16 port = 0;

    Bench()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
        // As the program starts: console sink at level 3.
        QzatTrace::init(3, TRACE_CONSOLE);
        port = sim.listenTcp();
        // The largest antenna count a MOX reader reports, for the antenna count step, and the
        // parameters a MOX reader answers when the station identifies it.
        sim.updateState([](SimReaderState &s) {
            s.params.insert(0xFF05, QByteArray(1, 4));
            s.answerStationReads();
        });
        QDir().mkpath(dir.filePath("reports"));
    }

    QString console() const { return dir.filePath("console.txt"); }

    // A graph of `steps` steps; `types` of the shift's step types in turn (1: status register
    // steps only); the reader on the simulated reader's TCP port, or on serialPort when given.
    QString graph(int steps, int types = 1, const QString &serialPort = QString())
    {
        const QString path = dir.filePath(QString("graph%1-%2%3.ini")
                                                  .arg(steps)
                                                  .arg(types)
                                                  .arg(serialPort.isEmpty() ? "" : "-serial"));
        QStringList names;
        for (int i = 0; i < steps; ++i)
            names << shiftTypes().at(i % types).name;
        QSettings file(path, QSettings::IniFormat);
        file.setValue("Graph/Tasks", names.join(","));
        file.setValue("Graph/ReportPath", "reports");
        file.setValue("Graph/LongWaitTime", 0);
        file.setValue("Graph/ShortWaitTime", 0);
        if (serialPort.isEmpty()) {
            file.setValue("Graph/ReaderInterface", 1);
            file.setValue("Graph/ReaderAddress", QString("127.0.0.1:%1").arg(port));
        } else {
            file.setValue("Graph/ReaderInterface", 0);
            file.setValue("Graph/ReaderPort", serialPort);
        }
        for (int i = 0; i < steps; ++i) {
            const StepType &type = shiftTypes().at(i % types);
            for (const auto &value : type.values)
                file.setValue(QString("%1_%2/%3").arg(type.group).arg(i).arg(value.first),
                              value.second);
        }
        file.sync();
        return path;
    }

    // The simulated reader lives in this process and keeps every frame it received for the
    // tests to look at; memory is measured for the program, not for that record.
    void forgetFrames() { sim.clearRecording(); }

    void clearReports()
    {
        QDir reports(dir.filePath("reports"));
        for (const QString &name : reports.entryList(QDir::Files))
            reports.remove(name);
    }
};

Bench &bench()
{
    static Bench instance;
    return instance;
}

bool runAll(Sorvane &app)
{
    app.startAllRequest();
    while (app.isRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !DocumentationController::instance()->isRecording();
}

// Memory in use on the heap (small blocks and mapped large ones, pictures among them): what a
// case holds, free of what the allocator kept from an earlier iteration.
long heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

long residentKiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// A window as an operator sees it: shown, on the screen (an X server maps it a moment later)
// and laid out before anything is timed.
void showWindow(QWidget *window)
{
    window->show();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QElapsedTimer waited;
    waited.start();
    while (!window->windowHandle()->isExposed() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QCoreApplication::processEvents();
}

void showWindow(Sorvane &app)
{
    showWindow(app.mainWindow());
}

// The rows' titles and terminal lines as the program's window shows them.
void rowTexts(Sorvane &app, QStringList *titles, QList<QStringList> *lines)
{
    for (ProductionTask *row : app.mainWindow()->tasks()) {
        *titles << row->findChild<QLabel *>("taskTitleLabel")->text();
        *lines << row->findChild<QTextBrowser *>("textBrowser")->toPlainText().split('\n');
    }
}

// CPU time of the calling thread: the main thread, where Google Benchmark runs its cases and
// where the station's engine, steps and window work.
qint64 threadCpuNs()
{
    timespec now;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// CPU time of the whole process: the main thread, Qt's threads, and the simulated reader's and
// the paced line's threads (the same work on every side).
qint64 processCpuNs()
{
    timespec now;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// CPU time (user and system) of the X server the window draws on, when scripts/bench.sh
// started one and named its process in SORVANE_BENCH_XSERVER_PID; -1 otherwise. The drawing
// a window asks for is done there, not in the program.
qint64 xServerCpuNs()
{
    static const int pid = qEnvironmentVariableIntValue("SORVANE_BENCH_XSERVER_PID");
    if (pid <= 0)
        return -1;
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The name in parentheses may hold blanks: the fields are counted after it. utime and
    // stime are fields 14 and 15, in clock ticks.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return ticks * 1000000000 / sysconf(_SC_CLK_TCK);
}

// Times the main thread gave up its processor (waits, sleeps) or had it taken: each costs a
// switch of tasks in the kernel, on a virtual machine a dear one.
qint64 threadSwitches()
{
    QFile status("/proc/thread-self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    qint64 count = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.contains("ctxt_switches:"))
            count += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return count;
}

// The one-minute load average, stated beside every interleaved case: the machine may be
// shared.
double loadAverage()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

double median(QVector<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// One status-register step's library calls by hand on an opened device (null: it did not
// open): the reader object, its identification (which reads the register and the identity the
// step reports), the register, the release. The step restores nothing, so neither does this.
bool bareReaderStep(QIODevice *device, int deviceType)
{
    if (!device)
        return false;
    // From here on the connection owns the device, also when no reader comes of it.
    QzatReaderInterface *reader = QzatReaderFactory::getReader(device, deviceType);
    if (!reader || reader->initDevice() != 0) {
        delete reader;
        return false;
    }
    benchmark::DoNotOptimize(reader->statusRegister());
    delete reader;
    return true;
}

// The devices as the station opens them for a step: TCP with its connect timeout, a serial
// port at 115200 8N1.
QIODevice *openTcp(quint16 port)
{
    auto *socket = new QTcpSocket;
    socket->connectToHost(QHostAddress::LocalHost, port, QIODevice::ReadWrite);
    if (socket->waitForConnected(2000))
        return socket;
    delete socket;
    return nullptr;
}

QIODevice *openSerial(const QString &path)
{
    auto *port = new QSerialPort(path);
    QzatSerialLine::set8N1(port);
    if (port->open(QIODevice::ReadWrite))
        return port;
    delete port;
    return nullptr;
}

// The bare loop: `steps` bare steps, and between two of them the posted events get their
// turn, as the run loop gives them between its steps.
bool bareRun(int steps, const std::function<QIODevice *()> &open, int deviceType)
{
    for (int i = 0; i < steps; ++i) {
        if (!bareReaderStep(open(), deviceType))
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

// The floor's run: the bare loop's steps, each among the changes the station's window was
// told in that step, whose repaint passes are turns of the event loop here; the reader's work
// comes before the step's first pass, as in the station.
bool floorRun(FloorWindow &floor, const FloorScript &script,
              const std::function<QIODevice *()> &open, int deviceType)
{
    for (const FloorChange &change : script.opening)
        floor.apply(change);
    for (const QVector<FloorChange> &changes : script.steps) {
        bool worked = false;
        for (const FloorChange &change : changes) {
            if (change.kind == FloorChange::Turn && !worked) {
                if (!bareReaderStep(open(), deviceType))
                    return false;
                worked = true;
            }
            floor.apply(change);
        }
        if (!worked && !bareReaderStep(open(), deviceType))
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

// Counts, while it lives, the repaint passes of windows (an update request to a top-level
// widget: one pass of its backing store, however many widgets it paints) and the widgets'
// paint events. With SORVANE_BENCH_PAINT_DETAIL set, also the paints and painted pixels of
// each widget by class and object name, and the layout requests each widget handled (a layout
// pass of the widget's layout), printed for the shown side of the interleaved cases.
class PaintCounter : public QObject
{
public:
    struct Painted
    {
        qint64 paints = 0;
        qint64 pixels = 0;
    };

    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override
    {
        // Kept to the end of the process, after the application object is gone.
        if (qApp)
            qApp->removeEventFilter(this);
    }
    PaintCounter(const PaintCounter &) = delete;
    PaintCounter &operator=(const PaintCounter &) = delete;

    qint64 passes = 0;
    qint64 widgetPaints = 0;
    const bool detailed = qEnvironmentVariableIsSet("SORVANE_BENCH_PAINT_DETAIL");
    QHash<QString, Painted> detail;
    QHash<QString, qint64> layouts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow()) {
            ++passes;
        } else if (event->type() == QEvent::LayoutRequest && detailed) {
            ++layouts[QString("%1 %2").arg(watched->metaObject()->className(),
                                           watched->objectName())];
        } else if (event->type() == QEvent::Paint) {
            ++widgetPaints;
            if (detailed) {
                Painted &painted = detail[QString("%1 %2").arg(watched->metaObject()->className(),
                                                               watched->objectName())];
                ++painted.paints;
                for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                    painted.pixels += qint64(rect.width()) * rect.height();
            }
        }
        return false;
    }
};

PaintCounter &paintCounter()
{
    static PaintCounter paints;
    return paints;
}

// The widgets painted most, per step of `steps` steps.
void printPaintDetail(const QString &side, double steps)
{
    const PaintCounter &paints = paintCounter();
    if (!paints.detailed || steps <= 0)
        return;
    QVector<QPair<qint64, QString>> order;
    for (auto i = paints.detail.cbegin(); i != paints.detail.cend(); ++i)
        order.append({i.value().paints, i.key()});
    std::sort(order.begin(), order.end(), std::greater<>());
    std::fprintf(stderr, "  widgets painted per step, %s side (paints, kilopixels):\n",
                 qPrintable(side));
    for (const auto &entry : order.mid(0, 30)) {
        const PaintCounter::Painted &painted = paints.detail.value(entry.second);
        std::fprintf(stderr, "    %6.2f %8.1f  %s\n", painted.paints / steps,
                     painted.pixels / steps / 1000, qPrintable(entry.second));
    }
    std::fprintf(stderr, "  widgets laid out per step, %s side:\n", qPrintable(side));
    for (auto i = paints.layouts.cbegin(); i != paints.layouts.cend(); ++i)
        std::fprintf(stderr, "    %6.2f  %s\n", i.value() / steps, qPrintable(i.key()));
}

// What one run of one side cost.
struct RunCost
{
    double wallMs = 0;
    double cpuMs = 0; // the main thread's
    double processCpuMs = 0; // the whole process's
    qint64 switches = 0; // the main thread's task switches
    qint64 paintPasses = 0; // windows' repaint passes
    qint64 widgetPaints = 0; // widgets painted
    double xServerMs = -1; // the X server's, when known
    int frames = 0; // frames of the work the simulated reader received
    int heartBeatAnswers = 0; // heartbeat answers it received besides them
    quint64 lineBytes = 0; // bytes on the paced line, both directions
    double wireMs = 0; // their time on the wire
};

// One side of an interleaved case: the station's Start All (the window shown or hidden) or
// the bare loop. prepare runs before each of its runs, untimed.
struct Side
{
    QString name;
    std::function<bool()> run;
    std::function<void()> prepare;
    QVector<RunCost> costs;
};

// The station's Start All, the window shown, or hidden before the run (untimed, settled);
// the floor's window is hidden: what the X server draws of a window depends on what lies on
// top of it.
Side stationSide(const QString &name, Sorvane &app, bool windowShown, QWidget *floor)
{
    return {name,
            [&app] { return runAll(app); },
            [&app, windowShown, floor] {
                floor->hide();
                if (windowShown) {
                    showWindow(app);
                } else {
                    app.mainWindow()->hide();
                    QCoreApplication::processEvents();
                }
            },
            {}};
}

// The station's answer to a reader's heartbeat, read as the simulated reader reads it.
bool isHeartBeatAnswer(const QByteArray &wire)
{
    SimFrame frame;
    return SimFrame::decode(wire, &frame) && frame.cmd1 == SimFrame::InterruptGroup
            && frame.cmd2 == SimInterrupt::HeartBeat;
}

// One run of a side, its costs in cost and, when work is given, the frames of its work there:
// every frame the reader received, in order, without the heartbeat answers.
bool measure(Side &side, SimReader &sim, const SerialPacer *line, RunCost *cost,
             QList<QByteArray> *work = nullptr)
{
    PaintCounter &paints = paintCounter();
    if (side.prepare)
        side.prepare();
    sim.clearRecording();
    bench().clearReports();
    QCoreApplication::processEvents();
    const quint64 bytesBefore = line ? line->bytesToPeer() + line->bytesToStation() : 0;
    const qint64 xBefore = xServerCpuNs();
    const qint64 passesBefore = paints.passes;
    const qint64 widgetsBefore = paints.widgetPaints;
    const qint64 switchesBefore = threadSwitches();
    const qint64 cpuBefore = threadCpuNs();
    const qint64 processCpuBefore = processCpuNs();
    QElapsedTimer clock;
    clock.start();
    const bool ok = side.run();
    cost->wallMs = clock.nsecsElapsed() / 1e6;
    cost->cpuMs = (threadCpuNs() - cpuBefore) / 1e6;
    cost->processCpuMs = (processCpuNs() - processCpuBefore) / 1e6;
    cost->switches = threadSwitches() - switchesBefore;
    cost->paintPasses = paints.passes - passesBefore;
    cost->widgetPaints = paints.widgetPaints - widgetsBefore;
    const qint64 xAfter = xServerCpuNs();
    cost->xServerMs = xBefore >= 0 && xAfter >= 0 ? (xAfter - xBefore) / 1e6 : -1;
    QList<QByteArray> frames = sim.receivedFrames();
    const auto answers = std::remove_if(frames.begin(), frames.end(), isHeartBeatAnswer);
    cost->heartBeatAnswers = int(frames.end() - answers);
    frames.erase(answers, frames.end());
    cost->frames = frames.size();
    if (work)
        *work = frames;
    if (line) {
        cost->lineBytes = line->bytesToPeer() + line->bytesToStation() - bytesBefore;
        cost->wireMs = line->wireTimeNs(cost->lineBytes) / 1e6;
    }
    return ok;
}

// Which frames each of two sides sent that the other did not, with their places (frame
// numbers from 1, the first few in hex): the two lists are walked together, and where they
// part, the fewest frames of one side are passed over that bring them together again (within
// 100 frames; past that, the rest of both differs).
QString framesDifference(const QString &first, const QList<QByteArray> &firstFrames,
                         const QString &second, const QList<QByteArray> &secondFrames)
{
    constexpr int reach = 100;
    QStringList own[2];
    int counts[2] = {0, 0};
    const auto note = [&](int side, const QList<QByteArray> &frames, int from, int to) {
        for (int k = from; k < to; ++k, ++counts[side]) {
            if (own[side].size() < 3)
                own[side] << QString("%1: %2").arg(k + 1).arg(
                        QString::fromLatin1(frames.at(k).toHex(' ')));
        }
    };
    const auto at = [](const QList<QByteArray> &frames, int k) {
        return k < frames.size() ? frames.at(k) : QByteArray();
    };
    int i = 0;
    int j = 0;
    while (i < firstFrames.size() || j < secondFrames.size()) {
        if (i < firstFrames.size() && j < secondFrames.size()
            && firstFrames.at(i) == secondFrames.at(j)) {
            ++i;
            ++j;
            continue;
        }
        // The fewest frames passed over: of one side (sent in addition), or one of each (a
        // frame sent otherwise).
        bool met = false;
        for (int skip = 1; skip <= reach && !met; ++skip) {
            if (j < secondFrames.size() && i + skip < firstFrames.size()
                && firstFrames.at(i + skip) == secondFrames.at(j)) {
                note(0, firstFrames, i, i + skip);
                i += skip;
                met = true;
            } else if (i < firstFrames.size() && j + skip < secondFrames.size()
                       && secondFrames.at(j + skip) == firstFrames.at(i)) {
                note(1, secondFrames, j, j + skip);
                j += skip;
                met = true;
            } else if (skip == 1 && at(firstFrames, i + 1) == at(secondFrames, j + 1)) {
                break;
            }
        }
        if (!met) {
            // A frame sent otherwise, or lists that do not meet again: one frame of each.
            const int nextI = qMin(i + 1, int(firstFrames.size()));
            const int nextJ = qMin(j + 1, int(secondFrames.size()));
            note(0, firstFrames, i, nextI);
            note(1, secondFrames, j, nextJ);
            i = nextI;
            j = nextJ;
        }
    }
    const auto told = [&](int side, const QString &name) {
        QString text = QString("%1 sent %2 frames of its own").arg(name).arg(counts[side]);
        if (counts[side] > 0)
            text += " (" + own[side].join("; ")
                    + (counts[side] > own[side].size() ? "; ...)" : ")");
        return text;
    };
    return QString("%1 and %2 sent other frames (%3 and %4 frames): %5; %6")
            .arg(first, second)
            .arg(firstFrames.size())
            .arg(secondFrames.size())
            .arg(told(0, first), told(1, second));
}

// The sides in turn: one warm-up run of each (not counted), then `rounds` rounds of one run
// of each, the order turned by one place each round so that no side always runs first after
// another. Each round is printed as it ends (to standard error: standard output holds the
// console trace meanwhile); the counters give per side the median run time in ms, the main
// thread's and the process's CPU time per step in ms (and the X server's when known), frames
// and line bytes per step, the ratio of each side's median to the last side's (the bare loop),
// the main thread's and the process's CPU per step beyond the bare loop's, the heartbeat
// answers of all its runs (the warm-up's too), and the load at the start and the end.
void runInterleaved(benchmark::State &state, QVector<Side> &sides, int rounds, int steps,
                    SimReader &sim, const SerialPacer *line)
{
    state.counters["load_start"] = loadAverage();
    // The warm-up runs also show that every side sent the reader the same frames of the work.
    QList<QByteArray> sent;
    QMap<QString, int> heartBeatAnswers;
    for (Side &side : sides) {
        RunCost warmUp;
        QList<QByteArray> work;
        if (!measure(side, sim, line, &warmUp, &work)) {
            state.SkipWithError(qPrintable("warm-up run failed: " + side.name));
            return;
        }
        heartBeatAnswers[side.name] += warmUp.heartBeatAnswers;
        if (sent.isEmpty()) {
            sent = work;
        } else if (work != sent) {
            state.SkipWithError(
                    qPrintable(framesDifference(sides.first().name, sent, side.name, work)));
            return;
        }
    }
    const int n = sides.size();
    paintCounter().detail.clear();
    paintCounter().layouts.clear();
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < n; ++k) {
            Side &side = sides[(k + round) % n];
            RunCost cost;
            if (!measure(side, sim, line, &cost)) {
                state.SkipWithError(qPrintable("run failed: " + side.name));
                return;
            }
            side.costs.append(cost);
            heartBeatAnswers[side.name] += cost.heartBeatAnswers;
        }
        QString text = QString("  round %1:").arg(round + 1);
        for (const Side &side : sides) {
            const RunCost &c = side.costs.last();
            text += QString("  %1 %2 ms (cpu %3 ms, process %4 ms")
                            .arg(side.name)
                            .arg(c.wallMs, 0, 'f', 1)
                            .arg(c.cpuMs, 0, 'f', 1)
                            .arg(c.processCpuMs, 0, 'f', 1);
            if (c.xServerMs >= 0)
                text += QString(", X %1 ms").arg(c.xServerMs, 0, 'f', 0);
            if (c.heartBeatAnswers > 0)
                text += QString(", %1 heartbeat answers").arg(c.heartBeatAnswers);
            text += ")";
        }
        for (int i = 0; i + 1 < n; ++i)
            text += QString("  %1/%2 %3")
                            .arg(sides.at(i).name, sides.last().name)
                            .arg(sides.at(i).costs.last().wallMs / sides.last().costs.last().wallMs,
                                 0, 'f', 3);
        std::fprintf(stderr, "%s\n", qPrintable(text));
        for (const Side &side : sides)
            state.counters[QString("r%1_%2_ms").arg(round + 1).arg(side.name).toStdString()]
                    = side.costs.last().wallMs;
    }
    printPaintDetail(sides.first().name, double(steps) * rounds);
    QMap<QString, double> wall;
    QMap<QString, double> cpuPerStep;
    QMap<QString, double> processCpuPerStep;
    QMap<QString, double> xPerStep;
    double wirePerStep = 0;
    for (const Side &side : sides) {
        QVector<double> ms, cpu, processCpu, x, frames, bytes, wire, switches, passes, widgets;
        for (const RunCost &c : side.costs) {
            ms << c.wallMs;
            cpu << c.cpuMs / steps;
            processCpu << c.processCpuMs / steps;
            x << c.xServerMs / steps;
            frames << double(c.frames) / steps;
            bytes << double(c.lineBytes) / steps;
            wire << c.wireMs / steps;
            switches << double(c.switches) / steps;
            passes << double(c.paintPasses) / steps;
            widgets << double(c.widgetPaints) / steps;
        }
        const std::string name = side.name.toStdString();
        wall[side.name] = median(ms);
        cpuPerStep[side.name] = median(cpu);
        processCpuPerStep[side.name] = median(processCpu);
        state.counters[name + "_ms"] = median(ms);
        state.counters[name + "_cpu_ms/step"] = median(cpu);
        state.counters[name + "_process_cpu_ms/step"] = median(processCpu);
        if (side.costs.first().xServerMs >= 0) {
            xPerStep[side.name] = median(x);
            state.counters[name + "_X_ms/step"] = median(x);
        }
        state.counters[name + "_frames/step"] = median(frames);
        state.counters[name + "_heartbeat_answers"] = heartBeatAnswers.value(side.name);
        state.counters[name + "_switches/step"] = median(switches);
        state.counters[name + "_paints/step"] = median(passes);
        state.counters[name + "_widget_paints/step"] = median(widgets);
        if (line) {
            state.counters[name + "_bytes/step"] = median(bytes);
            wirePerStep = median(wire);
        }
    }
    if (line)
        state.counters["wire_ms/step"] = wirePerStep;
    const QString bare = sides.last().name;
    QMap<QString, double> extraCpuOf;
    QMap<QString, double> extraWithXOf;
    for (int i = 0; i + 1 < n; ++i) {
        const QString &name = sides.at(i).name;
        const std::string prefix = name.toStdString();
        state.counters[prefix + "/" + bare.toStdString()] = wall[name] / wall[bare];
        state.counters[prefix + "_extra_ms/step"] = (wall[name] - wall[bare]) / steps;
        const double extraCpu = cpuPerStep[name] - cpuPerStep[bare];
        state.counters[prefix + "_extra_cpu_ms/step"] = extraCpu;
        state.counters[prefix + "_extra_process_cpu_ms/step"]
                = processCpuPerStep[name] - processCpuPerStep[bare];
        // With the X server's CPU where it is known: the drawing the window asks for is done
        // there.
        const bool withX = xPerStep.contains(name) && xPerStep.contains(bare);
        const double extraWithX = withX ? extraCpu + xPerStep[name] - xPerStep[bare] : extraCpu;
        extraCpuOf[name] = extraCpu;
        if (withX) {
            state.counters[prefix + "_extra_cpu_with_X_ms/step"] = extraWithX;
            extraWithXOf[name] = extraWithX;
        }
        if (line && wirePerStep > 0)
            state.counters[prefix + "_extra_cpu_%wire"] = 100.0 * extraWithX / wirePerStep;
    }
    // The shown window's cost beside the plain window's.
    const QString shown = sides.first().name;
    const QString floor = QStringLiteral("floor");
    if (shown != floor && extraCpuOf.contains(shown) && extraCpuOf.value(floor) > 0) {
        const std::string prefix = shown.toStdString();
        state.counters[prefix + "_extra_cpu/floor"] = extraCpuOf[shown] / extraCpuOf[floor];
        if (extraWithXOf.contains(shown) && extraWithXOf.value(floor) > 0)
            state.counters[prefix + "_extra_cpu_with_X/floor"]
                    = extraWithXOf[shown] / extraWithXOf[floor];
    }
    state.counters["load_end"] = loadAverage();
}

// Start All of a graph of `steps` status-register steps with the window shown (the side named
// shownName) and hidden, beside the bare loop on the devices that open gives, in `rounds`
// interleaved rounds.
void startAllInterleaved(benchmark::State &state, const QString &graph, int steps, int rounds,
                         const QString &shownName, const std::function<QIODevice *()> &open,
                         int deviceType, SimReader &sim, const SerialPacer *line)
{
    const ConsoleToFile console(bench().console());
    Sorvane app;
    app.setDialogs(new SilentDialogs);
    showWindow(app);
    if (!app.loadGraph(graph)) {
        state.SkipWithError("graph not loaded");
        return;
    }
    // The floor: a window of plain widgets with the same rows, shown in each step what the
    // station's window is told in it, in a run of the station's recorded before the rounds.
    QStringList titles;
    QList<QStringList> lines;
    rowTexts(app, &titles, &lines);
    FloorWindow floor(titles, lines, app.mainWindow()->size());
    FloorScript script;
    if (!script.record(app, [&] { return runAll(app); }) || script.steps.size() != steps) {
        state.SkipWithError("the station's run that the floor follows failed");
        return;
    }
    QVector<Side> sides{
            stationSide(shownName, app, true, floor.window()),
            stationSide("hidden", app, false, floor.window()),
            {"floor",
             [&] { return floorRun(floor, script, open, deviceType); },
             [&] {
                 app.mainWindow()->hide();
                 showWindow(floor.window());
             },
             {}},
            {"bare", [&] { return bareRun(steps, open, deviceType); }, {}, {}},
    };
    const QString only = qEnvironmentVariable("SORVANE_BENCH_SIDE");
    if (!only.isEmpty()) {
        sides.erase(std::remove_if(sides.begin(), sides.end() - 1,
                                   [&](const Side &side) { return side.name != only; }),
                    sides.end() - 1);
    }
    if (qEnvironmentVariableIsSet("SORVANE_BENCH_ROUNDS"))
        rounds = qEnvironmentVariableIntValue("SORVANE_BENCH_ROUNDS");
    for (auto _ : state)
        runInterleaved(state, sides, rounds, steps, sim, line);
}

// Start All of a 100-step graph of status-register steps against the simulated reader over
// TCP, with the window shown and hidden, beside the bare loop of the same library calls, one
// run of each in turn after a warm-up. The window is shown (or hidden) before its side's run,
// untimed and settled; hidden, every row still takes its states, texts and values, and nothing
// is laid out or painted. On a reader that answers in some 35 us every fixed cost per step
// shows as a large ratio: this case guards against regressions, the paced line below is the
// measure against a real line.
void BM_StartAllTcp(benchmark::State &state)
{
    const quint16 port = bench().port;
    startAllInterleaved(
            state, bench().graph(100), 100, int(state.range(0)), "shown",
            [port] { return openTcp(port); }, QzatGlobal::DEVICE_TCP, bench().sim, nullptr);
}

// A serial line at 115200 baud 8N1 (the pacer passes each byte one character time after the
// one before, each direction on its own) between the station and the simulated reader, which
// opens the other end in this process.
struct PacedLine
{
    SerialPacer line;
    SimReader sim;
    QString error;

    PacedLine()
    {
        if (!line.start()) {
            error = line.errorString();
            return;
        }
        if (!sim.openSerial(line.peerPath())) {
            error = "the simulated reader cannot open its end of the line";
            return;
        }
        sim.updateState([](SimReaderState &s) {
            s.params.insert(0xFF05, QByteArray(1, 4));
            s.answerStationReads();
        });
    }
};

PacedLine &pacedLine()
{
    static PacedLine instance;
    return instance;
}

// A process started for one measurement writes its counters to the file this names, one
// "name value" line each, for the process that started it.
const char *const childResultsVariable = "SORVANE_BENCH_CHILD_RESULTS";

void writeCounters(const benchmark::State &state, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const auto &counter : state.counters)
        file.write(QByteArray(counter.first.c_str()) + ' '
                   + QByteArray::number(counter.second.value, 'g', 12) + '\n');
}

QMap<QString, double> readCounters(const QString &path)
{
    QMap<QString, double> counters;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return counters;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int blank = line.lastIndexOf(' ');
        bool ok = false;
        const double value = line.mid(blank + 1).toDouble(&ok);
        if (blank > 0 && ok)
            counters.insert(QString::fromUtf8(line.left(blank)), value);
    }
    return counters;
}

// The errors that a Google Benchmark report in JSON gives for its cases, or why it gives none.
QString reportedError(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString("no report written");
    QStringList errors;
    const QJsonArray cases
            = QJsonDocument::fromJson(file.readAll()).object().value("benchmarks").toArray();
    for (const QJsonValue &one : cases) {
        if (one.toObject().value("error_occurred").toBool())
            errors << one.toObject().value("error_message").toString();
    }
    if (!errors.isEmpty())
        return errors.join("; ");
    return cases.isEmpty() ? QString("no case ran") : QString("no figures written");
}

bool isAnswerCount(const QString &counter)
{
    return counter.endsWith("_heartbeat_answers");
}

// The case once in each of `processes` fresh processes of this program, one after the other
// (a process's heap, caches and thread placement move its figures as a whole; the medians of
// one process hide that). The counters are the medians across the processes (the heartbeat
// answers: their sums); for the ratios and the CPU beyond the bare loop also the least and the
// greatest, and each process's figures are printed as it ends. The rounds' own counters are
// left out.
void runInProcesses(benchmark::State &state, const char *filter, int processes)
{
    QTemporaryDir dir;
    QMap<QString, QVector<double>> all;
    for (auto _ : state) {
        for (int i = 0; i < processes; ++i) {
            const QString results = dir.filePath(QString("process%1.txt").arg(i));
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(childResultsVariable, results);
            child.setProcessEnvironment(environment);
            // Its standard error (the rounds, Qt's warnings) is shown as it comes; its report
            // is read from a file for the error of a case that ended with one.
            const QString report = dir.filePath(QString("report%1.json").arg(i));
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.setStandardOutputFile(QProcess::nullDevice());
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--benchmark_filter=") + filter,
                         QStringLiteral("--benchmark_out=") + report,
                         QStringLiteral("--benchmark_out_format=json")});
            const bool finished = child.waitForFinished(-1);
            QString failure;
            if (!finished || child.exitStatus() != QProcess::NormalExit)
                failure = child.errorString();
            else if (child.exitCode() != 0)
                failure = QString("exit code %1").arg(child.exitCode());
            const QMap<QString, double> counters = readCounters(results);
            if (failure.isEmpty() && counters.isEmpty())
                failure = reportedError(report);
            if (!failure.isEmpty()) {
                state.SkipWithError(
                        qPrintable(QString("measuring process %1: %2").arg(i + 1).arg(failure)));
                return;
            }
            QString text = QString("  process %1:").arg(i + 1);
            for (auto c = counters.cbegin(); c != counters.cend(); ++c) {
                if (c.key().endsWith("/bare") || c.key().contains("_extra_cpu")
                    || c.key().contains("_extra_process_cpu"))
                    text += QString("  %1 %2").arg(c.key()).arg(c.value(), 0, 'f', 3);
                else if (isAnswerCount(c.key()) && c.value() > 0)
                    text += QString("  %1 %2").arg(c.key()).arg(c.value());
                if (!QRegularExpression("^r[0-9]+_").match(c.key()).hasMatch())
                    all[c.key()].append(c.value());
            }
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
    }
    for (auto c = all.cbegin(); c != all.cend(); ++c) {
        const std::string name = c.key().toStdString();
        // A count of heartbeat answers is added up: a median would hide one process's.
        state.counters[name] = isAnswerCount(c.key())
                ? std::accumulate(c.value().begin(), c.value().end(), 0.0)
                : median(c.value());
        if (c.key().endsWith("/bare") || c.key().contains("_extra_cpu")
            || c.key().contains("_extra_process_cpu")) {
            state.counters[name + "_least"] = *std::min_element(c.value().begin(), c.value().end());
            state.counters[name + "_greatest"]
                    = *std::max_element(c.value().begin(), c.value().end());
        }
    }
    state.counters["processes"] = processes;
}

// The headline case: Start All of a graph of status-register steps over the paced line, the
// window shown ("station"), beside the bare loop over the same line (the same port opening,
// reader calls and frames, the posted events handled between steps), and, to tell the drawing
// from the rest, with the window hidden, and the floor, the plain window shown the same; a
// warm-up run of each, then state.range(0) rounds in turn, in each of three processes of its
// own (SORVANE_BENCH_PROCESSES: another number; 1: in this process). Goals: the station within
// 5 % of the bare loop; its main thread's CPU beyond bare at most 0.8x the floor's, with the X
// server's counted at most 0.9x. Beside the wall times: per step the main thread's and the
// process's CPU time (and the X server's, under Xvfb), the frames and the bytes on the line,
// and per run the wire time of those bytes, the bound neither side can pass. A graph of 50 steps;
// with the X server's CPU counted, which /proc gives in ticks of 10 ms, 200 steps (a tick is then
// 0.05 ms a step) in 3 rounds.
void BM_StartAllPacedLine(benchmark::State &state)
{
    const QString results = qEnvironmentVariable(childResultsVariable);
    const int processes = qEnvironmentVariableIsSet("SORVANE_BENCH_PROCESSES")
            ? qEnvironmentVariableIntValue("SORVANE_BENCH_PROCESSES")
            : 3;
    if (results.isEmpty() && processes > 1) {
        runInProcesses(state, "^BM_StartAllPacedLine/", processes);
        return;
    }
    const bool xServerCounted = xServerCpuNs() >= 0;
    const int steps = xServerCounted ? 200 : 50;
    const int rounds = xServerCounted ? 3 : int(state.range(0));
    PacedLine &paced = pacedLine();
    if (!paced.error.isEmpty()) {
        state.SkipWithError(qPrintable(paced.error));
        return;
    }
    const QString path = paced.line.stationPath();
    startAllInterleaved(
            state, bench().graph(steps, 1, path), steps, rounds, "station",
            [path] { return openSerial(path); }, QzatGlobal::DEVICE_SERIAL, paced.sim, &paced.line);
    if (!paced.line.isRealTime())
        state.SetLabel("the line's threads run without real-time priority");
    state.counters["steps"] = steps;
    if (!results.isEmpty() && !state.error_occurred())
        writeCounters(state, results);
}

// Both start-up measures end the same way: the window shown, every row created, and the
// events that showing and laying out posted handled. Tearing down is not start-up and is not
// timed on either side.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_StartUpWith200Steps(benchmark::State &state)
{
    const QString graph = bench().graph(200);
    for (auto _ : state) {
        auto app = std::make_unique<Sorvane>();
        app->setDialogs(new SilentDialogs);
        app->loadGraph(graph);
        settle();
        benchmark::DoNotOptimize(app->graphSteps().size());
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
}

// A main window with 200 (or `rows`) rows that addRow adds to a scrolled list, shown (at `size`
// when given) and settled (timed); then torn down (not timed).
void showBareWindow(benchmark::State &state,
                    const std::function<void(QVBoxLayout *list, int i)> &addRow, int rows = 200,
                    const std::function<void()> &settled = {}, const QSize &size = QSize())
{
    auto window = std::make_unique<QMainWindow>();
    if (size.isValid())
        window->resize(size);
    auto *scroll = new QScrollArea(window.get());
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    for (int i = 0; i < rows; ++i)
        addRow(list, i);
    list->addStretch();
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    window->setCentralWidget(scroll);
    window->show();
    settle();
    state.PauseTiming();
    if (settled)
        settled();
    window.reset();
    state.ResumeTiming();
}

// A bare widget program showing the same 200 rows as the program's window, built by hand.
void BM_BareWindowWith200Rows(benchmark::State &state)
{
    SorvaneResources::init();
    const QString address = QString("127.0.0.1:%1").arg(bench().port);
    const QStringList lines
            = {QString("Settings:"), QString(" Reader Interface:     TCP"),
               " Reader Address:       " + address, QString(" Proceed On Zero:      1")};
    for (auto _ : state) {
        showBareWindow(state, [&](QVBoxLayout *list, int) {
            list->addWidget(floorRow("CheckStatusReg", lines).widget);
        });
    }
}

// The earlier, lighter yardstick: rows of two labels, a bar and three plain buttons.
void BM_BareWindowWith200SimpleRows(benchmark::State &state)
{
    for (auto _ : state) {
        showBareWindow(state, [](QVBoxLayout *list, int i) {
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            layout->addWidget(new QLabel(QString("CheckStatusReg_%1").arg(i)));
            layout->addWidget(new QLabel(QString("Settings of step %1").arg(i)));
            layout->addWidget(new QProgressBar);
            layout->addWidget(new QPushButton("Settings"));
            layout->addWidget(new QPushButton("Start From Here"));
            layout->addWidget(new QPushButton("Start Only This"));
            list->addWidget(row);
        });
    }
}

// A graph of every step type in catalogue order, over and over, with the settings the demo
// gives them; the rows' titles and check lines as the program shows them after loading, and
// the size of its window, for the bare window to show the same.
struct AllTypes
{
    QString path;
    QStringList titles;
    QList<QStringList> lines;
    QSize window;
};

const AllTypes &allTypes(int steps)
{
    static QMap<int, AllTypes> made;
    if (made.contains(steps))
        return made[steps];
    AllTypes &graph = made[steps];
    graph.path = bench().dir.filePath(QString("alltypes%1.ini").arg(steps));
    const QStringList types = Controller::taskTypeNames();
    QStringList names;
    for (int i = 0; i < steps; ++i)
        names << types.at(i % types.size());
    {
        QSettings file(graph.path, QSettings::IniFormat);
        file.setValue("Graph/Tasks", names.join(","));
        file.setValue("Graph/ReportPath", "reports");
        file.setValue("Graph/ReaderInterface", 1);
        file.setValue("Graph/ReaderAddress", QString("127.0.0.1:%1").arg(bench().port));
        file.sync();
    }
    Sorvane app;
    app.setDialogs(new SilentDialogs);
    app.loadGraph(graph.path);
    graph.window = app.mainWindow()->size();
    rowTexts(app, &graph.titles, &graph.lines);
    return graph;
}

// Start-up with a graph of all 18 step types in turn (state.range(0) steps): the program made,
// the graph loaded and every step checked, the window shown and settled. Memory is the heap in
// use from before the program is made to the settled window.
void BM_StartUpAllTypes(benchmark::State &state)
{
    const ConsoleToFile console(bench().console());
    const AllTypes &graph = allTypes(int(state.range(0)));
    long grown = 0;
    for (auto _ : state) {
        const long before = heapInUseKiB();
        auto app = std::make_unique<Sorvane>();
        app->setDialogs(new SilentDialogs);
        app->loadGraph(graph.path);
        showWindow(*app);
        benchmark::DoNotOptimize(app->graphSteps().size());
        state.PauseTiming();
        grown = heapInUseKiB() - before;
        app.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["heap_KiB"] = double(grown);
}

// The bare window with the same rows (the titles and check lines the program showed) in a window
// of the program's size: as many rows in sight, as many pixels painted. The program's tool
// buttons, Start All button and report dock have no counterpart here.
void BM_BareWindowAllTypes(benchmark::State &state)
{
    SorvaneResources::init();
    const AllTypes &graph = allTypes(int(state.range(0)));
    long grown = 0;
    for (auto _ : state) {
        const long before = heapInUseKiB();
        showBareWindow(
                state,
                [&](QVBoxLayout *list, int i) {
                    list->addWidget(floorRow(graph.titles.at(i), graph.lines.at(i)).widget);
                },
                graph.titles.size(), [&] { grown = heapInUseKiB() - before; }, graph.window);
    }
    state.counters["heap_KiB"] = double(grown);
}

// Resident memory after the 2nd and after the 20th of 20 runs of the 100-step graph, the
// window shown.
void BM_Memory20Runs(benchmark::State &state)
{
    const ConsoleToFile console(bench().console());
    for (auto _ : state) {
        Sorvane app;
        app.setDialogs(new SilentDialogs);
        showWindow(app);
        app.loadGraph(bench().graph(100));
        long second = 0;
        long last = 0;
        for (int run = 1; run <= 20; ++run) {
            runAll(app);
            bench().clearReports();
            bench().forgetFrames();
            QCoreApplication::processEvents();
            if (run == 2)
                second = residentKiB();
            last = residentKiB();
        }
        state.counters["rss_after_2nd_KiB"] = double(second);
        state.counters["rss_after_20th_KiB"] = double(last);
        state.counters["growth_KiB"] = double(last - second);
    }
}

// The same measure for the bare loop of reader operations: what the library itself keeps.
void BM_MemoryBareLoop20Runs(benchmark::State &state)
{
    const ConsoleToFile console(bench().console());
    const quint16 port = bench().port;
    for (auto _ : state) {
        long second = 0;
        long last = 0;
        for (int run = 1; run <= 20; ++run) {
            bareRun(
                    100, [&] { return openTcp(port); }, QzatGlobal::DEVICE_TCP);
            bench().forgetFrames();
            QCoreApplication::processEvents();
            if (run == 2)
                second = residentKiB();
            last = residentKiB();
        }
        state.counters["rss_after_2nd_KiB"] = double(second);
        state.counters["rss_after_20th_KiB"] = double(last);
        state.counters["growth_KiB"] = double(last - second);
    }
}

// A long shift in one process: 200 Start All runs of a 20-step graph (the five step types in
// turn), the window shown. Each run is timed by itself, from the request to the written
// report; the counters give runs 1, 50, 100 and 200 (time in ms, resident memory in KiB) and
// the growth from run 50 to run 200.
void BM_LongShift200Runs(benchmark::State &state)
{
    const ConsoleToFile console(bench().console());
    for (auto _ : state) {
        Sorvane app;
        app.setDialogs(new SilentDialogs);
        showWindow(app);
        if (!app.loadGraph(bench().graph(20, shiftTypes().size()))) {
            state.SkipWithError("graph not loaded");
            return;
        }
        QElapsedTimer clock;
        for (int run = 1; run <= 200; ++run) {
            clock.start();
            if (!runAll(app)) {
                state.SkipWithError("run failed");
                return;
            }
            const double ms = clock.nsecsElapsed() / 1e6;
            bench().clearReports();
            bench().forgetFrames();
            QCoreApplication::processEvents();
            if (run == 1 || run == 50 || run == 100 || run == 200) {
                state.counters[QString("run%1_ms").arg(run, 3, 10, QChar('0')).toStdString()] = ms;
                state.counters[QString("rss%1_KiB").arg(run, 3, 10, QChar('0')).toStdString()]
                        = double(residentKiB());
            }
        }
        state.counters["growth_50_200_KiB"]
                = state.counters["rss200_KiB"].value - state.counters["rss050_KiB"].value;
    }
}

} // namespace

// Wall time throughout (UseRealTime): rates and times are per second of the clock on the wall.
// The interleaved cases run once, their argument being the number of rounds.
BENCHMARK(BM_StartAllPacedLine)
        ->Arg(5)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
BENCHMARK(BM_StartAllTcp)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartUpWith200Steps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWindowWith200Rows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWindowWith200SimpleRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartUpAllTypes)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWindowAllTypes)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memory20Runs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MemoryBareLoop20Runs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LongShift200Runs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
