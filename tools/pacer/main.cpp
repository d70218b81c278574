// serialpacer: a serial cable at a real baud rate between two pseudo-terminals.
//
//   build/tools/serialpacer --station-link /tmp/station --peer-link /tmp/reader
//
// prints "station PATH" and "peer PATH", the two ends to open (the links when given), then
// "ready", and passes bytes both ways at 115200 baud 8N1 (11,520 bytes per second in each
// direction) until it is interrupted or terminated. On the way out it prints how many bytes
// went each way and removes the links.
#include "serialpacer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("serialpacer"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
            QStringLiteral("Passes bytes between two pseudo-terminals at the pace of a serial "
                           "line, each direction on its own."));
    parser.addHelpOption();
    const QCommandLineOption baudOption(QStringLiteral("baud"),
                                        QStringLiteral("Line speed (default 115200)."),
                                        QStringLiteral("rate"), QStringLiteral("115200"));
    const QCommandLineOption bitsOption(
            QStringLiteral("bits"),
            QStringLiteral("Bits per character with start and stop bits (default 10: 8N1)."),
            QStringLiteral("count"), QStringLiteral("10"));
    const QCommandLineOption stationOption(
            QStringLiteral("station-link"),
            QStringLiteral("Symbolic link to make to the station's end."), QStringLiteral("path"));
    const QCommandLineOption peerOption(QStringLiteral("peer-link"),
                                        QStringLiteral("Symbolic link to make to the peer's end."),
                                        QStringLiteral("path"));
    parser.addOptions({baudOption, bitsOption, stationOption, peerOption});
    parser.process(app);

    bool baudOk = false;
    bool bitsOk = false;
    const int baud = parser.value(baudOption).toInt(&baudOk);
    const int bits = parser.value(bitsOption).toInt(&bitsOk);
    if (!baudOk || baud <= 0 || !bitsOk || bits <= 0) {
        std::fprintf(stderr, "serialpacer: --baud and --bits take positive numbers\n");
        return 2;
    }

    // The signals are taken below by sigwait, in this thread only: block them before the
    // pacing threads start, so that they inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SerialPacer pacer(baud, bits);
    if (!pacer.start(parser.value(stationOption), parser.value(peerOption))) {
        std::fprintf(stderr, "serialpacer: %s\n", qPrintable(pacer.errorString()));
        return 1;
    }
    if (!pacer.isRealTime())
        std::fprintf(stderr,
                     "serialpacer: no real-time priority: on a busy machine bytes may "
                     "come late\n");
    std::printf("station %s\npeer %s\nready\n", qPrintable(pacer.stationPath()),
                qPrintable(pacer.peerPath()));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    const quint64 toPeer = pacer.bytesToPeer();
    const quint64 toStation = pacer.bytesToStation();
    pacer.stop();
    std::printf("passed %llu bytes to the peer, %llu to the station\n",
                static_cast<unsigned long long>(toPeer),
                static_cast<unsigned long long>(toStation));
    return 0;
}
