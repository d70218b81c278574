#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

#include <QList>
#include <QString>

#include <cstdio>

#include <functional>

#include <sys/types.h>

// Runs body in a child process of its own (a fork of the test) and gives the code it returns:
// a hang or an abort there ends the child, never the test. ChildHung when it had not ended
// within timeoutMs (it is then killed), ChildAborted when it ended by a signal, ChildNotMade
// when there was none. With Unprivileged, a child of root runs as the user nobody, since root
// passes every permission check; the files it must see need to be open to others.
enum ChildOutcome { ChildHung = -1, ChildAborted = -2, ChildNotMade = -3, ChildNoUser = -4 };
enum class ChildRights { Same, Unprivileged };
int runInChild(const std::function<int()> &body, int timeoutMs = 20000,
               ChildRights rights = ChildRights::Same);

// The two halves of runInChild, for children that run side by side. startChild starts body in
// a child process of its own and gives its pid, or -1 when none could be made (a pid limit, a
// loaded machine): a failed fork's -1 is never a pid to keep. waitForChildren waits for the
// children that startChild made (pids above 0 only; any other fails at once): 0 when every one
// returned 0, else the first other code, as runInChild gives it; ChildHung when they had not
// all ended within timeoutMs: those still running are then killed.
pid_t startChild(const std::function<int()> &body, ChildRights rights = ChildRights::Same);
int waitForChildren(QList<pid_t> children, int timeoutMs);
// Kills the children that startChild made, at once, and waits for their end: those not to run
// on. Pids above 0 only; any other is left alone.
void killChildren(const QList<pid_t> &children);

// Why a child with ChildRights::Unprivileged cannot be run here; empty when it can.
QString unprivilegedChildUnavailable();

// A check inside the child's body: a failed one says which on the standard error and ends the
// body with 1.
#define CHILD_VERIFY(condition) \
    do { \
        if (!(condition)) { \
            std::fprintf(stderr, "%s:%d: check in the child failed: %s\n", __FILE__, __LINE__, \
                         #condition); \
            return 1; \
        } \
    } while (false)

#endif // CHILDPROCESS_H
