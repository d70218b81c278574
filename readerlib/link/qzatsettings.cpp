#include "qzatsettings.h"

#include "qzatsettingsfilecheck.h"
#include "qzattracemodule.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#    include <cerrno>
#    include <climits>
#    include <csignal>
#    include <cstdlib>
#    include <cstring>
#    include <fcntl.h>
#    include <sys/file.h>
#    include <sys/stat.h>
#    include <unistd.h>
#else
#    include <QSaveFile>
#endif

namespace {

const QLatin1String FolderPrefix(".qzatsettings-");

#ifdef Q_OS_UNIX
// The private folders of processes that no longer run, made by this user: a process killed
// while it held a file leaves its folder behind, and the next start in the same place removes
// it. Once per place and process.
void removeLeftovers(const QString &base)
{
    static QMutex lock;
    static QSet<QString> swept;
    {
        const QMutexLocker locked(&lock);
        if (swept.contains(base))
            return;
        swept.insert(base);
    }
    const QStringList folders = QDir(base).entryList({FolderPrefix + QLatin1Char('*')},
                                                     QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : folders) {
        // .qzatsettings-<process id>-<random>
        const QStringList parts = name.mid(FolderPrefix.size()).split(QLatin1Char('-'));
        bool ok = false;
        const qint64 pid = parts.size() == 2 ? parts.first().toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid > INT_MAX || pid == ::getpid())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const QString folder = base + QLatin1Char('/') + name;
        struct stat info;
        if (::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == ::geteuid())
            QDir(folder).removeRecursively();
    }
}
#endif

// Where the private folders go: the session's own folder where it has one, else the shared
// memory folder, else the temporary folder; in memory the framework's writes of its copy cost no
// disk flush. Each folder is made with mode 0700 and named by its process.
QString privateFolderTemplate()
{
    QString base = QDir::tempPath();
    for (const QString &candidate :
         {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")}) {
        const QFileInfo folder(candidate);
        if (!candidate.isEmpty() && folder.isDir() && folder.isWritable()) {
            base = candidate;
            break;
        }
    }
#ifdef Q_OS_UNIX
    removeLeftovers(base);
#endif
    return base + QLatin1Char('/') + FolderPrefix + QString::number(QCoreApplication::applicationPid())
            + QStringLiteral("-XXXXXX");
}

// What identifies one state of the framework's copy: it looks again at its file only when the
// size or the time of change differ from what it last saw.
struct Stamp
{
    qint64 id = -1; // the inode where there is one: a file written anew is another file
    qint64 size = -1;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    bool operator==(const Stamp &o) const
    {
        return id == o.id && size == o.size && seconds == o.seconds
                && nanoseconds == o.nanoseconds;
    }
    bool operator!=(const Stamp &o) const { return !(*this == o); }
};

} // namespace

struct QzatSettings::State
{
    QString path; // as given; empty while the values live in memory only
    Values values = TextOnly;
    QString module;
    Verdict verdict = Absent;
    // Why the file was not read, or why the last save failed; empty when neither.
    QString problem;
    // The framework's copy of the file, in a folder of this object's own. Between the moments
    // the framework reads or writes it, it holds nothing: an empty file of the same size and
    // time, so that the framework, which then finds it unchanged, keeps what it holds.
    QTemporaryDir folder{privateFolderTemplate()};
    QString copy;
    Stamp known; // the copy as it was left last
    bool hidden = false; // the copy holds nothing
    QByteArray shown; // what the framework read or wrote last
    // The file the last check read, links resolved: a save replaces that name in that folder.
    // Empty when there was none; a save then goes into the folder of the path.
    QString target;
    bool unpublished = false; // the framework holds saved values that never reached the file
    bool owed = false; // a save ended early: the framework may hold changes not in the copy
    bool frameworkOwes = false; // the framework could not write its copy: it still holds changes
    bool rewrite = false; // the framework's last write of its copy ended short
    bool changed = false; // a change was made since the framework's last save
    bool saving = false;
    bool failed = false;
    bool refusedAtSave = false; // the save took a refused file away
};

// What one save found at the path and did with the copy, from the read to the publication.
struct QzatSettings::Save
{
    QByteArray found; // what the save read again
    bool present = false; // whether the save found a file
    bool wrote = false; // whether the framework wrote its copy at the save
};

