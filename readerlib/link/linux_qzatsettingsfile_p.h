#ifndef LINUX_QZATSETTINGSFILE_P_H
#define LINUX_QZATSETTINGSFILE_P_H

// What the parts of the Linux file layer share.
#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace QzatSettingsFileLinux

#endif // LINUX_QZATSETTINGSFILE_P_H
