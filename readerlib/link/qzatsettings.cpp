#include "qzatsettings.h"

#include "qzatsettingsfilecheck.h"
#include "qzattracemodule.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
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
#    include <cstdlib>
#    include <cstring>
#    include <fcntl.h>
#    include <sys/stat.h>
#    include <unistd.h>
#else
#    include <QSaveFile>
#endif

namespace {

// Where the private folders go: the session's own folder where it has one, else the shared
// memory folder, else the temporary folder; in memory the framework's writes of its copy cost no
// disk flush. Each folder is made with mode 0700.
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
    return base + QStringLiteral("/.qzatsettings-XXXXXX");
}

} // namespace

struct QzatSettings::State
{
    QString path; // as given; empty while the values live in memory only
    Values values = TextOnly;
    QString module;
    Verdict verdict = Absent;
    // The framework's private copy of the file, in a folder of this object's own.
    QTemporaryDir folder{privateFolderTemplate()};
    QString copy;
    // The file the last check read, links resolved: a save replaces that name in that folder.
    // Empty when there was none; a save then goes into the folder of the path.
    QString target;
    // The copy's time of change when the framework last read or wrote it: a copy refreshed
    // from the file gets another, so that the framework reads it again.
    qint64 copyTime = 0;
    bool unpublished = false; // the copy holds saved values that could not be published
    bool owed = false; // a save ended early: the framework may hold changes not in the copy
    bool failed = false;
    bool setAside = false;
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

// What one look at a path found: the verdict before the values are checked (Sound for a
// regular file that was read whole), the bytes read, and the file they came from.
struct Entry
{
    Verdict verdict = QzatSettings::Absent;
    QByteArray bytes;
    QString file; // the file read, links resolved; empty when none was
    QString reason; // why it is refused or could not be read
};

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
                entry.reason = QStringLiteral("a link to nothing");
            }
        } else if (error == ELOOP
                   || (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))) {
            entry.verdict = QzatSettings::NotRegular;
            entry.reason = QStringLiteral("no regular file");
        } else {
            entry.verdict = QzatSettings::Unreadable;
            entry.reason = errorText(error);
        }
        return entry;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        entry.verdict = QzatSettings::Unreadable;
        entry.reason = errorText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        entry.verdict = QzatSettings::NotRegular;
        entry.reason = QStringLiteral("no regular file");
    } else if (info.st_size > QzatSettings::MaxFileSize) {
        entry.verdict = QzatSettings::Damaged;
        entry.reason = QStringLiteral("larger than %1 bytes").arg(QzatSettings::MaxFileSize);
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
                entry.reason = errorText(errno);
                break;
            }
            if (n == 0)
                break;
            have += n;
        }
        entry.bytes.truncate(int(have));
        if (entry.verdict == QzatSettings::Sound && have > QzatSettings::MaxFileSize) {
            entry.verdict = QzatSettings::Damaged;
            entry.reason = QStringLiteral("larger than %1 bytes").arg(QzatSettings::MaxFileSize);
        }
        if (entry.verdict == QzatSettings::Sound) {
            entry.file = nameOf(fd, info, name);
            if (entry.file.isEmpty()) {
                entry.verdict = QzatSettings::Unreadable;
                entry.reason = QStringLiteral("moved or removed while it was read");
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
            entry.reason = QStringLiteral("a link to nothing");
        }
        return entry;
    }
    if (!info.isFile()) {
        entry.verdict = QzatSettings::NotRegular;
        entry.reason = QStringLiteral("no regular file");
        return entry;
    }
    if (info.size() > QzatSettings::MaxFileSize) {
        entry.verdict = QzatSettings::Damaged;
        entry.reason = QStringLiteral("larger than %1 bytes").arg(QzatSettings::MaxFileSize);
        return entry;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        entry.verdict = QzatSettings::Unreadable;
        entry.reason = file.errorString();
        return entry;
    }
    entry.bytes = file.read(QzatSettings::MaxFileSize + 1);
    if (entry.bytes.size() > QzatSettings::MaxFileSize) {
        entry.verdict = QzatSettings::Damaged;
        entry.reason = QStringLiteral("larger than %1 bytes").arg(QzatSettings::MaxFileSize);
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

Entry checkedEntry(const QString &path, QzatSettings::Values values)
{
    Entry entry = readEntry(path);
    if (entry.verdict == QzatSettings::Sound) {
        const bool pass = values == QzatSettings::TextOnly
                ? !QzatSettingsFileCheck::holdsSerializedValue(entry.bytes)
                : QzatSettingsFileCheck::serializedValuesArePlainIn(entry.bytes);
        if (!pass) {
            entry.verdict = QzatSettings::Damaged;
            entry.reason = QStringLiteral("holds a value the program never writes");
            entry.bytes.clear();
        }
    }
    return entry;
}

bool isRefused(Verdict verdict)
{
    return verdict == QzatSettings::NotRegular || verdict == QzatSettings::Damaged;
}

// Sets the entry at path aside; true when nothing is there any more.
bool setAside(const QString &path, const QString &module)
{
    return !module.isEmpty() && QzatSettingsFileCheck::setAside(path, module)
            && readEntry(path).verdict == QzatSettings::Absent;
}

qint64 changeTimeOf(const QString &file)
{
    return QFileInfo(file).lastModified().toMSecsSinceEpoch();
}

// The copy holds bytes from now on (none: no copy), and the framework, which read or wrote it
// last at readTime, finds it changed.
void refreshCopy(const QString &copy, bool present, const QByteArray &bytes, qint64 readTime)
{
    QFile file(copy);
    if (!present) {
        file.remove();
        return;
    }
    if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
        return;
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(bytes);
    // The framework reads its file again when its size or its time of change differ from
    // what it last saw: the same size within the same millisecond gets a later time.
    file.flush();
    if (changeTimeOf(copy) == readTime)
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(readTime + 1000),
                         QFileDevice::FileModificationTime);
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
        warnOnce(module, path,
                 QStringLiteral("No private folder for the settings file %1 (%2): its values are "
                                "not used")
                         .arg(path, s->folder.errorString()));
        s->verdict = Unreadable;
        return s;
    }
    s->copy = s->folder.filePath(QStringLiteral("settings"));
    const Entry entry = checkedEntry(path, values);
    atSeam(Moment::Checked, path);
    s->verdict = entry.verdict;
    if (entry.verdict == Sound) {
        s->path = path;
        s->target = entry.file;
        refreshCopy(s->copy, true, entry.bytes, 0);
    } else if (entry.verdict == Absent || (isRefused(entry.verdict) && setAside(path, module))) {
        s->path = path;
    } else if (entry.verdict == Unreadable) {
        warnOnce(module, path,
                 QStringLiteral("Settings file %1 cannot be read (%2): left as it is, its values "
                                "are not used")
                         .arg(path, entry.reason));
    }
    return s;
}