namespace {

using Verdict = QzatSettings::Verdict;

QzatSettings::Seam &seam()
{
    static QzatSettings::Seam s;
    return s;
}

void atSeam(QzatSettings::Moment moment, const QString &path)
{
    if (seam())
        seam()(moment, path);
}

QString moduleOr(const QString &module)
{
    return module.isEmpty() ? QStringLiteral("QzatSettings") : module;
}

// A warning about a file, once per file and reason for the whole process: a cache that cannot
// be saved is saved at every change.
void warnOnce(const QString &module, const QString &path, const QString &text)
{
    static QMutex lock;
    static QSet<QString> told;
    {
        const QMutexLocker locked(&lock);
        const QString key = path + QLatin1Char('\n') + text;
        if (told.contains(key))
            return;
        told.insert(key);
    }
    QzatTraceModule::warningStatic(moduleOr(module), text);
}

void warnNotSaved(const QString &module, const QString &path, const QString &why)
{
    warnOnce(module, path,
             QStringLiteral("Settings file %1 could not be saved: %2").arg(path, why));
}

// What one look at a path found: the verdict before the values are checked (Sound for a
// regular file that was read whole), the bytes read, and the file they came from.
struct Entry
{
    Verdict verdict = QzatSettings::Absent;
    QByteArray bytes;
    QString file; // the file read, links resolved; empty when none was
    QString reason; // what the file is or does that it is not read: "is no regular file"
};

QString cannotBeRead(const QString &why)
{
    return QStringLiteral("cannot be read (%1)").arg(why);
}

QString tooLarge()
{
    return QStringLiteral("is larger than %1 bytes, more than the program reads")
            .arg(QzatSettings::MaxFileSize);
}

#ifdef Q_OS_UNIX

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The name of the file open on fd, links resolved, when that name still leads to it.
QString nameOf(int fd, const struct stat &opened, const QByteArray &path)
{
    QByteArray name;
#    ifdef Q_OS_LINUX
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(),
                                 buffer, sizeof buffer);
    if (n > 0 && n < ssize_t(sizeof buffer))
        name = QByteArray(buffer, int(n));
#    endif
    if (name.isEmpty()) {
        char *resolved = ::realpath(path.constData(), nullptr);
        if (resolved)
            name = resolved;
        std::free(resolved);
    }
    struct stat there;
    if (name.isEmpty() || ::stat(name.constData(), &there) != 0 || there.st_dev != opened.st_dev
        || there.st_ino != opened.st_ino)
        return QString();
    return QFile::decodeName(name);
}

Entry readEntry(const QString &path)
{
    Entry entry;
    const QByteArray name = QFile::encodeName(path);
    // Opened without waiting (a FIFO would block the open) and looked at through the open
    // descriptor, so what is read is what was found to be a regular file.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        struct stat info;
        if (error == ENOENT || error == ENOTDIR) {
            // A dangling link counts as no regular file: a save would create its target.
            if (::lstat(name.constData(), &info) == 0) {
                entry.verdict = QzatSettings::NotRegular;
                entry.reason = QStringLiteral("is a link to nothing");
            }
        } else if (error == ELOOP
                   || (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))) {
            entry.verdict = QzatSettings::NotRegular;
            entry.reason = QStringLiteral("is no regular file");
        } else {
            entry.verdict = QzatSettings::Unreadable;
            entry.reason = cannotBeRead(errorText(error));
        }
        return entry;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        entry.verdict = QzatSettings::Unreadable;
        entry.reason = cannotBeRead(errorText(errno));
    } else if (!S_ISREG(info.st_mode)) {
        entry.verdict = QzatSettings::NotRegular;
        entry.reason = QStringLiteral("is no regular file");
    } else if (info.st_size > QzatSettings::MaxFileSize) {
        entry.verdict = QzatSettings::Damaged;
        entry.reason = tooLarge();
    } else {
        // At most one byte more than the bound: a file that grows while it is read is no
        // larger than that in memory.
        entry.verdict = QzatSettings::Sound;
        entry.bytes.resize(int(info.st_size) + 1);
        qint64 have = 0;
        for (;;) {
            if (have == entry.bytes.size()) {
                if (have > QzatSettings::MaxFileSize)
                    break;
                entry.bytes.resize(int(qMin(have * 2, QzatSettings::MaxFileSize + 1)));
            }
            const ssize_t n
                    = ::read(fd, entry.bytes.data() + have, size_t(entry.bytes.size() - have));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                entry.verdict = QzatSettings::Unreadable;
                entry.reason = cannotBeRead(errorText(errno));
                break;
            }
            if (n == 0)
                break;
            have += n;
        }
        entry.bytes.truncate(int(have));
        if (entry.verdict == QzatSettings::Sound && have > QzatSettings::MaxFileSize) {
            entry.verdict = QzatSettings::Damaged;
            entry.reason = tooLarge();
        }
        if (entry.verdict == QzatSettings::Sound) {
            entry.file = nameOf(fd, info, name);
            if (entry.file.isEmpty()) {
                entry.verdict = QzatSettings::Unreadable;
                entry.reason = cannotBeRead(QStringLiteral("moved or removed while it was read"));
            }
        }
    }
    ::close(fd);
    if (entry.verdict != QzatSettings::Sound)
        entry.bytes.clear();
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

