#ifndef EXTERNALPROGRAM_H
#define EXTERNALPROGRAM_H

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class Controller;
class QTimer;

// The outside program a step starts and waits for: started with a time limit, its end
// reported once per start, killed when the step goes. GUI thread only.
class ExternalProgram : public QObject
{
    Q_OBJECT
public:
    enum Option {
        NoOptions = 0,
        KeepOutput = 0x1, // the output stays readable until the next start; else it is dropped
        FloatingProgress = 0x2, // the step shows floating progress while the program runs
    };
    Q_DECLARE_FLAGS(Options, Option)

    static const int StartTimeoutMs = 2000;

    ExternalProgram(Controller *step, Options options);
    ~ExternalProgram() override;

    // Starts the program with each argument as one argument of its own; false when it did
    // not start in time (then it is not running, and no end follows).
    bool start(const QString &program, const QStringList &arguments);

    // What the program of the last start wrote (with KeepOutput).
    QByteArray readStandardOutput() { return process->readAllStandardOutput(); }
    QByteArray readStandardError() { return process->readAllStandardError(); }

signals:
    // Once for every successful start.
    void ended(int exitCode, QProcess::ExitStatus exitStatus);

private:
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void stop();

    QProcess *process;
    QTimer *progressTimer = nullptr;
    bool waiting = false; // a started program's end is still to come
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ExternalProgram::Options)

#endif // EXTERNALPROGRAM_H
