#include "qzatsettingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using Entry = QzatSettingsFile::Entry;
using Kind = QzatSettingsFile::Kind;
using Stamp = QzatSettingsFile::Stamp;

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QzatSettingsFile::OwnerSeam &ownerSeam()
{
    static QzatSettingsFile::OwnerSeam seam;
    return seam;
}

uint ownerOf(const QByteArray &entry, uid_t owner)
{
    return ownerSeam() ? ownerSeam()(QFile::decodeName(entry), uint(owner)) : uint(owner);
}

bool sameEntry(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One look at path: its entry read whole when it is a regular file. replaced is set when the
// name led to another file at the end of the read than at its start.
Entry readOnce(const QString &path, qint64 maxSize, bool *replaced)
{
    Entry entry;
    QString why;
    const QString resolved = QzatSettingsFile::resolve(path, &why);
    if (resolved.isEmpty()) {
        entry.kind = Kind::Unreadable;
        entry.reason = why;
        return entry;
    }
    const QByteArray name = QFile::encodeName(path);
    const QByteArray target = QFile::encodeName(resolved);
    struct stat found;
    const bool there = ::lstat(target.constData(), &found) == 0;
    // Opened without waiting (a FIFO would block the open) and looked at through the open
    // descriptor, so what is read is what was found to be a regular file.
    const int fd = ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        struct stat info;
        if (there) {
            *replaced = error == ENOENT;
            if (*replaced)
                return entry;
        }
        if (error == ENOENT || error == ENOTDIR) {
            // A dangling link counts as no regular file: a save would create its target.
            if (::lstat(name.constData(), &info) == 0) {
                entry.kind = Kind::NotRegular;
                entry.reason = QStringLiteral("is a link to nothing");
            }
        } else if (error != ELOOP && ::stat(name.constData(), &info) == 0
                   && !S_ISREG(info.st_mode)) {
            entry.kind = Kind::NotRegular;
            entry.reason = QStringLiteral("is no regular file");
        } else {
            // A link that leads back to itself, too: it names no file at all.
            entry.kind = Kind::Unreadable;
            entry.reason = QzatSettingsFile::cannotBeRead(errorText(error));
        }
        return entry;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        entry.kind = Kind::Unreadable;
        entry.reason = QzatSettingsFile::cannotBeRead(errorText(errno));
    } else if (!there || !sameEntry(info, found)) {
        *replaced = true;
    } else if (!S_ISREG(info.st_mode)) {
        entry.kind = Kind::NotRegular;
        entry.reason = QStringLiteral("is no regular file");
    } else if (info.st_size > maxSize) {
        entry.kind = Kind::TooLarge;
        entry.reason = QzatSettingsFile::tooLarge(maxSize);
    } else {
        // At most one byte more than the bound: a file that grows while it is read is no
        // larger than that in memory.
        entry.kind = Kind::File;
        entry.bytes.resize(int(info.st_size) + 1);
        qint64 have = 0;
        for (;;) {
            if (have == entry.bytes.size()) {
                if (have > maxSize)
                    break;
                entry.bytes.resize(int(qMin(have * 2, maxSize + 1)));
            }
            const ssize_t n
                    = ::read(fd, entry.bytes.data() + have, size_t(entry.bytes.size() - have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                entry.kind = Kind::Unreadable;
                entry.reason = QzatSettingsFile::cannotBeRead(errorText(errno));
                break;
            }
            if (n == 0)
                break;
            have += n;
        }
        entry.bytes.truncate(int(have));
        if (entry.kind == Kind::File && have > maxSize) {
            entry.kind = Kind::TooLarge;
            entry.reason = QzatSettingsFile::tooLarge(maxSize);
        }
        // The name must still lead to the file read: a save replaces that name.
        struct stat now;
        if (entry.kind == Kind::File
            && (::lstat(target.constData(), &now) != 0 || !sameEntry(now, info)))
            *replaced = true;
        entry.file = resolved;
    }
    ::close(fd);
    if (entry.kind != Kind::File || *replaced) {
        entry.bytes.clear();
        entry.file.clear();
    }
    return entry;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString copyProblem(int error)
{
    if (error == ENOSPC || error == EFBIG || error == EDQUOT || error == ENOMEM)
        return QStringLiteral("there is no room for its private copy (%1)").arg(errorText(error));
    return QStringLiteral("its private copy cannot be written (%1)").arg(errorText(error));
}

// The private folders: ".qzatsettings-" and 16 hexadecimal digits, holding only what the program
// and the framework put there for the copy: the copy ("settings"; a folder in its place while
// the values live in memory only), its next form, the framework's lock and temporary files, and
// the second names of the read-back check.
const QByteArray FolderPrefix = ".qzatsettings-";

// Whether text ends, from "from" on, in exactly count lower-case hexadecimal digits (letters:
// or in letters and digits of either case).
bool endsIn(const QByteArray &text, int from, int count, bool letters)
{
    if (text.size() != from + count)
        return false;
    for (int i = from; i < text.size(); ++i) {
        const char c = text.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')
              || (letters && ((c >= 'g' && c <= 'z') || (c >= 'A' && c <= 'Z')))))
            return false;
    }
    return true;
}

