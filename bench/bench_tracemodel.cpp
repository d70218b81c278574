// The trace view model taking trace lines one by one, as its slot receives them from the trace
// signal sink, into a fresh model with no view attached. The lines (real trace-line layout,
// four threads) are built before the timed region; dropping the model is not timed.
#include "qzattracemodel.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <memory>

namespace {

QStringList traceLines(int count)
{
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("[10:%1:%2.%3] ProtocolHandler          |0x%4| - Get Reader Name"
                                " - OK : Reader Name = MOX %5")
                         .arg(i / 60000 % 60, 2, 10, QLatin1Char('0'))
                         .arg(i / 1000 % 60, 2, 10, QLatin1Char('0'))
                         .arg(i % 1000, 3, 10, QLatin1Char('0'))
                         .arg(0x1a2b + i % 4, 4, 16, QLatin1Char('0'))
                         .arg(i);
    return lines;
}

void BM_TraceModelAppend(benchmark::State &state)
{
    const QStringList lines = traceLines(int(state.range(0)));
    for (auto _ : state) {
        auto model = std::make_unique<QzatTraceModel>();
        for (const QString &line : lines)
            model->trace(line);
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["s/line"]
            = benchmark::Counter(double(state.range(0)) * state.iterations(),
                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                 benchmark::Counter::OneK::kIs1000);
}

} // namespace

BENCHMARK(BM_TraceModelAppend)
        ->ArgName("lines")
        ->Arg(10000)
        ->Arg(50000)
        ->Arg(100000)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
