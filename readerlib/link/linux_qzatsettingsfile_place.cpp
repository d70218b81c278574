#include "qzatsettingsfile.h"

#include "linux_qzatsettingsfile_p.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QzatSettingsFile::OwnerSeam &ownerSeam()
{
    static QzatSettingsFile::OwnerSeam seam;
    return seam;
}

uint ownerOf(const QByteArray &entry, uid_t owner)
{
    return ownerSeam() ? ownerSeam()(QFile::decodeName(entry), uint(owner)) : uint(owner);
}

} // namespace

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

void QzatSettingsFile::setOwnerSeam(const OwnerSeam &seam)
{
    ownerSeam() = seam;
}