bool isPrivateFolderName(const QByteArray &name)
{
    return name.startsWith(FolderPrefix) && endsIn(name, FolderPrefix.size(), 16, false);
}

bool isMadeByTheProgram(const QByteArray &name)
{
    if (name == "settings" || name == "settings.new" || name == "settings.lock"
        || name == "settings.lock.rmlock")
        return true;
    if (name.startsWith("settings.")) // the framework's temporary files: six letters or digits
        return endsIn(name, 9, 6, true);
    if (!name.startsWith("check-") || name.size() == 6 || name.size() > 16)
        return false;
    for (int i = 6; i < name.size(); ++i) {
        if (name.at(i) < '0' || name.at(i) > '9')
            return false;
    }
    return true;
}

// Removes what folder (open on fd) holds, only when all of it is of the program's own names.
bool emptyFolder(int fd)
{
    const int scan = ::dup(fd);
    DIR *dir = scan >= 0 ? ::fdopendir(scan) : nullptr;
    if (!dir) {
        if (scan >= 0)
            ::close(scan);
        return false;
    }
    QList<QByteArray> names;
    bool own = true;
    while (const struct dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        own = own && isMadeByTheProgram(name);
        names << name;
    }
    ::closedir(dir);
    for (int i = 0; own && i < names.size(); ++i) {
        const char *name = names.at(i).constData();
        if (::unlinkat(fd, name, 0) != 0 && (errno != EISDIR || ::unlinkat(fd, name, AT_REMOVEDIR) != 0))
            own = false;
    }
    return own;
}