// Writes bytes under a new name in folder and renames it over name there, once the entry
// there is found, without following a link, to be a regular file that may be written, or
// absent; an existing file keeps its mode. Nothing outside folder is touched.
bool replaceIn(const QString &folder, const QString &name, const QByteArray &bytes, QString *why)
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

QString canonicalFolder(const QString &folder)
{
    char *resolved = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    const QString name = resolved ? QFile::decodeName(resolved) : QString();
    std::free(resolved);
    return name;
}

bool folderWritable(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

bool fileWritable(const QString &file)
{
    struct stat there;
    const QByteArray name = QFile::encodeName(file);
    if (::lstat(name.constData(), &there) != 0)
        return errno == ENOENT;
    return S_ISREG(there.st_mode) && ::access(name.constData(), W_OK) == 0;
}

#else // the same steps through the framework's files, without the descriptor's guarantees

Entry readEntry(const QString &path)
{
    Entry entry;
    const QFileInfo info(path);
    if (!info.exists()) {
        if (info.isSymLink()) {
            entry.verdict = QzatSettings::NotRegular;
            entry.reason = QStringLiteral("is a link to nothing");
        }
        return entry;
    }
    if (!info.isFile()) {
        entry.verdict = QzatSettings::NotRegular;
        entry.reason = QStringLiteral("is no regular file");
        return entry;
    }
    if (info.size() > QzatSettings::MaxFileSize) {
        entry.verdict = QzatSettings::Damaged;
        entry.reason = tooLarge();
        return entry;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        entry.verdict = QzatSettings::Unreadable;
        entry.reason = cannotBeRead(file.errorString());
        return entry;
    }
    entry.bytes = file.read(QzatSettings::MaxFileSize + 1);
    if (entry.bytes.size() > QzatSettings::MaxFileSize) {
        entry.verdict = QzatSettings::Damaged;
        entry.reason = tooLarge();
        entry.bytes.clear();
        return entry;
    }
    entry.verdict = QzatSettings::Sound;
    entry.file = info.canonicalFilePath();
    return entry;
}

bool replaceIn(const QString &folder, const QString &name, const QByteArray &bytes, QString *why)
{
    QSaveFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *why = file.errorString();
        return false;
    }
    return true;
}

