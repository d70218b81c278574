#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

#include <QString>

#include <cstdio>

#include <functional>

// Runs body in a child process of its own (a fork of the test) and gives the code it returns:
// a hang or an abort there ends the child, never the test. ChildHung when it had not ended
// within timeoutMs (it is then killed), ChildAborted when it ended by a signal, ChildNotMade
// when there was none. With Unprivileged, a child of root runs as the user nobody, since root
// passes every permission check; the files it must see need to be open to others.
enum ChildOutcome { ChildHung = -1, ChildAborted = -2, ChildNotMade = -3, ChildNoUser = -4 };
enum class ChildRights { Same, Unprivileged };
int runInChild(const std::function<int()> &body, int timeoutMs = 20000,
               ChildRights rights = ChildRights::Same);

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
