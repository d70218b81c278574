/*
 * Runs a private PulseAudio daemon with a null sink and points the test process at it through
 * environment variables. start() keeps the daemon's socket, state and log in one temporary folder
 * and succeeds once the socket exists. After that removeSink() takes away just the output, and
 * kill() the whole server. Audio clients have to connect after start(), since only then do the
 * variables lead them here.
 */
#include "pulsenullsink.h"

#include "soundmanager.h"
#include "soundplayer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

PulseNullSink::PulseNullSink() = default;

PulseNullSink::~PulseNullSink()
{
    // The process's player ends before its server does: a server that goes away while a sound
    // is being fed can leave the audio plugin's lock held, and the process's end waits for it.
    if (SoundManager::instance())
        SoundManager::instance()->player()->stop();
    kill();
}

bool PulseNullSink::start(QString *error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty() || !m_dir.isValid()) {
        *error = QStringLiteral("pulseaudio is not installed or no temporary folder");
        return false;
    }
    const QString root = m_dir.path();
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QDir().mkpath(root + QStringLiteral("/state"));
    const QString socket = root + QStringLiteral("/native");

    // Only the daemon gets this changed copy. Home, runtime, configuration and state all point
    // into the temporary folder, away from the user's own sound server and its settings.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/runtime/pulse"));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), root + QStringLiteral("/state"));
    // An inherited server address or session bus would tie the daemon to the user's session.
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_daemon.setProcessEnvironment(env);
    m_daemon.setStandardOutputFile(root + QStringLiteral("/daemon.log"));
    // Both channels share one file. The first opens it empty, and the second must append, or it
    // would cut off what is already there.
    m_daemon.setStandardErrorFile(root + QStringLiteral("/daemon.log"), QIODevice::Append);
    // No configuration files: only the two modules below. It refuses nothing as root.
    m_daemon.start(
            program,
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=false"),
             QStringLiteral("--system=false"), QStringLiteral("--log-target=stderr"),
             QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=tests_null"),
             QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    // With --daemonize=no the child is the server itself, so state() and kill() act on the real
    // daemon. The idle time of -1 keeps it up while no client is connected.
    if (!m_daemon.waitForStarted(10000)) {
        *error = QStringLiteral("pulseaudio did not start: ") + m_daemon.errorString();
        return false;
    }
    const QDeadlineTimer deadline(20000);
    // A started process is not yet a ready server, as the socket appears only when the protocol
    // module has loaded. A daemon that ends early stops the wait before the 20 s are over, and its
    // log goes into the error text.
    while (!QFile::exists(socket)) {
        if (deadline.hasExpired() || m_daemon.state() != QProcess::Running) {
            *error = QStringLiteral("pulseaudio did not open its socket: ") + log();
            return false;
        }
        QThread::msleep(20);
    }
    m_server = QStringLiteral("unix:") + socket;
    qputenv("PULSE_SERVER", m_server.toLocal8Bit());
    // The client library must not try to start a daemon of its own, nor write its cookie
    // into the home folder (the daemon asks for none).
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(root + QStringLiteral("/client.conf")));
    QFile conf(root + QStringLiteral("/client.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("autospawn = no\ncookie-file = " + QFile::encodeName(root) + "/cookie\n");
    return true;
}

void PulseNullSink::kill()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        // No polite request comes first, so clients see the server vanish without a shutdown. The
        // wait makes sure it is gone on return.
        m_daemon.kill();
        m_daemon.waitForFinished(10000);
    }
}

bool PulseNullSink::removeSink()
{
    QProcess pactl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set from m_server, so pactl reaches this daemon even if the process's own variable has
    // changed since.
    env.insert(QStringLiteral("PULSE_SERVER"), m_server);
    pactl.setProcessEnvironment(env);
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("unload-module"), QStringLiteral("module-null-sink")});
    // The exit code means something only after a normal exit, so that is checked before it.
    return pactl.waitForFinished(20000) && pactl.exitStatus() == QProcess::NormalExit
            && pactl.exitCode() == 0;
}

QString PulseNullSink::log() const
{
    QFile file(m_dir.path() + QStringLiteral("/daemon.log"));
    // Read anew on each call, so it holds what the daemon has written so far, and is empty when
    // there is no log file.
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
