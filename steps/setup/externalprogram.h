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
// reported once per start, killed when it runs past its end limit or when the step goes.
// GUI thread only.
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
    // Long enough for a real flash; a tool still running then hangs and holds the station.
    static const int DefaultEndLimitMs = 10 * 60 * 1000;

    ExternalProgram(Controller *step, Options options);
    ~ExternalProgram() override;

    // Starts the program with each argument as one argument of its own; false when it did
    // not start in time (then it is not running, and no end follows).
    bool start(const QString &program, const QStringList &arguments);

    // What the program of the last start wrote (with KeepOutput).
    QByteArray readStandardOutput() { return process->readAllStandardOutput(); }
    QByteArray readStandardError() { return process->readAllStandardError(); }

    // How long a started program may run before it is killed (positive); for a program
    // running now, counted from this call.
    void setEndLimit(int ms);
    int endLimit() const { return endLimitMs; }
    // A limit for the operator: "10 minutes", "1 minute", "1.5 seconds".
    static QString durationText(int ms);

signals:
    // Once for every successful start: ended when the program ended by itself, else
    // timedOut once it has been killed at the end limit (limit as durationText).
    void ended(int exitCode, QProcess::ExitStatus exitStatus);
    void timedOut(const QString &limit);

private:
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void endLimitReached();
    void stop();

    QProcess *process;
    QTimer *progressTimer = nullptr;
    QTimer *endTimer;
    int endLimitMs = DefaultEndLimitMs;
    bool waiting = false; // a started program's end is still to come
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ExternalProgram::Options)

#endif // EXTERNALPROGRAM_H
