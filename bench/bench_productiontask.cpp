// A task row's terminal taking one long message from its step: the row is shown (offscreen)
// at the main window's row size, the message is appended through the step's signal and the
// events that appending posted (layout, paint) are handled, and any layout left for later is
// finished. Building the message and the row and emptying the terminal between iterations are
// not timed.
//
// Shapes: "line", one line without a blank (a hex dump); "words", blanks every 8 characters;
// "lines", a line feed every 80 characters (a tool's output).
//
// A task row's repaints during one step, as the main window shows the row that runs: the row
// shown (offscreen) at the main window's row size, its step cleared, running, then succeeded
// with the bar full, the whole row painted at once after each change (the row coming into
// view). CPU time is the main thread's.
#include "controller.h"
#include "productiontask.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

class BenchStep : public Controller
{
public:
    BenchStep()
        : Controller(QStringLiteral("Update"), QStringLiteral("Update"), false, false, false, 0, 1,
                     nullptr, nullptr)
    { }
    void say(const QString &text) { showMessage(text); }
    void enter(Controller::STATE s) { setState(s); }
    void finish(bool ok) { setResult(ok); }
    void loadSettings(QDir) override { }
    bool checkSettings() override { return true; }
    void saveSettings(QDir) override { }
    void showSettings() override { }

protected:
    void run() override { }
};

enum Shape { OneLine, Words, Lines };

QString message(int length, Shape shape)
{
    QString text;
    text.reserve(length);
    const QString digits = QStringLiteral("0123456789abcdef");
    for (int i = 0; i < length; ++i) {
        if (shape == Words && i % 8 == 7)
            text += QLatin1Char(' ');
        else if (shape == Lines && i % 80 == 79)
            text += QLatin1Char('\n');
        else
            text += digits.at(i % 16);
    }
    return text;
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void BM_AppendLongMessage(benchmark::State &state)
{
    const int length = int(state.range(0));
    const QString text = message(length, Shape(state.range(1)));
    BenchStep step;
    ProductionTask row(&step);
    row.resize(1000, 160);
    row.show();
    settle();
    auto *terminal = row.findChild<QTextBrowser *>(QStringLiteral("textBrowser"));
    for (auto _ : state) {
        step.say(text);
        settle();
        // Layout left for later timer events is finished here, so that all of it is timed.
        benchmark::DoNotOptimize(terminal->document()->size());
        state.PauseTiming();
        if (terminal->document()->characterCount() < length) {
            state.SkipWithError("message not shown");
            break;
        }
        step.clear();
        settle();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * length);
}

void BM_RowRepaintsOfAStep(benchmark::State &state)
{
    BenchStep step;
    ProductionTask row(&step);
    row.resize(1000, 160);
    row.show();
    settle();
    step.say(QStringLiteral("Settings:"));
    for (auto _ : state) {
        step.clear();
        step.enter(Controller::Running);
        row.repaint();
        step.finish(true);
        row.repaint();
        // What the changes posted (layout requests, updates already painted) is handled.
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace

BENCHMARK(BM_RowRepaintsOfAStep);
BENCHMARK(BM_AppendLongMessage)
        ->ArgNames({"chars", "shape"})
        ->ArgsProduct({{10000, 200000, 1000000}, {OneLine, Words, Lines}})
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
