#include "childprocess.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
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

int runInChild(const std::function<int()> &body, int timeoutMs, ChildRights rights)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0)
        return ChildNotMade;
    if (child == 0) {
        int code = ChildNoUser & 0xff;
        if (rights == ChildRights::Same || becomeNobody())
            code = body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(code);
    }
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0)
            return ChildNotMade;
        if (waited.elapsed() > timeoutMs) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return ChildHung;
        }
        QThread::msleep(5);
    }
    if (WIFSIGNALED(status))
        return ChildAborted;
    const int code = WEXITSTATUS(status);
    return code == (ChildNoUser & 0xff) ? ChildNoUser : code;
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
