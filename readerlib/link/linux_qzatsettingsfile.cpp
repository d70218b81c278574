// Reading and replacing a settings file, in the folder a walk reached (see
// linux_qzatsettingsfile_place.cpp): every name is looked at, opened, renamed and removed
// relative to that folder's descriptor, never by a path again.
#include "linux_qzatsettingsfile_p.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QzatSettingsFileLinux;
using Entry = QzatSettingsFile::Entry;
using Kind = QzatSettingsFile::Kind;
using Place = QzatSettingsFile::Place;

namespace {

QzatSettingsFile::Seams &theSeams()
{
    static QzatSettingsFile::Seams s;
    return s;
}

// The entry at the place, looked at without following it: File, with its status in *seen, for
// a regular file; Moved for a name that is a link now.
Kind lookAt(const Place &place, struct stat *seen, QString *reason)
{
    if (::fstatat(place.folder()->fd, place.name().constData(), seen, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && !place.isLinked())
            return Kind::Absent;
        if (errno == ENOENT) {
            // A dangling link counts as no regular file: a save would create its target.
            *reason = QStringLiteral("is a link to nothing");
            return Kind::NotRegular;
        }
        *reason = QzatSettingsFile::cannotBeRead(errorText(errno));
        return Kind::Unreadable;
    }
    if (S_ISLNK(seen->st_mode))
        return Kind::Moved;
    if (!S_ISREG(seen->st_mode)) {
        *reason = QStringLiteral("is no regular file");
        return Kind::NotRegular;
    }
    return Kind::File;
}

// Reads the regular file open on fd whole, size bytes as it was looked at, at most one byte more
// than maxSize: a file that grows while it is read is no larger than that in memory.
Kind readWhole(int fd, qint64 size, qint64 maxSize, QByteArray *bytes, QString *reason)
{
    if (size > maxSize) {
        *reason = QzatSettingsFile::tooLarge(maxSize);
        return Kind::TooLarge;
    }
    bytes->resize(int(size) + 1);
    qint64 have = 0;
    for (;;) {
        if (have == bytes->size()) {
            if (have > maxSize)
                break;
            bytes->resize(int(qMin(have * 2, maxSize + 1)));
        }
        const ssize_t n = ::read(fd, bytes->data() + have, size_t(bytes->size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *reason = QzatSettingsFile::cannotBeRead(errorText(errno));
            bytes->clear();
            return Kind::Unreadable;
        }
        if (n == 0)
            break;
        have += n;
    }
    bytes->truncate(int(have));
    if (have > maxSize) {
        *reason = QzatSettingsFile::tooLarge(maxSize);
        bytes->clear();
        return Kind::TooLarge;
    }
    return Kind::File;
}

// Whether text ends, from "from" on, in 1 to 16 lower-case hexadecimal digits: the random part
// of a new file's name.
bool endsInHex(const QByteArray &text, int from)
{
    if (text.size() <= from || text.size() > from + 16)
        return false;
    for (int i = from; i < text.size(); ++i) {
        const char c = text.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The name of a new file of a save of name, before it is renamed over name.
QByteArray newFileName(const QByteArray &name)
{
    return '.' + name + ".saving-"
            + QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                      .rightJustified(16, '0');
}

// Whether an entry of folder is what a save of name that was killed leaves behind: its new file,
// or (an earlier form of the lock's removal) a lock file renamed aside for its removal.
bool isLeftOverBy(const QByteArray &entry, const QByteArray &name)
{
    const QByteArray saving = '.' + name + ".saving-";
    const QByteArray removing = name + ".lock.removing-";
    return (entry.startsWith(saving) && endsInHex(entry, saving.size()))
            || (entry.startsWith(removing) && endsInHex(entry, removing.size()));
}

// Removes what saves of name that were killed left in the place's folder: only regular files of
// this user's, of exactly those names, that nobody has touched for as long as a lock file takes
// to become stale and that nobody holds (a live save holds its new file's native lock until it
// is renamed). At most once in that time for each folder and name.
void removeLeftovers(const Place &place)
{
    static QMutex lock;
    static QHash<QByteArray, QDeadlineTimer> swept;
    const int dir = place.folder()->fd;
    struct stat folder;
    if (::fstat(dir, &folder) != 0)
        return;
    {
        const QByteArray key = QByteArray::number(quint64(folder.st_dev)) + ':'
                + QByteArray::number(quint64(folder.st_ino)) + '/' + place.name();
        const QMutexLocker locked(&lock);
        const auto last = swept.constFind(key);
        if (last != swept.constEnd() && !last->hasExpired())
            return;
        swept.insert(key, QDeadlineTimer(QzatSettingsFile::LockFile::StaleMs));
    }
    const int scan = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *entries = scan >= 0 ? ::fdopendir(scan) : nullptr;
    if (!entries) {
        if (scan >= 0)
            ::close(scan);
        return;
    }
    QList<QByteArray> found;
    while (const struct dirent *e = ::readdir(entries)) {
        if (isLeftOverBy(e->d_name, place.name()))
            found << QByteArray(e->d_name);
    }
    ::closedir(entries);
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (const QByteArray &name : qAsConst(found)) {
        const int fd = ::openat(dir, name.constData(),
                                O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        struct stat info;
        struct stat there;
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1
            && info.st_uid == ::geteuid()
            && ownerOf(pathIn(*place.folder(), name), info.st_uid) == uint(::geteuid())
            && (now.tv_sec - info.st_mtim.tv_sec) * 1000 > QzatSettingsFile::LockFile::StaleMs
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dir, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
            && sameEntry(there, info))
            ::unlinkat(dir, name.constData(), 0);
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace

const QzatSettingsFile::Seams &QzatSettingsFileLinux::seams()
{
    return theSeams();
}

uint QzatSettingsFileLinux::ownerOf(const QByteArray &entry, uid_t owner)
{
    return seams().owner ? seams().owner(QFile::decodeName(entry), uint(owner)) : uint(owner);
}

void QzatSettingsFileLinux::atMoment(QzatSettingsFile::Moment moment, const QByteArray &entry)
{
    if (seams().at)
        seams().at(moment, QFile::decodeName(entry));
}

QString QzatSettingsFileLinux::userName(uint uid)
{
    struct passwd user;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid_t(uid), &user, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

void QzatSettingsFile::setSeams(const Seams &seams)
{
    theSeams() = seams;
}

Entry QzatSettingsFile::readAt(const Place &place, qint64 maxSize)
{
    Entry entry;
    entry.place = place;
    if (!place.hasFolder()) {
        if (place.isLinked()) {
            entry.kind = Kind::NotRegular;
            entry.reason = QStringLiteral("is a link to nothing");
        }
        return entry;
    }
    const int dir = place.folder()->fd;
    const char *name = place.name().constData();
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat seen;
        entry.reason.clear();
        entry.kind = lookAt(place, &seen, &entry.reason);
        if (entry.kind != Kind::File)
            return entry;
        atMoment(Moment::Looked, pathIn(*place.folder(), place.name()));
        // Opened without waiting (a FIFO put there since the look would block the open) and
        // looked at through the open descriptor, so that what is read is what was found to be
        // a regular file.
        const int fd
                = ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT)
                continue; // replaced between the look and the open
            entry.kind = errno == ELOOP ? Kind::Moved : Kind::Unreadable;
            entry.reason = cannotBeRead(errorText(errno));
            return entry;
        }
        struct stat info;
        bool kept = false;
        if (::fstat(fd, &info) != 0) {
            entry.kind = Kind::Unreadable;
            entry.reason = cannotBeRead(errorText(errno));
            kept = true;
        } else if (sameEntry(info, seen)) {
            entry.kind = readWhole(fd, info.st_size, maxSize, &entry.bytes, &entry.reason);
            // The name must still lead to the file read: a save replaces that name.
            struct stat now;
            kept = entry.kind != Kind::File
                    || (::fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0
                        && sameEntry(now, info));
        }
        ::close(fd);
        if (kept)
            return entry;
        entry.bytes.clear();
    }
    entry.kind = Kind::Unreadable;
    entry.reason = cannotBeRead(QStringLiteral("moved or removed while it was read"));
    return entry;
}

bool QzatSettingsFile::replaceIn(const Place &place, const QByteArray &bytes, QString *why)
{
    if (!place.hasFolder()) {
        *why = errorText(ENOENT);
        return false;
    }
    removeLeftovers(place);
    const int dir = place.folder()->fd;
    const QByteArray &entry = place.name();
    struct stat there;
    bool exists = false;
    if (::fstatat(dir, entry.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        exists = true;
        if (!S_ISREG(there.st_mode)) {
            *why = QStringLiteral("the entry there is no regular file any more");
            return false;
        }
        if (::faccessat(dir, entry.constData(), W_OK, AT_EACCESS) != 0) {
            *why = QStringLiteral("the file is read-only (%1)").arg(errorText(errno));
            return false;
        }
    } else if (errno != ENOENT) {
        *why = errorText(errno);
        return false;
    }
    int file = -1;
    QByteArray fresh;
    for (int attempt = 0; file < 0 && attempt < 100; ++attempt) {
        fresh = newFileName(entry);
        file = ::openat(dir, fresh.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, exists ? 0600 : 0666);
        if (file < 0 && errno != EEXIST) {
            *why = errorText(errno);
            return false;
        }
    }
    if (file < 0) {
        *why = QStringLiteral("no free temporary name");
        return false;
    }
    // Its native lock, held until it is renamed, tells it from the leftover of a killed save.
    ::flock(file, LOCK_EX | LOCK_NB);
    errno = 0;
    bool ok = writeAll(file, bytes) && (!exists || ::fchmod(file, there.st_mode & 07777) == 0)
            && ::fsync(file) == 0;
    if (!ok)
        *why = errorText(errno ? errno : EIO);
    if (ok)
        atMoment(Moment::Written, pathIn(*place.folder(), fresh));
    if (ok && ::renameat(dir, fresh.constData(), dir, entry.constData()) != 0) {
        *why = errorText(errno);
        ok = false;
    }
    if (!ok)
        ::unlinkat(dir, fresh.constData(), 0);
    // Written and flushed already: nothing of it can fail any more at its close.
    ::close(file);
    return ok;
}

bool QzatSettingsFile::removeAt(const Place &place)
{
    return place.hasFolder()
            && (::unlinkat(place.folder()->fd, place.name().constData(), 0) == 0
                || errno == ENOENT);
}

bool QzatSettingsFile::isWritable(const Place &place)
{
    if (!place.hasFolder() || ::faccessat(place.folder()->fd, ".", W_OK, AT_EACCESS) != 0)
        return false;
    struct stat there;
    const char *name = place.name().constData();
    if (::fstatat(place.folder()->fd, name, &there, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return S_ISREG(there.st_mode) && ::faccessat(place.folder()->fd, name, W_OK, AT_EACCESS) == 0;
}

QString QzatSettingsFile::setAside(const Place &place)
{
    if (!place.hasFolder())
        return QString();
    const int dir = place.folder()->fd;
    const char *name = place.name().constData();
    // The entry itself gets the new name, whatever it is; nothing is opened. A name taken
    // already (a set-aside of the same millisecond, or a planted entry) is left as it is.
    for (int attempt = 0; attempt < 8; ++attempt) {
        QByteArray aside = damagedName(place.name());
        if (attempt > 0)
            aside += '-' + QByteArray::number(attempt);
        const int refused = seams().renameRefusal ? seams().renameRefusal() : 0;
        errno = refused;
        if (!refused && ::renameat2(dir, name, dir, aside.constData(), RENAME_NOREPLACE) == 0)
            return QFile::decodeName(pathIn(*place.folder(), aside));
        if (errno == EEXIST)
            continue;
        if (errno != ENOSYS && errno != EPERM && errno != EINVAL)
            break;
        // Without the exclusive rename (an older kernel, a file system or a filter of a
        // container that refuses it): a name that is free right before the rename.
        struct stat there;
        if (::fstatat(dir, aside.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno == ENOENT && ::renameat(dir, name, dir, aside.constData()) == 0)
            return QFile::decodeName(pathIn(*place.folder(), aside));
        break;
    }
    ::unlinkat(dir, name, 0);
    return QString();
}
