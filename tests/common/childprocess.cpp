#include "childprocess.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drops root's rights for good: the groups, the group, then the user nobody.
bool becomeNobody()
{
    if (::geteuid() != 0)
        return true;
    const struct passwd *nobody = ::getpwnam("nobody");
    return nobody && ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0
            && ::setuid(nobody->pw_uid) == 0 && ::geteuid() != 0;
}

} // namespace

pid_t startChild(const std::function<int()> &body, ChildRights rights)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        int code = ChildNoUser & 0xff;
        if (rights == ChildRights::Same || becomeNobody()) {
            // A test that ends early (a failed check, its watchdog) takes its children with it:
            // none is left behind to loop or hang. A change of user drops the setting, so it is
            // made after that.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            code = body();
        }
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(code);
    }
    return child;
}

int waitForChildren(QList<pid_t> children, int timeoutMs)
{
    for (const pid_t child : qAsConst(children)) {
        if (child <= 0)
            return ChildNotMade;
    }
    QElapsedTimer waited;
    waited.start();
    int result = 0;
    while (!children.isEmpty()) {
        // Each child by its own pid: a wait for any child would take those of others.
        for (int i = children.size() - 1; i >= 0; --i) {
            int status = 0;
            const pid_t done = ::waitpid(children.at(i), &status, WNOHANG);
            if (done == 0)
                continue;
            children.removeAt(i);
            int code = ChildNotMade;
            if (done > 0 && WIFSIGNALED(status))
                code = ChildAborted;
            else if (done > 0)
                code = WEXITSTATUS(status) == (ChildNoUser & 0xff) ? ChildNoUser
                                                                   : WEXITSTATUS(status);
            result = result ? result : code;
        }
        if (children.isEmpty())
            break;
        if (waited.elapsed() > timeoutMs) {
            killChildren(children);
            return ChildHung;
        }
        QThread::msleep(5);
    }
    return result;
}

void killChildren(const QList<pid_t> &children)
{
    for (const pid_t child : children) {
        // -1 or 0 would signal every process the test may, or its whole group.
        if (child <= 0)
            continue;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

int runInChild(const std::function<int()> &body, int timeoutMs, ChildRights rights)
{
    const pid_t child = startChild(body, rights);
    return child > 0 ? waitForChildren({child}, timeoutMs) : ChildNotMade;
}

QString unprivilegedChildUnavailable()
{
    if (::geteuid() != 0)
        return QString();
    static const QString why = [] {
        return runInChild([] { return 0; }, 20000, ChildRights::Unprivileged) == 0
                ? QString()
                : QStringLiteral("root cannot become the user nobody here");
    }();
    return why;
}
