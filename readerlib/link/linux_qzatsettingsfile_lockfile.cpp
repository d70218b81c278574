#include "qzatsettingsfile.h"

#include "linux_qzatsettingsfile_p.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QzatSettingsFileLinux;

namespace {

// The lock file of a save. Not the framework's QLockFile itself, although it is the framework's
// lock file: QLockFile judges a lock file that it did not make by opening it for reading with a
// blocking open and reading its lines without a limit, and waits its whole time for one that it
// cannot remove, so whatever another user puts at that name (a FIFO, a link to a device, a
// folder, any file) holds a save for ever or for the whole wait. Here the lock file is made as
// the framework makes it, with its lines and its native lock, so that each finds the other's
// held while its process lives and stale once it has gone; only the look at a lock file of
// another process differs: nothing that is no regular file is opened, read or removed, no more
// is read than a lock file holds, and one that cannot be removed fails at once.

// What the framework compares with the second line of a lock file: the name of the program
// that runs under a pid; "/ERROR/" where it cannot be told (no such process, or one that is
// not ours to look at), none without the process folder.
QString programOf(qint64 pid)
{
    if (::access("/proc/version", F_OK) != 0)
        return QString();
    const QByteArray exe = "/proc/" + QByteArray::number(pid) + "/exe";
    char target[PATH_MAX];
    const ssize_t n = ::readlink(exe.constData(), target, sizeof target);
    if (n <= 0 || n >= ssize_t(sizeof target))
        return QStringLiteral("/ERROR/");
    return QFileInfo(QFile::decodeName(QByteArray(target, int(n)))).fileName();
}

// The framework's lines of a lock file made by this process: pid, program, host, machine, boot.
QByteArray lockLines()
{
    const qint64 pid = ::getpid();
    return QByteArray::number(pid) + '\n' + programOf(pid).toUtf8() + '\n'
            + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
            + QSysInfo::bootUniqueId() + '\n';
}

// One line as the framework reads it: up to its line end, whose last character it cuts off.
QByteArray lineOf(const QByteArray &text, int *at)
{
    const int end = text.indexOf('\n', *at);
    QByteArray line = text.mid(*at, end < 0 ? -1 : end + 1 - *at);
    *at += line.size();
    line.chop(1);
    return line;
}

bool runs(qint64 pid, const QString &program)
{
    if (pid > std::numeric_limits<pid_t>::max())
        return false; // no process has such a pid
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    const QString running = programOf(pid);
    return running.isEmpty() || running == program; // another program: the pid was reused
}

// The framework's rule for a lock file of another process: stale when it names a process of
// this machine that has gone (it was made before the machine started last, its pid is free, or
// the pid runs another program now), or when nobody touched it for longer than StaleMs.
bool isStale(const QByteArray &lines, const struct stat &info)
{
    int at = 0;
    const QByteArray pidLine = lineOf(lines, &at);
    const QString program = QString::fromUtf8(lineOf(lines, &at));
    const QString host = QString::fromUtf8(lineOf(lines, &at));
    const QByteArray hostId = lineOf(lines, &at);
    const QByteArray bootId = lineOf(lines, &at);
    bool ok = false;
    const qint64 pid = pidLine.toLongLong(&ok);
    if (ok && pid > 0) {
        bool here = host.isEmpty() || host == QSysInfo::machineHostName();
        const QByteArray ourId = hostId.isEmpty() ? QByteArray() : QSysInfo::machineUniqueId();
        if (!ourId.isEmpty())
            here = ourId == hostId;
        if (here
            && ((!bootId.isEmpty() && bootId != QSysInfo::bootUniqueId()) || !runs(pid, program)))
            return true;
    }
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 age = qint64(now.tv_sec - info.st_mtim.tv_sec) * 1000
            + (now.tv_nsec - info.st_mtim.tv_nsec) / 1000000;
    return qAbs(age) > QzatSettingsFile::LockFile::StaleMs;
}

enum class Look {
    Gone, // nothing there any more, or something else than at the start of the look
    Held,
    Stale,
    NotRegular,
};

// A lock file that another process made, looked at without waiting. A stale one comes with a
// descriptor of it, holding its native lock, in *fd: the framework's remover takes that lock
// before it removes, and a live holder has it (one in another pid namespace too, whose pid
// seems free from here), so that a lock file that is held is never taken for stale.
Look lookAt(const QByteArray &name, int *fd)
{
    struct stat seen;
    if (::lstat(name.constData(), &seen) != 0)
        return Look::Gone; // making it again tells why it cannot be made
    if (!S_ISREG(seen.st_mode))
        return Look::NotRegular;
    const int file
            = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (file < 0) {
        if (errno == ELOOP)
            return Look::NotRegular; // a link now
        // One that is not ours to read (another user's, mode 0600) cannot be judged: the
        // framework, which cannot read it either, waits for it as held.
        return errno == ENOENT ? Look::Gone : Look::Held;
    }
    struct stat info;
    Look look = Look::Held;
    if (::fstat(file, &info) != 0 || !sameEntry(info, seen)) {
        look = Look::Gone;
    } else {
        // Its lines are some hundred bytes; what is beyond is no lock file's.
        QByteArray lines(1024, Qt::Uninitialized);
        ssize_t n = 0;
        do
            n = ::pread(file, lines.data(), size_t(lines.size()), 0);
        while (n < 0 && errno == EINTR);
        lines.truncate(int(qMax<ssize_t>(n, 0)));
        if (isStale(lines, info) && ::flock(file, LOCK_EX | LOCK_NB) == 0) {
            *fd = file;
            return Look::Stale;
        }
    }
    ::close(file);
    return look;
}

// Removes the entry at name only when it is the one judged: it is renamed to a name of its own
// first and looked at there, so that an entry put at name meanwhile is never removed; such an
// entry is put back (where the name was taken again meanwhile, it stays under its new name).
// False, with errno, when it cannot be moved.
bool removeJudged(const QByteArray &name, const struct stat &judged)
{
    const QByteArray aside = name + ".removing-"
            + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, aside.constData(), RENAME_NOREPLACE)
        != 0) {
        if (errno == ENOENT)
            return true;
        if (errno != EINVAL)
            return false;
        // A file system without the exclusive rename: looked at right before its removal.
        struct stat there;
        if (::lstat(name.constData(), &there) != 0)
            return errno == ENOENT;
        return !sameEntry(there, judged) || ::unlink(name.constData()) == 0 || errno == ENOENT;
    }
    struct stat moved;
    if (::lstat(aside.constData(), &moved) == 0 && sameEntry(moved, judged))
        return ::unlink(aside.constData()) == 0 || errno == ENOENT;
    ::renameat2(AT_FDCWD, aside.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE);
    return true;
}

