// The main of every benchmark: the reader library's sockets and threads need an application
// object, which Google Benchmark's own main does not make. Benchmarks of production steps get
// a widget application (their steps own dialogs), on the offscreen platform unless another
// one is asked for.

#include <benchmark/benchmark.h>

#ifdef BENCH_WITH_WIDGETS
#    include "privateruntimefolder.h"
#    include "sorvanestyle.h"

#    include <QApplication>
#else
#    include <QCoreApplication>
#endif

int main(int argc, char **argv)
{
#ifdef BENCH_WITH_WIDGETS
    // Windows are measured, not looked at.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's style, as its main sets it.
    QApplication::setStyle(QStringLiteral("fusion"));
    const PrivateRuntimeFolder runtime;
    QApplication app(argc, argv);
    SorvaneStyle::install();
#else
    QCoreApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
