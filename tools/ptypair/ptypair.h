#ifndef PTYPAIR_H
#define PTYPAIR_H

#include <QCommandLineOption>
#include <QProcess>
#include <QString>

// Two connected pseudo-terminals made by socat ("socat -d -d pty,raw,echo=0 pty,raw,echo=0"):
// what is written to one end can be read from the other, as over a null-modem cable. Each
// test should take a fresh pair: a pty keeps unread bytes for its next user.
//
//   PtyPair pair;
//   QVERIFY2(pair.start(), qPrintable(pair.errorString()));
//   reader.openSerial(pair.first());   // the device under test opens pair.second()
//
// socat is stopped when the pair is destroyed.
class PtyPair
{
public:
    PtyPair() = default;
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Starts socat and waits until both ends exist and data flows; false on failure.
    // linkForSecond, when given, becomes a symbolic link to the second end.
    bool start(int timeoutMs = 10000, const QString &linkForSecond = QString());
    void stop();

    // For a simulated peer's program: its options --port (serve that device instead) and
    // --link (a link to the client end), and the device to serve and the end its client opens:
    // the given device, or the pair's first and second (or linked) ends. False on failure.
    static QCommandLineOption portOption();
    static QCommandLineOption linkOption();
    bool serve(const QString &device, const QString &link, QString *served, QString *clientEnd);

    QString first() const { return m_first; }
    QString second() const { return m_second; }
    QString errorString() const { return m_error; }

private:
    QProcess m_socat;
    QString m_first;
    QString m_second;
    QString m_error;
};

#endif // PTYPAIR_H
