#include "externalprogram.h"

#include "controller.h"

#include <QTimer>

ExternalProgram::ExternalProgram(Controller *step, Options options)
    : QObject(step)
    , process(new QProcess(this))
{
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &ExternalProgram::processFinished);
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
    if (progressTimer)
        progressTimer->start();
    return true;
}

void ExternalProgram::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (!waiting)
        return;
    waiting = false;
    if (progressTimer)
        progressTimer->stop();
    emit ended(exitCode, exitStatus);
}