// The folders of the private copies that nobody holds in base, made by this user: removed once
// per place and process. Whether a folder is held is its lock's alone to say.
void removeUnheld(const QString &base)
{
    static QMutex lock;
    static QSet<QString> swept;
    {
        const QMutexLocker locked(&lock);
        if (swept.contains(base))
            return;
        swept.insert(base);
    }
    const int baseFd = ::open(QFile::encodeName(base).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int scan = baseFd >= 0 ? ::dup(baseFd) : -1;
    DIR *dir = scan >= 0 ? ::fdopendir(scan) : nullptr;
    if (!dir) {
        if (scan >= 0)
            ::close(scan);
        if (baseFd >= 0)
            ::close(baseFd);
        return;
    }
    QList<QByteArray> candidates;
    while (const struct dirent *e = ::readdir(dir)) {
        if (isPrivateFolderName(e->d_name))
            candidates << QByteArray(e->d_name);
    }
    ::closedir(dir);
    for (const QByteArray &name : qAsConst(candidates)) {
        const int fd = ::openat(baseFd, name.constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        struct stat there;
        if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid()
            && (info.st_mode & 07777) == 0700 && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && emptyFolder(fd)
            && ::fstatat(baseFd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
            && sameEntry(there, info))
            ::unlinkat(baseFd, name.constData(), AT_REMOVEDIR);
        ::close(fd); // and with it the lock
    }
    ::close(baseFd);
}

// Where the private folders go: the session's own folder where it has one, else the shared
// memory folder, else the temporary folder; in memory the framework's writes of its copy cost no
// disk flush.
QString privateBase()
{
    for (const QString &candidate :
         {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")}) {
        const QFileInfo folder(candidate);
        if (!candidate.isEmpty() && folder.isDir() && folder.isWritable())
            return candidate;
    }
    return QDir::tempPath();
}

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

Entry QzatSettingsFile::read(const QString &path, qint64 maxSize)
{
    // A second writer replaces the file once per save: a read that meets one replacement
    // after another for this long meets something else.
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool replaced = false;
        Entry entry = readOnce(path, maxSize, &replaced);
        if (!replaced)
            return entry;
    }
    Entry entry;
    entry.kind = Kind::Unreadable;
    entry.reason = cannotBeRead(QStringLiteral("moved or removed while it was read"));
    return entry;
}

QString QzatSettingsFile::resolve(const QString &path, QString *why)
{
    // As the system resolves a name, one part after another; the parts still to go are a stack.
    const QByteArray absolute = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    QList<QByteArray> todo = absolute.split('/');
    std::reverse(todo.begin(), todo.end());
    QByteArray done; // empty: the root
    struct stat folder;
    if (::stat("/", &folder) != 0)
        return path;
    int links = 0;
    while (!todo.isEmpty()) {
        const QByteArray part = todo.takeLast();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            done.truncate(qMax(0, done.lastIndexOf('/')));
            ::stat(done.isEmpty() ? "/" : done.constData(), &folder);
            continue;
        }
        const QByteArray next = done + '/' + part;
        struct stat info;
        if (::lstat(next.constData(), &info) != 0) {
            // Not there (yet): the rest as it is.
            done = next;
            while (!todo.isEmpty())
                done += '/' + todo.takeLast();
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            done = next;
            folder = info;
            continue;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(next.constData(), target, sizeof target);
        if (++links > 40 || n <= 0 || n >= ssize_t(sizeof target))
            return QFile::decodeName(next); // the open says what it is
        // The rule of protected links, in every folder that other users can write: others,
        // or the members of its group (a shared folder of a team, 2775).
        const uint owner = ownerOf(next, info.st_uid);
        if ((folder.st_mode & (S_IWOTH | S_IWGRP)) && owner != uint(::geteuid())
            && owner != ownerOf(done.isEmpty() ? QByteArray("/") : done, folder.st_uid)) {
            *why = QStringLiteral("is reached through %1, a link of another user in a folder "
                                  "that other users can write, which is not followed")
                           .arg(QFile::decodeName(next));
            return QString();
        }
        QList<QByteArray> parts = QByteArray(target, int(n)).split('/');
        if (target[0] == '/') {
            done.clear();
            ::stat("/", &folder);
        }
        while (!parts.isEmpty())
            todo << parts.takeLast();
    }
    return done.isEmpty() ? QStringLiteral("/") : QFile::decodeName(done);
}

bool QzatSettingsFile::isLink(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool QzatSettingsFile::replaceIn(const QString &folder, const QString &name,
                                 const QByteArray &bytes, QString *why)
{
    const int dir
            = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *why = errorText(errno);
        return false;
    }
    const QByteArray entry = QFile::encodeName(name);
    struct stat there;
    bool exists = false;
    bool ok = true;
    if (::fstatat(dir, entry.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        exists = true;
        if (!S_ISREG(there.st_mode)) {
            *why = QStringLiteral("the entry there is no regular file any more");
            ok = false;
        } else if (::faccessat(dir, entry.constData(), W_OK, AT_EACCESS) != 0) {
            *why = QStringLiteral("the file is read-only (%1)").arg(errorText(errno));
            ok = false;
        }
    } else if (errno != ENOENT) {
        *why = errorText(errno);
        ok = false;
    }
    int file = -1;
    QByteArray temporary;
    for (int attempt = 0; ok && file < 0 && attempt < 100; ++attempt) {
        temporary = '.' + entry + ".saving-"
                + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        file = ::openat(dir, temporary.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, exists ? 0600 : 0666);
        if (file < 0 && errno != EEXIST) {
            *why = errorText(errno);
            ok = false;
        }
    }
    if (ok && file < 0) {
        *why = QStringLiteral("no free temporary name");
        ok = false;
    }
    if (file >= 0) {
        if (!writeAll(file, bytes) || (exists && ::fchmod(file, there.st_mode & 07777) != 0)
            || ::fsync(file) != 0) {
            *why = errorText(errno);
            ok = false;
        }
        if (::close(file) != 0 && ok) {
            *why = errorText(errno);
            ok = false;
        }
        if (ok && ::renameat(dir, temporary.constData(), dir, entry.constData()) != 0) {
            *why = errorText(errno);
            ok = false;
        }
        if (!ok)
            ::unlinkat(dir, temporary.constData(), 0);
    }
    ::close(dir);
    return ok;
}

QString QzatSettingsFile::canonicalFolder(const QString &folder)
{
    char *resolved = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    const QString name = resolved ? QFile::decodeName(resolved) : QString();
    std::free(resolved);
    return name;
}

bool QzatSettingsFile::folderWritable(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

bool QzatSettingsFile::fileWritable(const QString &file)
{
    struct stat there;
    const QByteArray name = QFile::encodeName(file);
    if (::lstat(name.constData(), &there) != 0)
        return errno == ENOENT;
    return S_ISREG(there.st_mode) && ::access(name.constData(), W_OK) == 0;
}

Stamp QzatSettingsFile::stampOf(const QString &file)
{
    Stamp stamp;
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return stamp;
    stamp.id = qint64(info.st_ino);
    stamp.size = info.st_size;
    stamp.seconds = info.st_mtim.tv_sec;
    stamp.nanoseconds = info.st_mtim.tv_nsec;
    return stamp;
}

Stamp QzatSettingsFile::now()
{
    struct timespec time;
    ::clock_gettime(CLOCK_REALTIME, &time);
    Stamp stamp;
    stamp.seconds = time.tv_sec;
    stamp.nanoseconds = time.tv_nsec;
    return stamp;
}

bool QzatSettingsFile::placeCopy(const QString &copy, const QByteArray *bytes, qint64 size,
                                 const Stamp &time, QString *why)
{
    const QByteArray name = QFile::encodeName(copy);
    const QByteArray fresh = name + ".new";
    ::unlink(fresh.constData());
    const int fd
            = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *why = copyProblem(errno);
        return false;
    }
    int error = 0;
    errno = 0;
    if (bytes ? !writeAll(fd, *bytes) : ::ftruncate(fd, off_t(size)) != 0)
        error = errno ? errno : EIO;
    struct stat info;
    if (!error && (::fstat(fd, &info) != 0 || info.st_size != (bytes ? bytes->size() : size)))
        error = errno ? errno : EIO;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(time.seconds), long(time.nanoseconds)}};
    if (!error && ::futimens(fd, times) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(fresh.constData(), name.constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(fresh.constData());
        *why = copyProblem(error);
        return false;
    }
    return true;
}

bool QzatSettingsFile::sameFileAs(const QString &file, const QString &name)
{
    return ::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0;
}

void QzatSettingsFile::setOwnerSeam(const OwnerSeam &seam)
{
    ownerSeam() = seam;
}

QzatSettingsFile::PrivateFolder::PrivateFolder()
{
    const QString base = privateBase();
    removeUnheld(base);
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        const QString path = base + QLatin1Char('/') + QLatin1String(FolderPrefix)
                + QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                           QLatin1Char('0'));
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            m_error = QStringLiteral("%1 cannot be made in %2").arg(errorText(errno), base);
            return;
        }
        // A clean-up of another start can take a folder between its making and its lock: then
        // it is gone, or going, and another one is made.
        if (!hold(path))
            ::rmdir(QFile::encodeName(path).constData());
    }
    if (m_fd < 0 && m_error.isEmpty())
        m_error = QStringLiteral("no folder of its own could be made in %1").arg(base);
}