QString canonicalFolder(const QString &folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

bool folderWritable(const QString &folder)
{
    return QFileInfo(folder).isWritable();
}

bool fileWritable(const QString &file)
{
    const QFileInfo info(file);
    return !info.exists() || (info.isFile() && info.isWritable());
}

#endif

#ifdef Q_OS_UNIX

Stamp stampOf(const QString &file)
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

Stamp now()
{
    struct timespec time;
    ::clock_gettime(CLOCK_REALTIME, &time);
    Stamp stamp;
    stamp.seconds = time.tv_sec;
    stamp.nanoseconds = time.tv_nsec;
    return stamp;
}

QString copyProblem(int error)
{
    if (error == ENOSPC || error == EFBIG || error == EDQUOT || error == ENOMEM)
        return QStringLiteral("there is no room for its private copy (%1)").arg(errorText(error));
    return QStringLiteral("its private copy cannot be written (%1)").arg(errorText(error));
}

// Puts a new copy in place, the bytes given or (none) an empty file of that size, with that
// time of change: written under a new name beside it, checked whole and renamed over it, so
// that the framework finds the old copy or the new one, never a part of one.
bool placeCopy(const QString &copy, const QByteArray *bytes, qint64 size, const Stamp &time,
               QString *why)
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

// The save's hold on the folder of the file: two programs that save the same file one after
// the other each read what the other published. Nothing is held where the folder is not there
// yet or takes no locks; a folder held for too long fails the save.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder)
    {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QElapsedTimer waited;
        waited.start();
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK || waited.elapsed() > 10000) {
                m_busy = errno == EWOULDBLOCK;
                ::close(m_fd);
                m_fd = -1;
                break;
            }
            ::usleep(500);
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // and with it the lock
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    // Another program held the folder for longer than a save takes.
    bool busy() const { return m_busy; }

private:
    int m_fd = -1;
    bool m_busy = false;
};

#else

Stamp stampOf(const QString &file)
{
    Stamp stamp;
    const QFileInfo info(file);
    if (!info.exists())
        return stamp;
    const qint64 ms = info.lastModified().toMSecsSinceEpoch();
    stamp.size = info.size();
    stamp.seconds = ms / 1000;
    stamp.nanoseconds = (ms % 1000) * 1000000;
    return stamp;
}

Stamp now()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    Stamp stamp;
    stamp.seconds = ms / 1000;
    stamp.nanoseconds = (ms % 1000) * 1000000;
    return stamp;
}

bool placeCopy(const QString &copy, const QByteArray *bytes, qint64 size, const Stamp &time,
               QString *why)
{
    QSaveFile file(copy);
    const QByteArray content = bytes ? *bytes : QByteArray(int(size), '\0');
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
        || !file.commit()) {
        *why = QStringLiteral("its private copy cannot be written (%1)").arg(file.errorString());
        return false;
    }
    QFile placed(copy);
    return placed.open(QIODevice::ReadWrite)
            && placed.setFileTime(QDateTime::fromMSecsSinceEpoch(time.seconds * 1000
                                                                 + time.nanoseconds / 1000000),
                                  QFileDevice::FileModificationTime);
}

class FolderLock
{
public:
    explicit FolderLock(const QString &) { }
    bool busy() const { return false; }
};

#endif

// A time of change that the framework, which compares them to the millisecond, has not seen
// on the copy.
Stamp unseenTime(const Stamp &seen)
{
    Stamp time = now();
    const auto ms = [](const Stamp &s) { return s.seconds * 1000 + s.nanoseconds / 1000000; };
    if (ms(time) <= ms(seen)) {
        time.seconds = seen.seconds + 1;
        time.nanoseconds = seen.nanoseconds;
    }
    return time;
}

// A second name for file, which takes no room where links can be made.
bool sameFileAs(const QString &file, const QString &name)
{
#ifdef Q_OS_UNIX
    return ::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()) == 0;
#else
    return QFile::copy(file, name);
#endif
}

bool readCopy(const QString &copy, QByteArray *bytes)
{
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

Entry checkedEntry(const QString &path, QzatSettings::Values values)
{
    Entry entry = readEntry(path);
    if (entry.verdict == QzatSettings::Sound) {
        const bool pass = values == QzatSettings::TextOnly
                ? !QzatSettingsFileCheck::holdsSerializedValue(entry.bytes)
                : QzatSettingsFileCheck::serializedValuesArePlainIn(entry.bytes);
        if (!pass) {
            entry.verdict = QzatSettings::Damaged;
            entry.reason = QStringLiteral("holds a value that the program never writes");
            entry.bytes.clear();
        }
    }
    return entry;
}

bool isRefused(Verdict verdict)
{
    return verdict == QzatSettings::NotRegular || verdict == QzatSettings::Damaged;
}

// Takes a refused entry away from path: set aside (renamed), or removed when it cannot be
// renamed. True when nothing is there any more.
bool takeAway(const QString &path, const QString &module)
{
    return !module.isEmpty() && QzatSettingsFileCheck::setAside(path, module)
            && readEntry(path).verdict == QzatSettings::Absent;
}

QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

} // namespace

