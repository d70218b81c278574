#include "qzatsettingsfile.h"

#include "linux_qzatsettingsfile_p.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QzatSettingsFileLinux;
using Entry = QzatSettingsFile::Entry;
using Kind = QzatSettingsFile::Kind;

namespace {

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

} // namespace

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
