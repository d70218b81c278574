/*
 * Runs one socat process that joins two pseudo-terminals and learns their device paths from its
 * log. start() launches it, gathers the log until the transfer loop is announced, then stores the
 * two paths; stop() ends the process and clears them. serve() either passes a given device through
 * or calls start().
 */
#include "ptypair.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::start(int timeoutMs, const QString &linkForSecond)
{
    stop();
    QString second = QStringLiteral("pty,raw,echo=0");
    if (!linkForSecond.isEmpty())
        second += QStringLiteral(",link=") + linkForSecond;
    // socat reports on its error stream; wait on that channel.
    m_socat.setReadChannel(QProcess::StandardError);
    m_socat.setProgram(QStringLiteral("socat"));
    m_socat.setArguments(
            {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0"), second});
    m_socat.start();
    if (!m_socat.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("socat did not start: ") + m_socat.errorString();
        return false;
    }

    // socat reports "... N PTY is /dev/pts/7" for each end, then "starting data transfer loop".
    static const QRegularExpression ptyLine(QStringLiteral("PTY is (\\S+)"));
    QByteArray log;
    QDeadlineTimer deadline(timeoutMs);
    while (!log.contains("starting data transfer loop")) {
        if (deadline.hasExpired() || m_socat.state() != QProcess::Running) {
            m_error = QStringLiteral("socat did not come up: ") + QString::fromLocal8Bit(log);
            // stop() clears the paths but leaves m_error, so the message set above survives for
            // the caller.
            stop();
            return false;
        }
        // Waits in slices of at most 200 ms, so that the loop notices an exited socat or a passed
        // deadline: with 150 ms remaining it waits 150, with 9000 it waits 200.
        m_socat.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 200)));
        log += m_socat.readAllStandardError();
    }

    QStringList paths;
    auto matches = ptyLine.globalMatch(QString::fromLocal8Bit(log));
    while (matches.hasNext())
        paths << matches.next().captured(1);
    // Matches come in log order, so the first path goes to m_first and the next to m_second.
    if (paths.size() != 2) {
        m_error = QStringLiteral("unexpected socat output: ") + QString::fromLocal8Bit(log);
        stop();
        return false;
    }
    m_first = paths.at(0);
    m_second = paths.at(1);
    return true;
}

void PtyPair::stop()
{
    if (m_socat.state() != QProcess::NotRunning) {
        // A terminated socat removes its link; kill only one that does not go.
        m_socat.terminate();
        // This blocks the caller for up to 5 s after the terminate, and up to 5 s more after a
        // kill.
        if (!m_socat.waitForFinished(5000)) {
            m_socat.kill();
            m_socat.waitForFinished(5000);
        }
    }
    m_first.clear();
    m_second.clear();
}

QCommandLineOption PtyPair::portOption()
{
    return QCommandLineOption(QStringLiteral("port"),
                              QStringLiteral("Serve this serial device instead."),
                              QStringLiteral("device"));
}

QCommandLineOption PtyPair::linkOption()
{
    return QCommandLineOption(QStringLiteral("link"),
                              QStringLiteral("Symbolic link to make to the client end."),
                              QStringLiteral("path"));
}

bool PtyPair::serve(const QString &device, const QString &link, QString *served, QString *clientEnd)
{
    // A given device stands for both ends; no socat is started and link is ignored.
    if (!device.isEmpty()) {
        *served = *clientEnd = device;
        return true;
    }
    if (!start(10000, link))
        return false;
    *served = m_first;
    *clientEnd = link.isEmpty() ? m_second : link;
    return true;
}