std::unique_ptr<QzatSettings::State> QzatSettings::admit(const QString &path, Values values,
                                                         const QString &module)
{
    auto s = std::make_unique<State>();
    s->values = values;
    s->module = module;
    if (!s->folder.isValid()) {
        s->problem = QStringLiteral("cannot be read: there is no private folder for it (%1)")
                             .arg(s->folder.errorString());
        warnOnce(module, path,
                 QStringLiteral("Settings file %1 %2: its values are not used")
                         .arg(path, s->problem));
        s->verdict = Unreadable;
        return s;
    }
    s->copy = s->folder.filePath(QStringLiteral("settings"));
    const Entry entry = checkedEntry(path, values);
    atSeam(Moment::Checked, path);
    s->verdict = entry.verdict;
    s->problem = entry.reason;
    QString why;
    if (entry.verdict == Sound && !placeCopy(s->copy, &entry.bytes, 0, now(), &why)) {
        // A copy that is not whole is never read: nothing of the file is used.
        s->verdict = Unreadable;
        s->problem = QStringLiteral("cannot be read: %1").arg(why);
    }
    if (s->verdict == Sound) {
        s->path = path;
        s->target = entry.file;
        s->shown = entry.bytes;
    } else if (s->verdict == Absent
               || (isRefused(s->verdict) && takeAway(path, module))) {
        s->path = path;
    } else if (s->verdict == Unreadable) {
        warnOnce(module, path,
                 QStringLiteral("Settings file %1 %2: left as it is, its values are not used")
                         .arg(path, s->problem));
    }
    // Values in memory only: a folder in place of the copy, which the framework can neither
    // read nor write.
    if (s->path.isEmpty())
        QDir().mkdir(s->copy);
    return s;
}

QzatSettings::QzatSettings(std::unique_ptr<State> state, Format format)
    : QSettings(state->copy, format)
    , d(std::move(state))
{
    // The framework has read its copy.
    d->known = stampOf(d->copy);
    hideCopy();
}

QzatSettings::QzatSettings(const QString &path, Format format, Values values, const QString &module)
    : QzatSettings(admit(path, values, module), format)
{ }

QzatSettings::QzatSettings(Format format, Scope scope, const QString &organization,
                           const QString &application, Values values, const QString &module)
    : QzatSettings(admit(scopedPath(format, scope, organization, application), values, module),
                   format)
{ }

QzatSettings::QzatSettings(Scope scope, const QString &organization, const QString &application,
                           Values values, const QString &module)
    : QzatSettings(NativeFormat, scope, organization, application, values, module)
{ }

QzatSettings::~QzatSettings()
{
    // A change not saved yet has the framework's request for its deferred save waiting; it is
    // delivered only with an application object.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    if (d->owed || !QCoreApplication::instance())
        sync();
    // What the framework still holds goes into the copy while its folder is there: the
    // framework's own end would make the folder anew, for anyone to read.
    if (!d->copy.isEmpty())
        QSettings::sync();
}

QzatSettings::Verdict QzatSettings::verdict() const
{
    return d->verdict;
}

QString QzatSettings::problem() const
{
    return d->problem;
}

QString QzatSettings::fileName() const
{
    return d->path;
}

bool QzatSettings::isWritable() const
{
    if (d->path.isEmpty())
        return false;
    const QString file = d->target.isEmpty() ? d->path : d->target;
    // As the framework does, the folder of a file still to be made is made now.
    return QDir().mkpath(folderOf(file)) && folderWritable(folderOf(file)) && fileWritable(file);
}

QSettings::Status QzatSettings::status() const
{
    if (d->failed)
        return AccessError;
    // The framework's access errors are its copy's, and this object tells them itself.
    return QSettings::status() == FormatError ? FormatError : NoError;
}

bool QzatSettings::lastSaveSetAside() const
{
    return d->refusedAtSave;
}

bool QzatSettings::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest) {
        d->changed = true;
        if (!d->saving)
            sync();
        return true;
    }
    return QSettings::event(event);
}

