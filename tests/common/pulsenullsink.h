#ifndef PULSENULLSINK_H
#define PULSENULLSINK_H

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private PulseAudio daemon with a null sink as its only output, in a runtime folder of its
// own. start() points this process's audio clients at it (PULSE_SERVER); call it before the
// first audio object of the process is made. At its end the sound manager's player ends first.
class PulseNullSink
{
public:
    PulseNullSink();
    ~PulseNullSink();

    bool start(QString *error);
    // Ends the daemon at once, as a lost sound server.
    void kill();
    // Removes the null sink: the server kills every stream playing into it.
    bool removeSink();
    QString server() const { return m_server; }
    QString log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_server;
};

#endif // PULSENULLSINK_H
