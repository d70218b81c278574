#include "qzatsettingsfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>

// The same steps through the framework's files, without the descriptors' guarantees: a file is
// looked at by name and then opened, links are not checked for their owner, and the private
// folders are neither locked nor cleaned up after a process that was killed.

using Entry = QzatSettingsFile::Entry;
using Kind = QzatSettingsFile::Kind;
using Stamp = QzatSettingsFile::Stamp;

namespace {

Stamp stampAt(qint64 ms)
{
    Stamp stamp;
    stamp.seconds = ms / 1000;
    stamp.nanoseconds = (ms % 1000) * 1000000;
    return stamp;
}

} // namespace

Entry QzatSettingsFile::read(const QString &path, qint64 maxSize)
{
    Entry entry;
    const QFileInfo info(path);
    if (!info.exists()) {
        if (info.isSymLink()) {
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        entry.kind = Kind::Unreadable;
        entry.reason = cannotBeRead(file.errorString());
        return entry;
    }
    entry.bytes = file.read(maxSize + 1);
    if (entry.bytes.size() > maxSize) {
        entry.kind = Kind::TooLarge;
        entry.reason = tooLarge(maxSize);
        entry.bytes.clear();
        return entry;
    }
    entry.kind = Kind::File;
    entry.file = info.canonicalFilePath();
    return entry;
}

QString QzatSettingsFile::resolve(const QString &path, QString *)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool QzatSettingsFile::isLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

bool QzatSettingsFile::replaceIn(const QString &folder, const QString &name,
                                 const QByteArray &bytes, QString *why)
{
    QSaveFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *why = file.errorString();
        return false;
    }
    return true;
}

QString QzatSettingsFile::canonicalFolder(const QString &folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

bool QzatSettingsFile::folderWritable(const QString &folder)
{
    return QFileInfo(folder).isWritable();
}

bool QzatSettingsFile::fileWritable(const QString &file)
{
    const QFileInfo info(file);
    return !info.exists() || (info.isFile() && info.isWritable());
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

Stamp QzatSettingsFile::now()
{
    return stampAt(QDateTime::currentMSecsSinceEpoch());
}

bool QzatSettingsFile::placeCopy(const QString &copy, const QByteArray *bytes, qint64 size,
                                 const Stamp &time, QString *why)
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

bool QzatSettingsFile::sameFileAs(const QString &file, const QString &name)
{
    return QFile::copy(file, name);
}

void QzatSettingsFile::setOwnerSeam(const OwnerSeam &) { }

struct QzatSettingsFile::LockFile::Hold
{
    QLockFile lock;
    explicit Hold(const QString &name)
        : lock(name)
    { }
};

QzatSettingsFile::LockFile::LockFile(const QString &name)
    : m_name(name)
{ }

QzatSettingsFile::LockFile::~LockFile() = default;

// The framework's lock file itself: here its look at a lock file of another process opens
// nothing that can block.
QzatSettingsFile::LockFile::Result QzatSettingsFile::LockFile::take(const QDeadlineTimer &deadline,
                                                                    QString *why)
{
    m_hold.reset();
    auto hold = std::make_unique<Hold>(m_name);
    if (hold->lock.tryLock(int(qMax<qint64>(0, deadline.remainingTime())))) {
        m_hold = std::move(hold);
        return Taken;
    }
    switch (hold->lock.error()) {
    case QLockFile::LockFailedError:
        return Held;
    case QLockFile::PermissionError:
        *why = QStringLiteral("no lock file can be made beside it (%1): its folder may not be "
                              "written")
                       .arg(m_name);
        return Refused;
    default:
        *why = QStringLiteral("no lock file can be made beside it (%1)").arg(m_name);
        return Refused;
    }
}

QzatSettingsFile::PrivateFolder::PrivateFolder()
{
    const QString base = QDir::tempPath();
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

QzatSettingsFile::PrivateFolder::Found QzatSettingsFile::PrivateFolder::check()
{
    if (hold(m_path))
        return Kept;
    return QDir().mkdir(m_path) ? MadeAgain : Lost;
}