void QzatSettings::sync()
{
    // The framework asks for its deferred save at the first change after its last save: a
    // request waiting means that it holds changes.
    d->saving = true;
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    d->saving = false;
    QCoreApplication::removePostedEvents(this, QEvent::UpdateRequest);
    if (d->path.isEmpty())
        return; // the values live in memory only
    d->refusedAtSave = false;
    d->owed = true;
    {
        const FolderLock lock(folderOf(d->path));
        Save save;
        if (lock.busy())
            fail(QStringLiteral("its folder is held by another program"));
        else if (readAgain(&save) && merge(&save))
            publish(save);
    }
    hideCopy();
}

// The file at the path as it is now, through the same check; a refused one is taken away, and
// the values held are then written whole into a new one. False when the save cannot go on.
bool QzatSettings::readAgain(Save *save)
{
    Entry found = checkedEntry(d->path, d->values);
    atSeam(Moment::Checked, d->path);
    if (isRefused(found.verdict) && takeAway(d->path, d->module)) {
        d->refusedAtSave = true;
        found = Entry();
    }
    // The framework keeps its changes for the next save.
    if (found.verdict == Unreadable)
        return fail(QStringLiteral("it %1").arg(found.reason));
    if (isRefused(found.verdict))
        return fail(QStringLiteral("it %1 and it could not be taken away").arg(found.reason));
    save->present = found.verdict == Sound;
    save->found = found.bytes;
    d->target = found.file;
    return true;
}

// The framework merges its changes over the file as read again and writes the result into its
// copy. False when it could not.
bool QzatSettings::merge(Save *save)
{
    const Stamp left = stampOf(d->copy);
    if (left != d->known) {
        // Saved through a QSettings pointer, whose sync() is the framework's own: the framework
        // wrote what it holds, whole, into its copy, and this save publishes that.
        d->known = left;
        d->hidden = false;
        d->unpublished = true;
        if (!takeWrittenCopy())
            d->rewrite = true;
    }
    // Values saved before that never reached the file, and all values when a refused file was
    // taken away, are written whole: the framework works on what it holds. Otherwise it reads the
    // file as it is now, when that differs from what it holds.
    if (!d->unpublished && !d->refusedAtSave && d->shown != save->found) {
        QString why;
        if (!placeCopy(d->copy, &save->found, 0, unseenTime(d->known), &why))
            return fail(why);
        d->shown = save->found;
        d->known = stampOf(d->copy);
        d->hidden = false;
    }
    // After a write that ended short the framework holds its values as saved: it writes them
    // again, whole, for a change of one of them to itself.
    if (d->rewrite)
        touchOneValue();
    const bool holdsChanges
            = d->changed || d->rewrite || d->frameworkOwes || !QCoreApplication::instance();
    QSettings::sync();
    d->changed = false;
    const Stamp after = stampOf(d->copy);
    save->wrote = after != d->known;
    if (save->wrote) {
        d->known = after;
        d->hidden = false;
        d->frameworkOwes = false;
        d->rewrite = !takeWrittenCopy();
        if (d->rewrite) {
            d->unpublished = true;
            return fail(QStringLiteral("there is no room for its private copy in %1")
                                .arg(d->folder.path()));
        }
    } else if (holdsChanges && QSettings::status() == AccessError) {
        d->frameworkOwes = true;
        return fail(QStringLiteral("its private copy could not be written in %1")
                            .arg(d->folder.path()));
    }
    d->owed = false;
    return true;
}

// The framework wrote its copy. Its write can end short without an error (a full folder): the
// copy is whole, and what a save publishes, only when it reads back as what the framework holds.
bool QzatSettings::takeWrittenCopy()
{
    QByteArray written;
    if (!readCopy(d->copy, &written) || !copyHoldsAllValues())
        return false;
    d->shown = written;
    return true;
}

// Whether the copy, read by a settings object of its own under another name (one the
// framework has not read before), gives exactly the values the framework holds. A second
// object of the copy's own name shares what the framework holds.
bool QzatSettings::copyHoldsAllValues() const
{
    static int checks = 0;
    const QString check = d->folder.filePath(QStringLiteral("check-%1").arg(++checks));
    if (!sameFileAs(d->copy, check))
        return false;
    bool same = false;
    {
        const QSettings held(d->copy, format());
        const QSettings read(check, format());
        const QStringList keys = held.allKeys();
        same = keys == read.allKeys();
        for (int i = 0; same && i < keys.size(); ++i)
            same = held.value(keys.at(i)) == read.value(keys.at(i));
    }
    QFile::remove(check);
    return same;
}

