// The helpers that run a test's children: they wait for and signal only the pids they were
// given, and of those only real ones. A -1 or 0 among them would stand for every process the
// test may signal, or for its whole process group; a bystander shows what such a pid would take
// with it. That is tried only inside a pid namespace and a process group of the test's own,
// where nothing but the bystander could be hit.
#include "childprocess.h"

#include <QtTest>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Code of a child that could not make a pid namespace of its own.
const int NoNamespace = 77;

// Runs body as the first process of a new pid namespace (with a user namespace when the test
// may not make one without), in a process group of its own: its code, or NoNamespace.
int runInOwnPidNamespace(const std::function<int()> &body)
{
    return runInChild([&] {
        if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
            return NoNamespace;
        const pid_t first = startChild([&] {
            CHILD_VERIFY(::setpgid(0, 0) == 0);
            return body();
        });
        return first > 0 ? waitForChildren({first}, 20000) : int(ChildNotMade);
    });
}

// A child that waits to be killed.
pid_t startBystander()
{
    return startChild([] {
        for (;;)
            ::pause();
        return 0;
    });
}

} // namespace

class tst_ChildProcess : public QObject
{
    Q_OBJECT

private slots:
    void pidsThatAreNoChildAreLeftAlone_data();
    void pidsThatAreNoChildAreLeftAlone();
};

void tst_ChildProcess::pidsThatAreNoChildAreLeftAlone_data()
{
    QTest::addColumn<QString>("helper");
    QTest::addColumn<int>("pid");
    for (const char *helper : {"waitForChildren", "killChildren"}) {
        QTest::addRow("%s, -1: every process", helper) << QString(helper) << -1;
        QTest::addRow("%s, 0: the process group", helper) << QString(helper) << 0;
    }
}

void tst_ChildProcess::pidsThatAreNoChildAreLeftAlone()
{
    QFETCH(QString, helper);
    QFETCH(int, pid);
    const int code = runInOwnPidNamespace([&] {
        const pid_t bystander = startBystander();
        CHILD_VERIFY(bystander > 0);
        if (helper == "waitForChildren") {
            // Short: a wait that took the pid would give up soon and kill what it stands for.
            CHILD_VERIFY(waitForChildren({pid_t(pid)}, 50) == ChildNotMade);
        } else {
            // The child given beside it goes, and only that one.
            const pid_t child = startBystander();
            CHILD_VERIFY(child > 0);
            killChildren({pid_t(pid), child});
            CHILD_VERIFY(::waitpid(child, nullptr, WNOHANG) == -1);
        }
        const pid_t alive = ::waitpid(bystander, nullptr, WNOHANG);
        if (alive == 0) {
            ::kill(bystander, SIGKILL);
            ::waitpid(bystander, nullptr, 0);
        }
        CHILD_VERIFY(alive == 0);
        return 0;
    });
    if (code == NoNamespace)
        QSKIP("no pid namespace of its own can be made here");
    QCOMPARE(code, 0);
}

QTEST_GUILESS_MAIN(tst_ChildProcess)
#include "tst_childprocess.moc"
