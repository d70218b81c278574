// scripts/demo.sh's peers: none holds the lock under which demos choose their COM names, and
// none outlives the script, however the script ends, so a demo killed early leaves nothing
// behind that makes later demos and tests wait.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

namespace {

const QString ComLock = QStringLiteral("/tmp/sorvane-com.lock");

// The processes under pid, children first seen first.
QList<pid_t> descendants(pid_t pid)
{
    QList<pid_t> found;
    QList<pid_t> next{pid};
    while (!next.isEmpty()) {
        const pid_t parent = next.takeFirst();
        QFile children(QString("/proc/%1/task/%1/children").arg(parent));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (child.trimmed().toInt() > 0) {
                found << child.trimmed().toInt();
                next << child.trimmed().toInt();
            }
        }
    }
    return found;
}

QString commandOf(pid_t pid)
{
    QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(cmdline.readAll())
                                                       .replace(QChar('\0'), QChar(' '))
                                                       .trimmed()
                                             : QString();
}

// Gone, or a zombie that whoever adopted it has not collected yet.
bool ended(pid_t pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class tst_DemoScript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void peersEndWithTheScript();
};

void tst_DemoScript::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("the demo links its ports as /dev/COMn, which needs root");
    for (const char *tool : {"socat", "setpriv"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QString("%1 is needed (scripts/setup.sh installs it)").arg(tool)));
    }
}

void tst_DemoScript::peersEndWithTheScript()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BUILD_DIR", QDir::cleanPath(QString(TOOLS_BIN_DIR) + "/.."));
    env.insert("DEMO_DIR", dir.filePath("demo"));
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start("bash", {QString(SOURCE_DIR) + "/scripts/demo.sh", "cat"});
    QVERIFY(script.waitForStarted());
    const pid_t pid = pid_t(script.processId());
    QVERIFY(pid > 0);
    // Another suite's demo may hold the lock for a while.
    QByteArray said;
    const QDeadlineTimer deadline(240000);
    while (!said.contains("\nready\n") && script.state() == QProcess::Running
           && !deadline.hasExpired()) {
        script.waitForReadyRead(500);
        said += script.readAll();
    }
    QVERIFY2(said.contains("\nready\n"), said.constData());

    const QList<pid_t> peers = descendants(pid);
    QStringList holders;
    for (const pid_t peer : peers) {
        const QDir fds(QString("/proc/%1/fd").arg(peer));
        const auto all = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
        for (const QString &fd : fds.entryList(all)) {
            if (QFile::symLinkTarget(fds.filePath(fd)) == ComLock)
                holders << commandOf(peer);
        }
    }
    if (!holders.isEmpty() || peers.size() < 5) {
        // Its own end stops the peers, once the command it waits for has ended.
        script.terminate();
        script.closeWriteChannel();
        script.waitForFinished(30000);
        QVERIFY2(holders.isEmpty(), qPrintable("holding the lock: " + holders.join("; ")));
        QFAIL(qPrintable(QString("only %1 peers").arg(peers.size())));
    }

    // Killed, as a demo is that cannot clean up: its peers go all the same. The command it
    // ran ends with its input.
    QCOMPARE(::kill(pid, SIGKILL), 0);
    QVERIFY(script.waitForFinished(10000));
    script.closeWriteChannel();
    QList<pid_t> running = peers;
    const QDeadlineTimer peersEnd(30000);
    while (!running.isEmpty() && !peersEnd.hasExpired()) {
        running.erase(std::remove_if(running.begin(), running.end(), ended), running.end());
        QThread::msleep(20);
    }
    QStringList left;
    for (const pid_t peer : qAsConst(running)) {
        left << commandOf(peer);
        ::kill(peer, SIGTERM); // a peer of this script's, seen running just now
    }
    QVERIFY2(left.isEmpty(), qPrintable("still running: " + left.join("; ")));
}

QTEST_GUILESS_MAIN(tst_DemoScript)
#include "tst_demoscript.moc"