void QzatSettings::touchOneValue()
{
    QSettings held(d->copy, format());
    const QStringList keys = held.allKeys();
    if (!keys.isEmpty())
        held.setValue(keys.first(), held.value(keys.first()));
    else
        d->rewrite = false; // nothing held: the copy, empty, is whole
} // the framework writes its copy as the object ends

// The merged values replace the file: a new file written in the folder of the very file the
// check read (the folder of the path when there was none) and renamed over that name. A result
// larger than the program reads is not published.
void QzatSettings::publish(const Save &save)
{
    if (d->shown == save.found && (save.present || !save.wrote)) {
        d->unpublished = false;
        d->failed = false;
        d->problem.clear();
        return;
    }
    if (d->shown.size() > MaxFileSize) {
        d->unpublished = true;
        fail(QStringLiteral("it would be larger than %1 bytes, more than the program reads")
                     .arg(MaxFileSize));
        return;
    }
    atSeam(Moment::Publishing, d->path);
    QString why;
    QString folder;
    QString name;
    if (save.present) {
        folder = folderOf(d->target);
        name = QFileInfo(d->target).fileName();
    } else if (!QDir().mkpath(folderOf(d->path))) {
        why = QStringLiteral("its folder cannot be made");
    } else {
        folder = canonicalFolder(folderOf(d->path));
        name = QFileInfo(d->path).fileName();
        if (folder.isEmpty())
            why = QStringLiteral("its folder cannot be found");
    }
    d->unpublished = !why.isEmpty() || !replaceIn(folder, name, d->shown, &why);
    if (d->unpublished) {
        fail(why);
        return;
    }
    d->failed = false;
    d->problem.clear();
    d->target = folder + QLatin1Char('/') + name;
}

bool QzatSettings::fail(const QString &why)
{
    d->failed = true;
    d->problem = why;
    warnNotSaved(d->module, d->path, why);
    return false;
}

// Between the framework's reads and writes its copy holds nothing: an empty file of the same
// size and time, which it takes for the file it last read or wrote.
void QzatSettings::hideCopy()
{
    if (d->hidden || d->known.size <= 0 || d->path.isEmpty())
        return;
    QString why;
    if (placeCopy(d->copy, nullptr, d->known.size, d->known, &why)) {
        d->known = stampOf(d->copy);
        d->hidden = true;
    }
}

bool QzatSettings::saveCopy(const QString &path)
{
    const bool held = stampOf(d->copy).id != -1 || !d->shown.isEmpty();
    const QFileInfo at(path);
    if (at.exists() || at.isSymLink())
        QFile::remove(path);
    if (!held)
        return true;
    QString why;
    const QString folder = canonicalFolder(folderOf(path));
    if (folder.isEmpty())
        why = QStringLiteral("its folder cannot be found");
    if (!why.isEmpty() || !replaceIn(folder, at.fileName(), d->shown, &why)) {
        warnNotSaved(d->module, path, why);
        return false;
    }
    return true;
}

QzatSettings::Verdict QzatSettings::inspect(const QString &path, Values values, QString *reason)
{
    const Entry entry = checkedEntry(path, values);
    if (reason)
        *reason = entry.reason;
    return entry.verdict;
}

void QzatSettings::setSeam(const Seam &s)
{
    seam() = s;
}

QString QzatSettings::scopedPath(Format format, Scope scope, const QString &organization,
                                 const QString &application)
{
    // The framework names its folder for a scope only through a settings object, which reads
    // the files of its names at once: one for an organisation of a fresh random name, whose
    // files nobody can have made, gives the folder and the format's suffix and reads nothing.
    const QString fresh
            = QStringLiteral(".qzatsettings-probe-%1%2")
                      .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                      .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    const QSettings probe(format, scope, fresh);
    const QFileInfo file(probe.fileName());
    const QString suffix = QLatin1Char('.') + file.suffix();
    QString path = file.path() + QLatin1Char('/') + organization;
    if (!application.isEmpty())
        path += QLatin1Char('/') + application;
    return path + suffix;
}
