/*
 * Places, reads, replaces and locks a settings file through Qt's file classes. A path first goes
 * through Place::reach, which resolves it into a folder, a name and a full path; reading,
 * replacing, removing and setting aside then work on that Place. Stamps carry a file's time, split
 * into seconds and nanoseconds, plus its size. LockFile guards a file with a lock file beside it,
 * and PrivateFolder owns a randomly named temporary folder for as long as the object lives.
 */
#include "qzatsettingsfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cstdio>

// The same steps through the framework's files, without the descriptors' guarantees: a file is
// looked at by name and then opened, links are not checked for their owner, and the private
// folders are neither locked nor cleaned up after a process that was killed.

using Entry = QzatSettingsFile::Entry;
using Kind = QzatSettingsFile::Kind;
using Stamp = QzatSettingsFile::Stamp;

namespace {

// The clock is read in milliseconds, so the nanoseconds are whole milliseconds: 1500 gives 1 s and
// 500000000 ns. placeCopy reverses this without loss.
Stamp stampAt(qint64 ms)
{
    Stamp stamp;
    stamp.seconds = ms / 1000;
    stamp.nanoseconds = (ms % 1000) * 1000000;
    return stamp;
}

} // namespace

struct QzatSettingsFile::Folder
{
    QString path;
};

// The own path, name and folder describe the entry as it was named; m_folder, m_name and
// m_filePath describe what is worked on. They differ only when a link is followed. A missing
// folder is left null, which hasFolder lets callers test, and a failed mkpath shows up the same
// way.
QzatSettingsFile::Place QzatSettingsFile::Place::reach(const QString &path, Use use, QString *,
                                                       Last last)
{
    const QFileInfo info(path);
    Place place;
    if (use == Use::Save)
        QDir().mkpath(info.absolutePath());
    place.m_valid = true;
    place.m_ownPath = info.absoluteFilePath();
    place.m_ownName = QFile::encodeName(info.fileName());
    if (QFileInfo(info.absolutePath()).isDir())
        place.m_ownFolder = std::make_shared<const Folder>(Folder{info.absolutePath()});
    place.m_folder = place.m_ownFolder;
    place.m_name = place.m_ownName;
    place.m_filePath = place.m_ownPath;
    if (last == Last::Followed && info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        // canonicalFilePath is empty when the target does not exist; the link's raw target then
        // still tells where the file would be.
        const QFileInfo target(canonical.isEmpty() ? info.symLinkTarget() : canonical);
        place.m_linked = true;
        place.m_folder.reset();
        if (QFileInfo(target.absolutePath()).isDir())
            place.m_folder = std::make_shared<const Folder>(Folder{target.absolutePath()});
        place.m_name = QFile::encodeName(target.fileName());
        place.m_filePath = target.absoluteFilePath();
    }
    return place;
}

Entry QzatSettingsFile::readAt(const Place &place, qint64 maxSize)
{
    Entry entry;
    entry.place = place;
    const QFileInfo info(place.filePath());
    // A missing file returns with the entry's initial kind and no reason. exists() follows links,
    // so a dangling link also lands here and is told apart by the link tests.
    if (!place.hasFolder() || !info.exists()) {
        if (place.isLinked() || info.isSymLink()) {
            entry.kind = Kind::NotRegular;
            entry.reason = QStringLiteral("is a link to nothing");
        }
        return entry;
    }
    if (!info.isFile()) {
        entry.kind = Kind::NotRegular;
        entry.reason = QStringLiteral("is no regular file");
        return entry;
    }
    if (info.size() > maxSize) {
        entry.kind = Kind::TooLarge;
        entry.reason = tooLarge(maxSize);
        return entry;
    }
    QFile file(place.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        entry.kind = Kind::Unreadable;
        entry.reason = cannotBeRead(file.errorString());
        return entry;
    }
    // The file may have grown since its size was looked at. Asking for one byte more than allowed
    // reveals that: with a limit of 100, receiving 101 bytes means too large, and the partial
    // content is dropped.
    entry.bytes = file.read(maxSize + 1);
    if (entry.bytes.size() > maxSize) {
        entry.kind = Kind::TooLarge;
        entry.reason = tooLarge(maxSize);
        entry.bytes.clear();
        return entry;
    }
    entry.kind = Kind::File;
    return entry;
}

bool QzatSettingsFile::replaceIn(const Place &place, const QByteArray &bytes, QString *why)
{
    // QSaveFile writes to a temporary file and renames it over the target in commit, so a failure
    // at any of the three steps leaves the old content in place. why must not be null.
    QSaveFile file(place.filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *why = file.errorString();
        return false;
    }
    return true;
}

bool QzatSettingsFile::removeAt(const Place &place)
{
    const QFileInfo info(place.filePath());
    // An entry that is already gone counts as removed. The link test is needed because exists() is
    // false for a dangling link, which still has to be deleted.
    return (!info.exists() && !info.isSymLink()) || QFile::remove(place.filePath());
}

bool QzatSettingsFile::isWritable(const Place &place)
{
    const QFileInfo info(place.filePath());
    // The folder must be writable too, because replaceIn creates its temporary file there. A file
    // that does not exist yet is no obstacle.
    return place.hasFolder() && QFileInfo(place.folder()->path).isWritable()
            && (!info.exists() || (info.isFile() && info.isWritable()));
}

