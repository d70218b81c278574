#ifndef PTYPAIR_H
#define PTYPAIR_H

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Two connected pseudo-terminals made by socat, reachable through links in a temporary
// folder. A fresh pair per test: a pty keeps unread bytes for its next user.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();

    // Starts socat and waits until both ends exist.
    bool start(int timeoutMs = 10000);
    // Ends socat, which closes both ends under their users.
    void stop();

    QString endA() const { return m_dir.path() + QStringLiteral("/ptyA"); }
    QString endB() const { return m_dir.path() + QStringLiteral("/ptyB"); }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
};

#endif // PTYPAIR_H
