#ifndef LINUX_QZATSETTINGSFILE_P_H
#define LINUX_QZATSETTINGSFILE_P_H

// What the parts of the Linux file layer share.
#include "qzatsettingsfile.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// A folder reached by a walk: a descriptor that only names it (O_PATH), which every later step
// works relative to.
struct QzatSettingsFile::Folder
{
    Folder(int fd, const QByteArray &path)
        : fd(fd)
        , path(path)
    { }
    ~Folder() { ::close(fd); }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    const int fd;
    const QByteArray path; // as the walk found it, links resolved; empty for the root
};

namespace QzatSettingsFileLinux {

inline QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

inline bool sameEntry(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

inline bool writeAll(int fd, const QByteArray &bytes)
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

// The path of name in folder, for reasons and traces.
inline QByteArray pathIn(const QzatSettingsFile::Folder &folder, const QByteArray &name)
{
    return folder.path + '/' + name;
}

// Whether others, or the members of its group, may write in a folder (a shared folder of a team
// is 2775): they can then plant, rename and, unless it is sticky, remove entries there.
inline bool othersMayWrite(const struct stat &folder)
{
    return (folder.st_mode & (S_IWOTH | S_IWGRP)) != 0;
}

const QzatSettingsFile::Seams &seams();
// The owner of entry, through the tests' seam.
uint ownerOf(const QByteArray &entry, uid_t owner);
void atMoment(QzatSettingsFile::Moment moment, const QByteArray &entry);
// The name of a user for a reason: "nobody", or the number when it has none.
QString userName(uint uid);

} // namespace QzatSettingsFileLinux

#endif // LINUX_QZATSETTINGSFILE_P_H
