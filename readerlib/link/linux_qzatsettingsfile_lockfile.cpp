// The lock file of a save. Not the framework's QLockFile itself, although it is the framework's
// lock file: QLockFile judges a lock file that it did not make by opening it for reading with a
// blocking open and reading its lines without a limit, and waits its whole time for one that it
// cannot remove, so whatever another user puts at that name (a FIFO, a link to a device, a
// folder, any file) holds a save for ever or for the whole wait. Here the lock file is made as
// the framework makes it, with its lines and its native lock, so that each finds the other's
// held while its process lives and stale once it has gone; only the look at a lock file of
// another process differs: nothing that is no regular file is opened, read or removed, no more
// is read than a lock file holds, and one that cannot be removed fails at once. All of it
// happens in the folder the walk reached, relative to its descriptor.
#include "linux_qzatsettingsfile_p.h"

#include <QFileInfo>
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
using Decision = QzatSettingsFile::LockFile::Decision;
using LockFile = QzatSettingsFile::LockFile;

namespace {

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

QString lockNotMade(const QByteArray &path, int error)
{
    if (error == EACCES || error == EROFS || error == EPERM)
        return QStringLiteral("no lock file can be made beside it (%1): its folder may not be "
                              "written")
                .arg(QFile::decodeName(path));
    return QStringLiteral("no lock file can be made beside it (%1: %2)")
            .arg(QFile::decodeName(path), errorText(error));
}

} // namespace

// The lock file of one save, and the removers' locks it takes on the way: "<lock>.rmlock" for
// the removal of a stale lock file, "<lock>.rmlock.rmlock" for the removal of a stale one of
// those, and so on. At most the lock file, one remover's lock and one stale file are open at a
// time, however deep the removals go.
struct LockFile::Hold
{
    explicit Hold(const QzatSettingsFile::Place &file)
        : folder(*file.folder())
        , name(file.name() + ".lock")
    { }
    ~Hold() { release(name, fd, made); }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    // One try: makes the lock file, or judges the one there and, when it is stale, removes it
    // under its remover's lock. Taken; Held, with the lock file that is held in blocker; Gone
    // (something went or was removed: at once again); or Refused.
    Decision attempt(QString *why)
    {
        if (::fstat(folder.fd, &place) != 0) {
            *why = lockNotMade(pathIn(folder, name), errno);
            return Decision::Refused;
        }
        // The lock file's level first, then as deep as stale remover's locks go.
        QByteArray at = name;
        for (;;) {
            int file = -1;
            struct stat info = {};
            const Decision found = makeOrJudge(at, &file, &info, why);
            if (found == Decision::Taken && at == name) {
                fd = file;
                made = info;
                return Decision::Taken;
            }
            if (found == Decision::Taken) {
                // The remover's lock of the level above is held: that one may be removed now.
                const QByteArray above = at.left(at.size() - int(sizeof ".rmlock" - 1));
                const Decision removed = removeStale(above, why);
                release(at, file, info);
                return removed;
            }
            if (found == Decision::Held)
                blocker = at;
            if (found != Decision::Stale)
                return found;
            at += ".rmlock";
        }
    }

