#include "externalprogram.h"

#include "controller.h"

#include <QTimer>

ExternalProgram::ExternalProgram(Controller *step, Options options)
    : QObject(step)
    , process(new QProcess(this))
    , endTimer(new QTimer(this))
{
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &ExternalProgram::processFinished);
    endTimer->setSingleShot(true);
    connect(endTimer, &QTimer::timeout, this, &ExternalProgram::endLimitReached);
    if (!(options & KeepOutput)) {
        // The output is of no use to the step: drop it as it comes.
        connect(process, &QProcess::readyReadStandardOutput, process,
                [this] { process->readAllStandardOutput(); });
        connect(process, &QProcess::readyReadStandardError, process,
                [this] { process->readAllStandardError(); });
    }
    if (options & FloatingProgress) {
        progressTimer = new QTimer(this);
        progressTimer->setInterval(25);
        connect(progressTimer, &QTimer::timeout, step, &Controller::progressFloating);
    }
}

ExternalProgram::~ExternalProgram()
{
    // No end notification may reach a step (or a run) that is being torn down.
    process->disconnect();
    stop();
}

void ExternalProgram::stop()
{
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(StartTimeoutMs);
    }
}

bool ExternalProgram::start(const QString &program, const QStringList &arguments)
{
    // What a failure shows holds only this start's output.
    if (process->isOpen()) {
        process->readAllStandardError();
        process->readAllStandardOutput();
    }
    process->start(program, arguments, QIODevice::ReadWrite);
    if (!process->waitForStarted(StartTimeoutMs)) {
        // A start that comes too late must not end the run a second time.
        stop();
        return false;
    }
    waiting = true;
    endTimer->start(endLimitMs);
    if (progressTimer)
        progressTimer->start();
    return true;
}

void ExternalProgram::setEndLimit(int ms)
{
    endLimitMs = qMax(1, ms);
    if (waiting)
        endTimer->start(endLimitMs);
}

void ExternalProgram::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (!waiting)
        return;
    waiting = false;
    endTimer->stop();
    if (progressTimer)
        progressTimer->stop();
    emit ended(exitCode, exitStatus);
}

void ExternalProgram::endLimitReached()
{
    if (!waiting)
        return;
    // Not waiting any more: the end that the kill brings is no end of the program's own.
    waiting = false;
    if (progressTimer)
        progressTimer->stop();
    stop();
    emit timedOut(durationText(endLimitMs));
}

QString ExternalProgram::durationText(int ms)
{
    if (ms % 60000 == 0) {
        const int minutes = ms / 60000;
        return minutes == 1 ? tr("1 minute") : tr("%1 minutes").arg(minutes);
    }
    if (ms == 1000)
        return tr("1 second");
    QString seconds = QString::number(ms / 1000.0, 'f', 3);
    while (seconds.endsWith(QLatin1Char('0')))
        seconds.chop(1);
    if (seconds.endsWith(QLatin1Char('.')))
        seconds.chop(1);
    return tr("%1 seconds").arg(seconds);
}
