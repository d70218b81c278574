#include "qzatsettingsfile.h"

#include "linux_qzatsettingsfile_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QzatSettingsFileLinux;
using Stamp = QzatSettingsFile::Stamp;

namespace {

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

} // namespace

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
