// The application object at work, as an operator runs it: the main window shown (offscreen
// platform: every paint is done, nothing reaches a screen) and the console trace at the level
// the program ships with (3; its lines go to a file in place of a terminal, the drawing of a
// terminal being the terminal program's work). Beside each case stands a bare loop of the same
// library calls without the application. Times and rates are wall time (steps/s counts steps
// per second of wall time): the station waits on its peer, so CPU time would hide the waits.
//
// - Start All of a 100-step graph of "Check Status Register" steps against the simulated reader
//   over TCP on 127.0.0.1 (in this process, on threads of its own), with the window shown
//   (and, to tell the drawing from the rest, hidden), beside a bare loop of the same library
//   calls: per step a TCP connection, the reader object, its identification (which reads the
//   status register) and its release. Both sides send the reader the same 28 frames
//   per step, byte for byte and in the same order (the frames/step counter shows the count);
//   the step's report values (identity, register) are what identification already read. The
//   simulated reader answers every parameter the station reads, as a MOX reader does, so no
//   read ends refused on either side.
// - Start-up with a 200-step graph loaded, beside a bare widget program showing the same 200
//   rows (and, as a lighter yardstick, 200 rows of plain widgets); and start-up with a graph
//   of all 18 step types in turn, 200 and 1000 steps, time and heap in use: the program made,
//   the graph loaded, every step checked and the window settled, beside a bare window of the
//   program's size showing the same rows (the row's widgets, titles and check lines) without
//   steps, tool buttons or report dock.
// - Resident memory over 20 runs, for the program and for the bare loop.
// - A long shift: 200 Start All runs of a 20-step graph of five reader step types, with the
//   time and the resident memory of runs 1, 50, 100 and 200.
// Not timed anywhere: clearing the report folder and the simulated reader's record of received
// frames between runs (the peer's bookkeeping, not the station's), and tearing windows down.
#include "controller.h"
#include "documentationcontroller.h"
#include "productiontask.h"
#include "qzatreaderfactory.h"
#include "qzatreaderinterface.h"
#include "qzattrace.h"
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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <malloc.h>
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
    // steps only).
    QString graph(int steps, int types = 1)
    {
        const QString path = dir.filePath(QString("graph%1-%2.ini").arg(steps).arg(types));
        QStringList names;
        for (int i = 0; i < steps; ++i)
            names << shiftTypes().at(i % types).name;
        QSettings file(path, QSettings::IniFormat);
        file.setValue("Graph/Tasks", names.join(","));
        file.setValue("Graph/ReportPath", "reports");
        file.setValue("Graph/LongWaitTime", 0);
        file.setValue("Graph/ShortWaitTime", 0);
        file.setValue("Graph/ReaderInterface", 1);
        file.setValue("Graph/ReaderAddress", QString("127.0.0.1:%1").arg(port));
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

// The program as an operator sees it: the window shown and laid out before anything is timed.
void showWindow(Sorvane &app)
{
    app.mainWindow()->show();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// One Start All of the 100-step graph per iteration, from the button's request to the written
// report; the window is shown and repaints as the rows and the report dock change (or, as a
// yardstick for what the drawing costs, is hidden again before the graph is loaded: every
// row still takes its states, texts and values, nothing is laid out or painted). Not timed:
// making the program, showing the window and loading the graph (once), and between runs the
// report folder's clearing and the simulated reader's record of frames.
void startAll100ReaderSteps(benchmark::State &state, bool windowShown)
{
    const ConsoleToFile console(bench().console());
    Sorvane app;
    app.setDialogs(new SilentDialogs);
    showWindow(app);
    if (!windowShown)
        app.mainWindow()->hide();
    if (!app.loadGraph(bench().graph(100))) {
        state.SkipWithError("graph not loaded");
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        if (!runAll(app)) {
            state.SkipWithError("run failed");
            break;
        }
        state.PauseTiming();
        frames = bench().sim.receivedFrameCount();
        bench().clearReports();
        bench().forgetFrames();
        state.ResumeTiming();
    }
    state.counters["steps/s"]
            = benchmark::Counter(100.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["frames/step"] = frames / 100.0;
}

void BM_StartAll100ReaderSteps(benchmark::State &state)
{
    startAll100ReaderSteps(state, true);
}

void BM_StartAll100ReaderStepsWindowHidden(benchmark::State &state)
{
    startAll100ReaderSteps(state, false);
}

// The same library calls as one status-register step, by hand, 100 times per iteration:
// connect (TCP, the same connect timeout), make the reader object, identify it (which reads
// the register and the identity the step reports), read the register, release; the step
// restores nothing, so neither does this. The same trace set-up as the program's side. Not
// timed: the simulated reader's record of frames, forgotten between iterations as on the
// program's side.
void BM_BareLoop100ReaderRuns(benchmark::State &state)
{
    const ConsoleToFile console(bench().console());
    const quint16 port = bench().port;
    int frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            auto *socket = new QTcpSocket;
            socket->connectToHost(QHostAddress::LocalHost, port, QIODevice::ReadWrite);
            if (!socket->waitForConnected(2000)) {
                delete socket;
                state.SkipWithError("no connection");
                return;
            }
            QzatReaderInterface *reader = QzatReaderFactory::getReader(socket, 1);
            if (!reader || reader->initDevice() != 0) {
                delete reader;
                state.SkipWithError("no reader");
                return;
            }
            benchmark::DoNotOptimize(reader->statusRegister());
            delete reader;
        }
        state.PauseTiming();
        frames = bench().sim.receivedFrameCount();
        bench().forgetFrames();
        state.ResumeTiming();
    }
    state.counters["steps/s"]
            = benchmark::Counter(100.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["frames/step"] = frames / 100.0;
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

// A vertical or horizontal sunken line, as the row's form draws its separators.
QFrame *bareLine(QFrame::Shape shape)
{
    auto *line = new QFrame;
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The program's task row built by hand, widget for widget as its form has it: a row of 160
// pixels holding a framed panel in the form's colours, with the state image, the three
// buttons with their icons, the title, a terminal holding `lines`, a progress bar and the
// three separator lines. What the program does beyond showing these (object names, the
// terminal's state colour, the scroll bars' own palettes, the connections to its step) is
// left out: that is the program's cost.
QWidget *bareRow(const QString &title, const QStringList &lines)
{
    static const QPixmap idle(":/button/box_white");
    static const QIcon startFromHere(":/button/play_down");
    static const QIcon startOnly(":/button/start");
    static const QIcon settings(":/button/preferences");
    static const QPalette panel = [] {
        const QBrush white(QColor(255, 255, 255));
        const QBrush grey(QColor(212, 208, 198));
        QPalette colours;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            colours.setBrush(group, QPalette::Base, white);
            colours.setBrush(group, QPalette::Window, grey);
        }
        colours.setBrush(QPalette::Disabled, QPalette::Base, grey);
        colours.setBrush(QPalette::Disabled, QPalette::Window, grey);
        return colours;
    }();
    auto *row = new QWidget;
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    row->setFixedHeight(160);
    row->setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(row);
    outer->setContentsMargins(3, 3, 3, 3);
    auto *frame = new QFrame;
    frame->setPalette(panel);
    frame->setAutoFillBackground(true);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    outer->addWidget(frame);
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);
    auto *image = new QLabel;
    image->setFixedWidth(32);
    image->setPixmap(idle);
    grid->addWidget(image, 0, 0, 4, 1);
    grid->addWidget(bareLine(QFrame::VLine), 0, 1, 4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(startFromHere, "Start From Here"));
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    buttons->addWidget(new QPushButton(startOnly, "Start Only This"));
    buttons->addStretch();
    buttons->addWidget(new QPushButton(settings, "Settings"));
    grid->addLayout(buttons, 0, 2);
    grid->addWidget(bareLine(QFrame::HLine), 1, 2);
    auto *text = new QHBoxLayout;
    auto *name = new QLabel(title);
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    name->setFixedWidth(200);
    QFont bold;
    bold.setPointSize(16);
    bold.setBold(true);
    name->setFont(bold);
    name->setWordWrap(true);
    text->addWidget(name);
    text->addWidget(bareLine(QFrame::VLine));
    auto *terminal = new QTextBrowser;
    QFont terminalFont;
    terminalFont.setFamily("Terminal");
    terminal->setFont(terminalFont);
    for (const QString &line : lines)
        terminal->append(line);
    text->addWidget(terminal);
    grid->addLayout(text, 2, 2);
    grid->addWidget(new QProgressBar, 3, 2);
    return row;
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
            list->addWidget(bareRow("CheckStatusReg", lines));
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
    for (ProductionTask *row : app.mainWindow()->tasks()) {
        graph.titles << row->findChild<QLabel *>("taskTitleLabel")->text();
        graph.lines << row->findChild<QTextBrowser *>("textBrowser")->toPlainText().split('\n');
    }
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
                    list->addWidget(bareRow(graph.titles.at(i), graph.lines.at(i)));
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
            for (int i = 0; i < 100; ++i) {
                auto *socket = new QTcpSocket;
                socket->connectToHost(QHostAddress::LocalHost, port, QIODevice::ReadWrite);
                if (!socket->waitForConnected(2000)) {
                    delete socket;
                    continue;
                }
                QzatReaderInterface *reader = QzatReaderFactory::getReader(socket, 1);
                if (reader && reader->initDevice() == 0)
                    benchmark::DoNotOptimize(reader->statusRegister());
                delete reader;
            }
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
BENCHMARK(BM_StartAll100ReaderSteps)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_StartAll100ReaderStepsWindowHidden)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3.0)
        ->UseRealTime();
BENCHMARK(BM_BareLoop100ReaderRuns)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_StartUpWith200Steps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWindowWith200Rows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWindowWith200SimpleRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartUpAllTypes)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWindowAllTypes)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memory20Runs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MemoryBareLoop20Runs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LongShift200Runs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
