// tests/runtest.sh, through which ctest runs every test: in a mount namespace of its own a test
// gets a devpts of its own and the script says nothing; wherever it falls back to the machine's
// pseudo-terminals, one line of the test's output says so and why, and the test runs all the
// same, with its exit code kept.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

const int Timeout = 60000;
const QString fallBack
        = QStringLiteral("runtest.sh: the test shares the pseudo-terminals of the machine");

} // namespace

class tst_RunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void saysWhereItFallsBack_data();
    void saysWhereItFallsBack();

private:
    QTemporaryDir dir;
    QString script;
    QString fakeBin;
    int pty = -1;
};

void tst_RunTest::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("the namespace and the user nobody need root");
    for (const char *tool : {"capsh", "setpriv", "unshare"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QString("%1 is needed (scripts/setup.sh installs it)").arg(tool)));
    }
    QVERIFY(dir.isValid());
    // Open to the user nobody: the clone's own folder may not be.
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadOther | QFile::ExeOther));
    script = dir.filePath("runtest.sh");
    QVERIFY(QFile::copy(QStringLiteral(SOURCE_DIR "/tests/runtest.sh"), script));
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::ReadOther));
    const struct passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    const QString homes = dir.filePath("homes");
    QVERIFY(QDir().mkdir(homes));
    QCOMPARE(::chown(QFile::encodeName(homes).constData(), nobody->pw_uid, nobody->pw_gid), 0);

    // A mount that is refused, with a message of two lines.
    fakeBin = dir.filePath("bin");
    QVERIFY(QDir().mkdir(fakeBin));
    QFile mount(fakeBin + "/mount");
    QVERIFY(mount.open(QIODevice::WriteOnly));
    mount.write("#!/bin/sh\necho 'mount: refused here' >&2\necho 'mount: and said again' >&2\n"
                "exit 32\n");
    mount.close();
    QVERIFY(mount.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                 | QFile::ExeOther));

    // A pty of this test's: listed in /dev/pts wherever the test shares this test's ptys.
    pty = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(pty >= 0);
    QCOMPARE(::grantpt(pty), 0);
    QCOMPARE(::unlockpt(pty), 0);
}

void tst_RunTest::cleanupTestCase()
{
    if (pty >= 0)
        ::close(pty);
}

void tst_RunTest::saysWhereItFallsBack_data()
{
    const struct passwd *nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<bool>("fakeMount");
    // The whole standard error; empty: nothing.
    QTest::addColumn<QString>("said");

    QTest::newRow("a namespace of its own") << QStringList() << false << QString();
    // A container without the right: capsh's shell runs the rest.
    QTest::newRow("no right to make a namespace")
            << QStringList{"capsh", "--drop=cap_sys_admin", "--", "-c", "exec \"$@\"", "bash"}
            << false
            << QRegularExpression::escape(fallBack + " (no mount namespace: ") + "[^\n]+\\)\n";
    QTest::newRow("not root") << QStringList{"setpriv", QString("--reuid=%1").arg(nobody->pw_uid),
                                             QString("--regid=%1").arg(nobody->pw_gid),
                                             "--clear-groups"}
                              << false << QRegularExpression::escape(fallBack + " (not root)\n");
    QTest::newRow("a mount refused in the namespace")
            << QStringList() << true
            << QRegularExpression::escape(fallBack
                                          + " (mount: refused here mount: and said again)\n");
}

void tst_RunTest::saysWhereItFallsBack()
{
    QFETCH(QStringList, before);
    QFETCH(bool, fakeMount);
    QFETCH(QString, said);

    // Its own namespace, and a mount in it, need the right to make one.
    if ((said.isEmpty() || fakeMount) && QProcess::execute("unshare", {"--mount", "true"}) != 0)
        QSKIP("this test runs where no mount namespace can be made");

    QProcess run;
    if (fakeMount) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", fakeBin + ":" + environment.value("PATH"));
        run.setProcessEnvironment(environment);
    }
    const QString home
            = dir.filePath("homes/" + QString(QTest::currentDataTag()).replace(' ', '-'));
    QStringList command = before;
    command += QStringList{"sh", script, home, "sh", "-c", "ls /dev/pts; exit 3"};
    run.start(command.takeFirst(), command);
    QVERIFY2(run.waitForFinished(Timeout), qPrintable(run.errorString()));
    const QString err = QString::fromLocal8Bit(run.readAllStandardError());
    const QStringList listed
            = QString::fromLocal8Bit(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);

    if (said.isEmpty())
        QCOMPARE(err, QString());
    else
        QVERIFY2(QRegularExpression("\\A" + said + "\\z").match(err).hasMatch(), qPrintable(err));
    // The test ran all the same, its exit code kept, with ptys of its own (a fresh devpts holds
    // only ptmx) or with the machine's, this test's among them.
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 3);
    const QString own = QString::fromLocal8Bit(ptsname(pty)).section('/', -1);
    if (said.isEmpty())
        QCOMPARE(listed, QStringList{"ptmx"});
    else
        QVERIFY2(listed.contains(own), qPrintable(listed.join(' ')));
}

QTEST_GUILESS_MAIN(tst_RunTest)
#include "tst_runtest.moc"
