/*
 * Lets a socat child process join two raw pseudo-terminals, and counts the pair as ready only when
 * socat reports relaying and both links exist.
 */
#include "ptypair.h"

#include <QDeadlineTimer>
#include <QFileInfo>

PtyPair::PtyPair() = default;

PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::start(int timeoutMs)
{
    if (!m_dir.isValid())
        return false;
    const QString spec = QStringLiteral("pty,raw,echo=0,link=%1");
    // socat writes its notices to standard error, and readAll sees them only through the merged
    // channel.
    m_socat.setProcessChannelMode(QProcess::MergedChannels);
    m_socat.start(QStringLiteral("socat"),
                  {QStringLiteral("-d"), QStringLiteral("-d"), spec.arg(endA()), spec.arg(endB())});
    if (!m_socat.waitForStarted(timeoutMs))
        return false;
    // socat reports when it relays; by then both links are in place.
    QDeadlineTimer deadline(timeoutMs);
    QByteArray output;
    while (!deadline.hasExpired()) {
        // Collected over all reads, as the awaited line may arrive in pieces.
        output += m_socat.readAll();
        if (output.contains("starting data transfer loop") && QFileInfo::exists(endA())
            && QFileInfo::exists(endB()))
            return true;
        if (m_socat.state() != QProcess::Running)
            return false;
        m_socat.waitForReadyRead(100);
    }
    return false;
}

void PtyPair::stop()
{
    if (m_socat.state() == QProcess::NotRunning)
        return;
    m_socat.terminate();
    // A socat that ignores the request for 5 s is killed, so it does not outlive the links'
    // folder.
    if (!m_socat.waitForFinished(5000)) {
        m_socat.kill();
        m_socat.waitForFinished(5000);
    }
}
