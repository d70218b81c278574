// The way to a file: one walk from the root, one part at a time, through descriptors that only
// name each folder (O_PATH), following no link by itself. Every later step of a load or a save
// works relative to the folder the walk reached, so that whatever is renamed, swapped or linked
// on the way afterwards changes nothing of where it reads, locks and writes.
#include "linux_qzatsettingsfile_p.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace QzatSettingsFileLinux;
using Folder = QzatSettingsFile::Folder;
using Place = QzatSettingsFile::Place;
using Use = QzatSettingsFile::Use;

namespace {

// As many links as the system itself follows on one path.
constexpr int MaxLinks = 40;

// One walk: the folder it has reached, and what it met on the way.
struct Walk
{
    explicit Walk(Use use)
        : use(use)
        , make(use == Use::Save)
    { }
    const Use use;
    // Whether missing folders are made: those of a save's path, as the framework makes them,
    // but not those a link leads to.
    bool make;
    std::shared_ptr<const Folder> at;
    struct stat info = {}; // of the folder reached
    int links = 0;
    // A folder on the way is not there (and cannot be made). The walk stops: nothing can be at
    // the path.
    bool missing = false;
    QString why; // why the way is refused
};

QByteArray folderPath(const Folder &folder)
{
    return folder.path.isEmpty() ? QByteArray("/") : folder.path;
}

bool toRoot(Walk *w)
{
    const int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &w->info) != 0) {
        w->why = QzatSettingsFile::cannotBeRead(errorText(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    w->at = std::make_shared<const Folder>(fd, QByteArray());
    return true;
}

// Steps into the folder open on fd, named path: for a save, a step from a folder that others
// may write into a folder of another user, who could swap what is in it, is refused (root's,
// the saving user's and the outer folder's owner's are trusted, as its owner could change the
// outer folder anyway).
bool enter(Walk *w, int fd, const struct stat &info, const QByteArray &path)
{
    if (w->use == Use::Save && othersMayWrite(w->info)) {
        const uint owner = ownerOf(path, info.st_uid);
        if (owner != 0 && owner != uint(::geteuid())
            && owner != ownerOf(folderPath(*w->at), w->info.st_uid)) {
            ::close(fd);
            w->why = QStringLiteral("is reached through %1, a folder of another user (%2) in a "
                                    "folder that other users can write, where it is not saved")
                             .arg(QFile::decodeName(path), userName(owner));
            return false;
        }
    }
    w->at = std::make_shared<const Folder>(fd, path);
    w->info = info;
    return true;
}

// The target of the link named name in the folder reached, open on fd, when it may be followed:
// in a folder that others may write, only a link of the walking user, of root or of the folder's
// owner is.
bool follow(Walk *w, const QByteArray &name, int fd, const struct stat &link, QByteArray *target)
{
    const QByteArray path = pathIn(*w->at, name);
    if (++w->links > MaxLinks) {
        w->why = QzatSettingsFile::cannotBeRead(errorText(ELOOP));
        return false;
    }
    const uint owner = ownerOf(path, link.st_uid);
    if (othersMayWrite(w->info) && owner != uint(::geteuid()) && owner != 0
        && owner != ownerOf(folderPath(*w->at), w->info.st_uid)) {
        w->why = QStringLiteral("is reached through %1, a link of another user in a folder that "
                                "other users can write, which is not followed")
                         .arg(QFile::decodeName(path));
        return false;
    }
    char text[PATH_MAX];
    // The descriptor names the very link judged: read through it, no other can take its place.
    const ssize_t n = ::readlinkat(fd, "", text, sizeof text);
    if (n <= 0 || n >= ssize_t(sizeof text)) {
        w->why = QzatSettingsFile::cannotBeRead(errorText(n < 0 ? errno : ENAMETOOLONG));
        return false;
    }
    *target = QByteArray(text, int(n));
    return true;
}

// Puts the parts of a link's target on the stack of parts still to walk (the next one last); an
// absolute target starts again at the root.
bool push(Walk *w, const QByteArray &target, QList<QByteArray> *todo)
{
    QList<QByteArray> parts = target.split('/');
    while (!parts.isEmpty())
        *todo << parts.takeLast();
    return !target.startsWith('/') || toRoot(w);
}

// Walks the folders on the stack, from the folder reached. False when the way is refused (why)
// or a folder is not there (missing).
bool walkFolders(Walk *w, QList<QByteArray> todo)
{
    while (!todo.isEmpty()) {
        const QByteArray part = todo.takeLast();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            const int fd = ::openat(w->at->fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            struct stat info;
            if (fd < 0 || ::fstat(fd, &info) != 0) {
                w->why = QzatSettingsFile::cannotBeRead(errorText(errno));
                if (fd >= 0)
                    ::close(fd);
                return false;
            }
            const QByteArray &at = w->at->path;
            if (!enter(w, fd, info, at.left(qMax(0, at.lastIndexOf('/')))))
                return false;
            continue;
        }
        int fd = ::openat(w->at->fd, part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        int error = fd < 0 ? errno : 0;
        if (error == ENOENT && w->make
            && (::mkdirat(w->at->fd, part.constData(), 0777) == 0 || errno == EEXIST)) {
            fd = ::openat(w->at->fd, part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            error = fd < 0 ? errno : 0;
        }
        struct stat info;
        if (fd >= 0 && ::fstat(fd, &info) != 0) {
            error = errno;
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0 && S_ISLNK(info.st_mode)) {
            QByteArray target;
            const bool followed = follow(w, part, fd, info, &target);
            ::close(fd);
            if (!followed || !push(w, target, &todo))
                return false;
            continue;
        }
        if (fd >= 0 && S_ISDIR(info.st_mode)) {
            if (!enter(w, fd, info, pathIn(*w->at, part)))
                return false;
            continue;
        }
        if (fd >= 0) {
            error = ENOTDIR;
            ::close(fd);
        }
        w->missing = error == ENOENT || error == ENOTDIR;
        if (!w->missing)
            w->why = QzatSettingsFile::cannotBeRead(errorText(error));
        return false;
    }
    return true;
}

} // namespace

Place Place::reach(const QString &path, Use use, QString *why, Last last)
{
    const QByteArray absolute = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    QList<QByteArray> parts = absolute.split('/');
    QByteArray name = parts.takeLast();
    std::reverse(parts.begin(), parts.end());
    Walk w(use);
    Place place;
    place.m_ownPath = QFile::decodeName(absolute);
    place.m_filePath = place.m_ownPath;
    if (!toRoot(&w) || !walkFolders(&w, parts)) {
        *why = w.why;
        place.m_valid = w.missing;
        return place;
    }
    place.m_ownFolder = w.at;
    place.m_ownName = name;
    // The last part, for as long as it is a link that may be followed.
    while (last == Last::Followed) {
        if (name.isEmpty())
            name = "."; // a link to a folder, "dir/": the folder itself
        const int fd = ::openat(w.at->fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            break;
        struct stat info;
        const bool stated = fd >= 0 && ::fstat(fd, &info) == 0;
        const int error = errno;
        if (stated && !S_ISLNK(info.st_mode)) {
            ::close(fd);
            break;
        }
        QByteArray target;
        const bool followed = stated && follow(&w, name, fd, info, &target);
        if (fd >= 0)
            ::close(fd);
        QList<QByteArray> todo;
        if (!stated) {
            *why = cannotBeRead(errorText(error));
            return Place();
        }
        if (!followed || !push(&w, target, &todo)) {
            *why = w.why;
            return Place();
        }
        name = todo.takeFirst(); // the target's last part
        place.m_linked = true;
        w.make = false;
        if (!walkFolders(&w, todo)) {
            *why = w.why;
            if (!w.missing)
                return Place();
            place.m_valid = true;
            place.m_filePath = QFile::decodeName(target);
            return place;
        }
    }
    if (name.isEmpty())
        name = ".";
    place.m_valid = true;
    place.m_folder = w.at;
    place.m_name = name;
    if (place.m_linked)
        place.m_filePath = QFile::decodeName(pathIn(*w.at, name));
    atMoment(QzatSettingsFile::Moment::Reached, QFile::encodeName(place.m_filePath));
    return place;
}