// Returns the new path, or an empty text when nothing was kept: without a folder the file is not
// touched, while after a failed rename it is removed.
QString QzatSettingsFile::setAside(const Place &place)
{
    if (!place.hasFolder())
        return QString();
    const QString aside = place.folder()->path + QLatin1Char('/')
            + QFile::decodeName(damagedName(place.name()));
    // The entry itself gets the new name; nothing is opened. (The framework's rename falls
    // back to copying the content.)
    if (std::rename(QFile::encodeName(place.filePath()).constData(),
                    QFile::encodeName(aside).constData())
        == 0)
        return aside;
    QFile::remove(place.filePath());
    return QString();
}

Stamp QzatSettingsFile::stampOf(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return Stamp();
    Stamp stamp = stampAt(info.lastModified().toMSecsSinceEpoch());
    stamp.size = info.size();
    return stamp;
}

// Only the time is filled in; the size keeps its initial value, unlike in stampOf.
Stamp QzatSettingsFile::now()
{
    return stampAt(QDateTime::currentMSecsSinceEpoch());
}

bool QzatSettingsFile::placeCopy(const QString &copy, const QByteArray *bytes, qint64 size,
                                 const Stamp &time, QString *why)
{
    QSaveFile file(copy);
    // Without bytes the copy is filled with size zero bytes; with bytes, size is not used.
    const QByteArray content = bytes ? *bytes : QByteArray(int(size), '\0');
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
        || !file.commit()) {
        *why = QStringLiteral("its private copy cannot be written (%1)").arg(file.errorString());
        return false;
    }
    // The time is set only after commit, since writing the content would change it again.
    // setFileTime needs an open file, hence the second opening.
    QFile placed(copy);
    return placed.open(QIODevice::ReadWrite)
            && placed.setFileTime(QDateTime::fromMSecsSinceEpoch(time.seconds * 1000
                                                                 + time.nanoseconds / 1000000),
                                  QFileDevice::FileModificationTime);
}

bool QzatSettingsFile::sameFileAs(const QString &file, const QString &name)
{
    // This makes a copy and compares nothing. QFile::copy does not overwrite, so the result is
    // also false when name already exists.
    return QFile::copy(file, name);
}

void QzatSettingsFile::setSeams(const Seams &) { }

// QLockFile unlocks in its destructor, so dropping the Hold gives the lock up.
struct QzatSettingsFile::LockFile::Hold
{
    QLockFile lock;
    explicit Hold(const QString &name)
        : lock(name)
    { }
};

QzatSettingsFile::LockFile::LockFile(const Place &file)
    : m_file(file)
{ }

QzatSettingsFile::LockFile::~LockFile() = default;

QString QzatSettingsFile::LockFile::path() const
{
    // Built on the resolved path, so a followed link and its target share one lock file.
    return m_file.filePath() + QStringLiteral(".lock");
}

// The framework's lock file itself: here its look at a lock file of another process opens
// nothing that can block.
QzatSettingsFile::LockFile::Decision
QzatSettingsFile::LockFile::take(const QDeadlineTimer &deadline, QString *why)
{
    // A lock from an earlier call is released first; otherwise its own lock file would stand in
    // the way of the new attempt.
    m_hold.reset();
    m_blocker.clear();
    auto hold = std::make_unique<Hold>(path());
    // A negative timeout would make tryLock wait without end. remainingTime is -1 for a deadline
    // that never expires, so the clamp turns such a deadline into a single try.
    if (hold->lock.tryLock(int(qMax<qint64>(0, deadline.remainingTime())))) {
        m_hold = std::move(hold);
        return Taken;
    }
    switch (hold->lock.error()) {
    case QLockFile::LockFailedError:
        m_blocker = path();
        return Held;
    case QLockFile::PermissionError:
        *why = QStringLiteral("no lock file can be made beside it (%1): its folder may not be "
                              "written")
                       .arg(path());
        return Refused;
    default:
        *why = QStringLiteral("no lock file can be made beside it (%1)").arg(path());
        return Refused;
    }
}

QzatSettingsFile::PrivateFolder::PrivateFolder()
{
    const QString base = QDir::tempPath();
    // mkdir fails on an existing folder, so a success means the folder is new. The number is
    // padded to 16 hex digits: 255 ends the name with 00000000000000ff. After 16 failures m_path
    // stays empty.
    for (int attempt = 0; attempt < 16 && m_path.isEmpty(); ++attempt) {
        const QString path = base
                + QStringLiteral("/.qzatsettings-%1")
                          .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(path) && QDir().mkdir(path))
            m_path = path;
    }
    if (m_path.isEmpty())
        m_error = QStringLiteral("no folder of its own could be made in %1").arg(base);
}

QzatSettingsFile::PrivateFolder::~PrivateFolder()
{
    // An empty path must not get here: QDir takes it for the current directory, which would then
    // be deleted with its content.
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString QzatSettingsFile::PrivateFolder::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

bool QzatSettingsFile::PrivateFolder::hold(const QString &path)
{
    return QFileInfo(path).isDir();
}

// MadeAgain means the folder exists but is empty: files put there earlier are gone and must be
// written again.
QzatSettingsFile::PrivateFolder::Found QzatSettingsFile::PrivateFolder::check()
{
    if (hold(m_path))
        return Kept;
    return QDir().mkdir(m_path) ? MadeAgain : Lost;
}
