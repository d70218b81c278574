/*
 * Runs socat as a child process and learns the two pseudo-terminal paths from what it prints on
 * standard error. start blocks until socat announces its transfer loop, so both ends exist when it
 * returns true; on failure it leaves a text for errorString. stop ends the child, and the
 * destructor calls it.
 */
#include "simanalyzerptypair.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>

SimAnalyzerPtyPair::~SimAnalyzerPtyPair()
{
    stop();
}

bool SimAnalyzerPtyPair::start(const QString &linkForSecond, int timeoutMs)
{
    QString second = QStringLiteral("pty,raw,echo=0");
    if (!linkForSecond.isEmpty())
        second += QStringLiteral(",link=") + linkForSecond;
    m_socat.setReadChannel(QProcess::StandardError);
    m_socat.start(
            QStringLiteral("socat"),
            {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0"), second});
    if (!m_socat.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("socat did not start: ") + m_socat.errorString();
        return false;
    }
    // socat names each end as it makes it, then announces its transfer loop.
    static const QRegularExpression ptyLine(QStringLiteral("PTY is (\\S+)"));
    QDeadlineTimer deadline(timeoutMs);
    QByteArray log;
    QStringList paths;
    while (!log.contains("starting data transfer loop")) {
        if (deadline.hasExpired() || m_socat.state() != QProcess::Running) {
            m_error = QStringLiteral("socat gave no pseudo-terminals: ")
                    + QString::fromLocal8Bit(log);
            stop();
            return false;
        }
        // At least 1 ms, as the deadline may pass between the check above and this wait.
        m_socat.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        log += m_socat.readAllStandardError();
    }
    // Parsed only after the loop, since a single read may end in the middle of a path.
    auto it = ptyLine.globalMatch(QString::fromLocal8Bit(log));
    while (it.hasNext())
        paths << it.next().captured(1);
    if (paths.size() != 2) {
        m_error = QStringLiteral("unexpected socat output: ") + QString::fromLocal8Bit(log);
        stop();
        return false;
    }
    m_first = paths.at(0);
    m_second = paths.at(1);
    return true;
}

void SimAnalyzerPtyPair::stop()
{
    if (m_socat.state() == QProcess::NotRunning)
        return;
    // Asks first, then forces; each wait blocks for up to 5 s, so a stubborn child can hold the
    // caller for about 10 s.
    m_socat.terminate();
    if (!m_socat.waitForFinished(5000)) {
        m_socat.kill();
        m_socat.waitForFinished(5000);
    }
}
