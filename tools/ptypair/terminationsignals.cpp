/*
 * Turns SIGINT and SIGTERM into an ordinary quit of the event loop, through a socket pair watched
 * by a notifier; does nothing outside Unix.
 */
#include "terminationsignals.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#    include <csignal>
#    include <sys/socket.h>
#    include <unistd.h>
#    include <QSocketNotifier>

namespace {

// A signal only writes a byte; the event loop then quits.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // A handler may make only async-signal-safe calls: write() is one, QCoreApplication::quit() is
    // not.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

void quitOnTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}
#else
void quitOnTerminationSignals() { }
#endif