QzatSettings::QzatSettings(std::unique_ptr<State> state, Format format)
    : QSettings(state->copy, format)
    , d(std::move(state))
{
    if (!d->copy.isEmpty())
        d->copyTime = changeTimeOf(d->copy);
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
    return d->failed ? AccessError : QSettings::status();
}

bool QzatSettings::lastSaveSetAside() const
{
    return d->setAside;
}

bool QzatSettings::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest) {
        sync();
        return true;
    }
    return QSettings::event(event);
}

void QzatSettings::sync()
{
    if (d->path.isEmpty()) {
        QSettings::sync(); // the private copy, or nothing: the values live in memory only
        QCoreApplication::removePostedEvents(this, QEvent::UpdateRequest);
        return;
    }
    d->setAside = false;
    d->owed = true;
    Entry found = checkedEntry(d->path, d->values);
    atSeam(Moment::Checked, d->path);
    if (isRefused(found.verdict) && setAside(d->path, d->module)) {
        // What this object holds is written whole into a new file.
        d->setAside = true;
        found = Entry();
    }
    QString problem;
    if (found.verdict == Unreadable)
        problem = QStringLiteral("it cannot be read (%1)").arg(found.reason);
    else if (isRefused(found.verdict))
        problem = QStringLiteral("%1 and it could not be set aside").arg(found.reason);
    if (!problem.isEmpty()) {
        // The framework keeps its changes for the next save.
        d->failed = true;
        warnOnce(d->module, d->path,
                 QStringLiteral("Settings file %1 could not be saved: %2").arg(d->path, problem));
        QCoreApplication::removePostedEvents(this, QEvent::UpdateRequest);
        return;
    }
    const bool present = found.verdict == Sound;
    d->target = found.file;
    // Values saved before that never reached the file stay in the copy and are saved now, as
    // do all values held when the file was set aside.
    if (!d->unpublished && !d->setAside)
        refreshCopy(d->copy, present, found.bytes, d->copyTime);
    const bool copyFine = QSettings::status() != AccessError; // the framework's first error stays
    QSettings::sync();
    d->copyTime = changeTimeOf(d->copy);
    QCoreApplication::removePostedEvents(this, QEvent::UpdateRequest);
    if (copyFine && QSettings::status() == AccessError) {
        d->failed = true;
        warnOnce(d->module, d->path,
                 QStringLiteral("Settings file %1 could not be saved: its private copy could not "
                                "be written in %2")
                         .arg(d->path, d->folder.path()));
        return;
    }
    d->owed = false;

    QFile copy(d->copy);
    const bool written = copy.open(QIODevice::ReadOnly);
    const QByteArray saved = written ? copy.readAll() : QByteArray();
    if (written == present && saved == found.bytes) {
        d->failed = false;
        return;
    }
    atSeam(Moment::Publishing, d->path);
    QString why;
    QString folder;
    QString name;
    if (present) {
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
    d->failed = !why.isEmpty() || !replaceIn(folder, name, saved, &why);
    d->unpublished = d->failed;
    if (d->failed)
        warnOnce(d->module, d->path,
                 QStringLiteral("Settings file %1 could not be saved: %2").arg(d->path, why));
    else
        d->target = folder + QLatin1Char('/') + name;
}

bool QzatSettings::saveCopy(const QString &path)
{
    QFile copy(d->copy);
    const bool held = !d->copy.isEmpty() && copy.open(QIODevice::ReadOnly);
    const QByteArray bytes = held ? copy.readAll() : QByteArray();
    const QFileInfo at(path);
    if (at.exists() || at.isSymLink())
        QFile::remove(path);
    if (!held)
        return true;
    QString why;
    const QString folder = canonicalFolder(folderOf(path));
    if (folder.isEmpty())
        why = QStringLiteral("its folder cannot be found");
    if (!why.isEmpty() || !replaceIn(folder, at.fileName(), bytes, &why)) {
        warnOnce(d->module, path,
                 QStringLiteral("Settings file %1 could not be saved: %2").arg(path, why));
        return false;
    }
    return true;
}

QzatSettings::Verdict QzatSettings::inspect(const QString &path, Values values)
{
    return checkedEntry(path, values).verdict;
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