    const QzatSettingsFile::Folder &folder;
    const QByteArray name;
    QByteArray blocker;

private:
    // Makes the lock file at, with the framework's lines and native lock (Taken, open on *file),
    // or judges the one there without removing it.
    Decision makeOrJudge(const QByteArray &at, int *file, struct stat *info, QString *why)
    {
        const int made
                = ::openat(folder.fd, at.constData(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (made < 0 && errno != EEXIST) {
            *why = lockNotMade(pathIn(folder, at), errno);
            return Decision::Refused;
        }
        if (made < 0)
            return judge(at, nullptr, info, why);
        // The framework's native lock on it, which its remover of stale lock files needs.
        ::flock(made, LOCK_EX | LOCK_NB);
        errno = 0;
        if (::fstat(made, info) != 0 || !writeAll(made, lockLines())) {
            *why = lockNotMade(pathIn(folder, at), errno ? errno : EIO);
            release(at, made, *info);
            return Decision::Refused;
        }
        ::fdatasync(made);
        *file = made;
        return Decision::Taken;
    }

    // A lock file that another process made, looked at without waiting: Held, Stale, Gone
    // (nothing there any more, or something else than at the start of the look) or Refused. A
    // stale one comes with its native lock taken, open on *keep when that is given: the
    // framework's remover takes that lock before it removes, and a live holder has it (one in
    // another pid namespace too, whose pid seems free from here), so that a lock file that is
    // held is never taken for stale.
    Decision judge(const QByteArray &at, int *keep, struct stat *seen, QString *why)
    {
        const QByteArray path = pathIn(folder, at);
        if (::fstatat(folder.fd, at.constData(), seen, AT_SYMLINK_NOFOLLOW) != 0)
            return Decision::Gone; // making it again tells why it cannot be made
        if (!S_ISREG(seen->st_mode))
            return notRegular(path, why);
        atMoment(QzatSettingsFile::Moment::Looked, path);
        const int file = ::openat(folder.fd, at.constData(),
                                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (file < 0) {
            if (errno == ELOOP)
                return notRegular(path, why); // a link now
            // One that is not ours to read (another user's, mode 0600) cannot be judged: the
            // framework, which cannot read it either, waits for it as held.
            return errno == ENOENT ? Decision::Gone : Decision::Held;
        }
        struct stat info;
        Decision found = Decision::Held;
        if (::fstat(file, &info) != 0 || !sameEntry(info, *seen)) {
            found = Decision::Gone;
        } else {
            // Its lines are some hundred bytes; what is beyond is no lock file's.
            QByteArray lines(1024, Qt::Uninitialized);
            ssize_t n = 0;
            do
                n = ::pread(file, lines.data(), size_t(lines.size()), 0);
            while (n < 0 && errno == EINTR);
            lines.truncate(int(qMax<ssize_t>(n, 0)));
            if (isStale(lines, info) && ::flock(file, LOCK_EX | LOCK_NB) == 0)
                found = Decision::Stale;
        }
        const uint owner = found == Decision::Stale ? ownerOf(path, info.st_uid) : 0;
        if (found == Decision::Stale && othersMayWrite(place) && owner != uint(::geteuid())) {
            // Another user's, where others may plant and swap lock files: what is at the name
            // by the time of its removal may be anybody's, so none of theirs is removed.
            *why = QStringLiteral("its lock file %1, which no program holds any more, is "
                                  "another user's (%2) in a folder that other users can "
                                  "write: it is not removed")
                           .arg(QFile::decodeName(path), userName(owner));
            found = Decision::Refused;
        }
        if (found == Decision::Stale && keep)
            *keep = file;
        else
            ::close(file);
        return found;
    }

    // Removes the lock file at, while its remover's lock is held: only when it is still stale,
    // while its native lock is held, and only the file judged, found at the name right before.
    // Gone when it was removed (or something else is there now: then nothing is).
    Decision removeStale(const QByteArray &at, QString *why)
    {
        int file = -1;
        struct stat judged;
        const Decision found = judge(at, &file, &judged, why);
        if (found == Decision::Held)
            blocker = at;
        if (found != Decision::Stale)
            return found;
        atMoment(QzatSettingsFile::Moment::StaleJudged, pathIn(folder, at));
        struct stat there;
        Decision removed = Decision::Gone;
        if (::fstatat(folder.fd, at.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
            && sameEntry(there, judged) && ::unlinkat(folder.fd, at.constData(), 0) != 0
            && errno != ENOENT) {
            *why = QStringLiteral("its lock file %1, which no program holds any more, cannot be "
                                  "removed (%2)")
                           .arg(QFile::decodeName(pathIn(folder, at)), errorText(errno));
            removed = Decision::Refused;
        }
        ::close(file);
        return removed;
    }

    Decision notRegular(const QByteArray &path, QString *why) const
    {
        *why = QStringLiteral("its lock file %1 is no regular file").arg(QFile::decodeName(path));
        return Decision::Refused;
    }

    // Removes a lock file this object made, open on file, when it is still at its name.
    void release(const QByteArray &at, int file, const struct stat &info)
    {
        if (file < 0)
            return;
        struct stat there;
        if (::fstatat(folder.fd, at.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
            && sameEntry(there, info))
            ::unlinkat(folder.fd, at.constData(), 0);
        ::close(file);
    }

    struct stat place = {}; // the folder, as the try began
    int fd = -1; // the lock file made, with its native lock
    struct stat made = {};
};

QzatSettingsFile::LockFile::LockFile(const Place &file)
    : m_file(file)
{ }

QzatSettingsFile::LockFile::~LockFile() = default;

QString QzatSettingsFile::LockFile::path() const
{
    return m_file.filePath() + QStringLiteral(".lock");
}

Decision QzatSettingsFile::LockFile::take(const QDeadlineTimer &deadline, QString *why)
{
    m_hold.reset();
    m_blocker.clear();
    if (!m_file.hasFolder()) {
        *why = lockNotMade(QFile::encodeName(path()), ENOENT);
        return Refused;
    }
    auto hold = std::make_unique<Hold>(m_file);
    // Polled, as the framework's lock is: nothing tells when another process removes its lock
    // file. The pauses start short, so that a save that waits for another's takes little longer
    // than that one.
    for (int pause = 1, quick = 0;;) {
        const Decision found = hold->attempt(why);
        if (found == Taken) {
            m_hold = std::move(hold);
            return Taken;
        }
        if (found == Refused)
            return Refused;
        if (found == Gone && ++quick < 8)
            continue;
        if (deadline.hasExpired()) {
            m_blocker = QFile::decodeName(
                    pathIn(hold->folder, hold->blocker.isEmpty() ? hold->name : hold->blocker));
            return Held;
        }
        QThread::msleep(ulong(qBound<qint64>(1, deadline.remainingTime(), pause)));
        pause = qMin(2 * pause, 32);
        quick = 0;
        hold->blocker.clear();
    }
}
