// The application object at work: Start All of a 100-step graph of plain reader steps against
// the simulated reader over TCP on 127.0.0.1, beside the same reader operations done by a bare
// loop over the library; start-up with a 200-step graph loaded, beside a bare widget program
// showing the same 200 rows (and, as a lighter yardstick, 200 rows of plain widgets); and
// resident memory over 20 runs.
#include "controller.h"
#include "documentationcontroller.h"
#include "qzatreaderfactory.h"
#include "qzatreaderinterface.h"
#include "simreader.h"
#include "sorvane.h"
#include "sorvanedialogs.h"
#include "sorvaneresources.h"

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

struct Bench
{
    QTemporaryDir dir;
    SimReader sim;
    quint16 port = 0;

    Bench()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
        port = sim.listenTcp();
        QDir().mkpath(dir.filePath("reports"));
    }

    QString graph(int steps)
    {
        const QString path = dir.filePath(QString("graph%1.ini").arg(steps));
        QStringList names;
        for (int i = 0; i < steps; ++i)
            names << "Check Status Register";
        QSettings file(path, QSettings::IniFormat);
        file.setValue("Graph/Tasks", names.join(","));
        file.setValue("Graph/ReportPath", "reports");
        file.setValue("Graph/LongWaitTime", 0);
        file.setValue("Graph/ShortWaitTime", 0);
        file.setValue("Graph/ReaderInterface", 1);
        file.setValue("Graph/ReaderAddress", QString("127.0.0.1:%1").arg(port));
        // The register reads as zero: no operator question.
        for (int i = 0; i < steps; ++i)
            file.setValue(QString("CheckStatusReg_%1/ProceedOnZero").arg(i), true);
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

long residentKiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

void BM_StartAll100ReaderSteps(benchmark::State &state)
{
    Sorvane app;
    app.setDialogs(new SilentDialogs);
    app.mainWindow()->hide();
    if (!app.loadGraph(bench().graph(100))) {
        state.SkipWithError("graph not loaded");
        return;
    }
    for (auto _ : state) {
        if (!runAll(app)) {
            state.SkipWithError("run failed");
            break;
        }
        state.PauseTiming();
        bench().clearReports();
        bench().forgetFrames();
        state.ResumeTiming();
    }
    state.counters["steps/s"]
            = benchmark::Counter(100.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// The same reader operations as one status-register step, by hand: connect, identify (which
// reads the register), release; the step restores nothing.
void BM_BareLoop100ReaderRuns(benchmark::State &state)
{
    const quint16 port = bench().port;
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
    }
    state.counters["steps/s"]
            = benchmark::Counter(100.0 * state.iterations(), benchmark::Counter::kIsRate);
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

// A main window with 200 rows that addRow adds to a scrolled list, shown and settled (timed);
// then torn down (not timed).
void showBareWindow(benchmark::State &state,
                    const std::function<void(QVBoxLayout *list, int i)> &addRow)
{
    auto window = std::make_unique<QMainWindow>();
    auto *scroll = new QScrollArea(window.get());
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    for (int i = 0; i < 200; ++i)
        addRow(list, i);
    list->addStretch();
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    window->setCentralWidget(scroll);
    window->show();
    settle();
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
}

// A bare widget program showing the same 200 rows as the program's window, built by hand: a
// framed row of 160 pixels with the state image, the three buttons with their icons, the
// title, a terminal holding the same check lines, and a progress bar.
void BM_BareWindowWith200Rows(benchmark::State &state)
{
    SorvaneResources::init();
    const QPixmap idle(":/button/box_white");
    const QIcon startFromHere(":/button/play_down");
    const QIcon startOnly(":/button/start");
    const QIcon settings(":/button/preferences");
    const QString address = QString("127.0.0.1:%1").arg(bench().port);
    for (auto _ : state) {
        showBareWindow(state, [&](QVBoxLayout *list, int) {
            auto *row = new QFrame;
            row->setFrameShape(QFrame::Box);
            row->setFixedHeight(160);
            auto *grid = new QGridLayout(row);
            auto *image = new QLabel;
            image->setFixedWidth(32);
            image->setPixmap(idle);
            grid->addWidget(image, 0, 0, 4, 1);
            auto *buttons = new QHBoxLayout;
            buttons->addWidget(new QPushButton(startFromHere, "Start From Here"));
            buttons->addWidget(new QPushButton(startOnly, "Start Only This"));
            buttons->addStretch();
            buttons->addWidget(new QPushButton(settings, "Settings"));
            grid->addLayout(buttons, 0, 1);
            auto *text = new QHBoxLayout;
            auto *title = new QLabel("CheckStatusReg");
            title->setFixedWidth(200);
            QFont bold = title->font();
            bold.setPointSize(16);
            bold.setBold(true);
            title->setFont(bold);
            text->addWidget(title);
            auto *terminal = new QTextBrowser;
            for (const QString &line :
                 {QString("Settings:"), QString(" Reader Interface:     TCP"),
                  " Reader Address:       " + address, QString(" Proceed On Zero:      1")})
                terminal->append(line);
            text->addWidget(terminal);
            grid->addLayout(text, 2, 1);
            grid->addWidget(new QProgressBar, 3, 1);
            list->addWidget(row);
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

// Resident memory after the 2nd and after the 20th of 20 runs of the 100-step graph.
void BM_Memory20Runs(benchmark::State &state)
{
    for (auto _ : state) {
        Sorvane app;
        app.setDialogs(new SilentDialogs);
        app.mainWindow()->hide();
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

} // namespace

BENCHMARK(BM_StartAll100ReaderSteps)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BareLoop100ReaderRuns)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_StartUpWith200Steps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowWith200Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowWith200SimpleRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory20Runs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MemoryBareLoop20Runs)->Unit(benchmark::kMillisecond)->Iterations(1);