QString lockNotMade(const QByteArray &name, int error)
{
    if (error == EACCES || error == EROFS || error == EPERM)
        return QStringLiteral("no lock file can be made beside it (%1): its folder may not be "
                              "written")
                .arg(QFile::decodeName(name));
    return QStringLiteral("no lock file can be made beside it (%1: %2)")
            .arg(QFile::decodeName(name), errorText(error));
}

} // namespace

struct QzatSettingsFile::LockFile::Hold
{
    // What one attempt came to.
    enum Step {
        Made,
        Busy, // held by another process
        Stopped, // it cannot be had: why says why
        Again, // what was there has gone: try again at once
    };

    explicit Hold(const QByteArray &name)
        : name(name)
    { }
    ~Hold() { release(); }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    // Makes the lock file, or judges the one there. depth counts the removals a removal needs:
    // a stale lock file is removed under the lock of its removal, "<name>.rmlock", as the
    // framework removes it, which keeps two removers apart; that one, stale in its turn, once
    // more, and no deeper.
    Step attempt(int depth, QString *why)
    {
        const int file
                = ::open(name.constData(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (file >= 0)
            return make(file, why) ? Made : Stopped;
        if (errno != EEXIST) {
            *why = lockNotMade(name, errno);
            return Stopped;
        }
        int staleFd = -1;
        switch (lookAt(name, &staleFd)) {
        case Look::Gone:
            return Again;
        case Look::Held:
            return Busy;
        case Look::NotRegular:
            *why = QStringLiteral("its lock file %1 is no regular file")
                           .arg(QFile::decodeName(name));
            return Stopped;
        case Look::Stale:
            break;
        }
        Hold removal(name + ".rmlock");
        const Step removing = depth < 2 ? removal.attempt(depth + 1, why) : Busy;
        struct stat judged;
        if (removing != Made || ::fstat(staleFd, &judged) != 0) {
            ::close(staleFd);
            return removing == Stopped ? Stopped : Busy;
        }
        if (!removeJudged(name, judged)) {
            *why = QStringLiteral("its lock file %1, which no program holds any more, cannot be "
                                  "removed (%2)")
                           .arg(QFile::decodeName(name), errorText(errno));
            ::close(staleFd);
            return Stopped;
        }
        // Kept, with its native lock, for as long as this lock is held: a remover of the
        // framework that opened it before cannot take that lock now and then remove this
        // process's lock file by its name.
        removed << staleFd;
        return Again;
    }

    void release()
    {
        if (fd >= 0) {
            removeJudged(name, made);
            ::close(fd);
            fd = -1;
        }
        for (const int stale : qAsConst(removed))
            ::close(stale);
        removed.clear();
    }

    const QByteArray name;
    int fd = -1; // the lock file made, with its native lock
    struct stat made = {};
    QList<int> removed; // stale lock files removed meanwhile, with their native locks

private:
    bool make(int file, QString *why)
    {
        // The framework's native lock on it, which its remover of stale lock files needs.
        ::flock(file, LOCK_EX | LOCK_NB);
        errno = 0;
        if (::fstat(file, &made) != 0 || !writeAll(file, lockLines())) {
            *why = lockNotMade(name, errno ? errno : EIO);
            removeJudged(name, made);
            ::close(file);
            return false;
        }
        ::fdatasync(file);
        fd = file;
        return true;
    }
};

QzatSettingsFile::LockFile::LockFile(const QString &name)
    : m_name(name)
{ }

QzatSettingsFile::LockFile::~LockFile() = default;

QzatSettingsFile::LockFile::Result QzatSettingsFile::LockFile::take(const QDeadlineTimer &deadline,
                                                                    QString *why)
{
    m_hold.reset();
    m_hold = std::make_unique<Hold>(QFile::encodeName(m_name));
    // Polled, as the framework's lock is: nothing tells when another process removes its lock
    // file. The pauses start short, so that a save that waits for another's takes little longer
    // than that one.
    for (int pause = 1, quick = 0;;) {
        const Hold::Step step = m_hold->attempt(0, why);
        if (step == Hold::Made)
            return Taken;
        if (step == Hold::Stopped) {
            m_hold.reset();
            return Refused;
        }
        if (step == Hold::Again && ++quick < 8)
            continue;
        if (deadline.hasExpired()) {
            m_hold.reset();
            return Held;
        }
        QThread::msleep(ulong(qBound<qint64>(1, deadline.remainingTime(), pause)));
        pause = qMin(2 * pause, 32);
        quick = 0;
    }
}