QzatSettingsFile::PrivateFolder::~PrivateFolder()
{
    if (m_fd < 0)
        return;
    struct stat info;
    struct stat there;
    const QByteArray path = QFile::encodeName(m_path);
    if (emptyFolder(m_fd) && ::fstat(m_fd, &info) == 0 && ::lstat(path.constData(), &there) == 0
        && sameEntry(info, there))
        ::rmdir(path.constData());
    ::close(m_fd);
}

QString QzatSettingsFile::PrivateFolder::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

// Takes the folder at path: open, mode 0700 and locked, and still at that name.
bool QzatSettingsFile::PrivateFolder::hold(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    struct stat there;
    if (fd < 0 || ::fchmod(fd, 0700) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::fstat(fd, &info) != 0 || ::lstat(name.constData(), &there) != 0
        || !sameEntry(info, there) || info.st_uid != ::geteuid()) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_path = path;
    return true;
}

QzatSettingsFile::PrivateFolder::Found QzatSettingsFile::PrivateFolder::check()
{
    if (m_fd < 0)
        return Lost;
    const QByteArray name = QFile::encodeName(m_path);
    struct stat info;
    struct stat there;
    if (::fstat(m_fd, &info) != 0)
        return Lost;
    if (::lstat(name.constData(), &there) == 0) {
        if (sameEntry(info, there))
            return Kept;
        if (S_ISDIR(there.st_mode) && there.st_uid == ::geteuid())
            hold(m_path);
        return Lost;
    }
    if (errno != ENOENT || ::mkdir(name.constData(), 0700) != 0)
        return Lost;
    return hold(m_path) ? MadeAgain : Lost;
}
