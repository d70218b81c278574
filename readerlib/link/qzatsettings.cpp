// The settings object in the order of a load and a save:
// - admit() makes the object's private folder (clearing away first, once per process, the folders
//   of objects that no longer live), reads the file through the file layer
//   (qzatsettingsfile.h: one walk to its folder, links judged, then one descriptor; a file
//   replaced while it is read read again), checks its bytes and puts them into the private copy,
//   or decides that the values live in memory only; the framework then reads its copy, which is
//   hidden at once.
// - A change makes the framework ask for its deferred save; event() turns that into sync().
// - sync() is a save: privateFolderKept() finds the private folder still there or makes it
//   again, lockAndReadAgain() walks to the file's folder once, takes the file's lock there (the
//   framework's own lock file beside it, made and judged by the file layer) and reads the file
//   again, setting aside one that is refused; merge() lets the framework merge its changes over
//   what was read and write its copy; publish() renames a new file over the file in the same
//   folder; hideCopy() empties the copy again. A step that fails tells why (fail()) and keeps
//   the values for the next save.
// - The end of the object saves what is not saved yet, and the private folder goes.
#include "qzatsettings.h"

#include "qzatsettingsfile.h"
#include "qzatsettingsfilecheck.h"
#include "qzattracemodule.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <atomic>

using Kind = QzatSettingsFile::Kind;
using Stamp = QzatSettingsFile::Stamp;
using Verdict = QzatSettings::Verdict;

namespace {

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

void warnNotSaved(const QString &module, const QString &path, const QString &why)
{
    warnOnce(module, path,
             QStringLiteral("Settings file %1 could not be saved: %2").arg(path, why));
}

// A time of change that the framework, which compares them to the millisecond, has not seen
// on the copy.
Stamp unseenTime(const Stamp &seen)
{
    Stamp time = QzatSettingsFile::now();
    const auto ms = [](const Stamp &s) { return s.seconds * 1000 + s.nanoseconds / 1000000; };
    if (ms(time) <= ms(seen)) {
        time.seconds = seen.seconds + 1;
        time.nanoseconds = seen.nanoseconds;
    }
    return time;
}

bool readCopy(const QString &copy, QByteArray *bytes)
{
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// What the check made of a file: the verdict, the bytes of a sound file, why a file is not read
// and where it was found.
struct Checked
{
    Verdict verdict = QzatSettings::Absent;
    QByteArray bytes;
    QString reason;
    QzatSettingsFile::Place place;
};

Checked checked(const QzatSettingsFile::Entry &entry, QzatSettings::Values values)
{
    Checked checked;
    checked.reason = entry.reason;
    checked.place = entry.place;
    switch (entry.kind) {
    case Kind::Absent:
        break;
    case Kind::NotRegular:
        checked.verdict = QzatSettings::NotRegular;
        break;
    case Kind::TooLarge:
        checked.verdict = QzatSettings::Damaged;
        break;
    case Kind::Unreadable:
    case Kind::Moved:
        checked.verdict = QzatSettings::Unreadable;
        break;
    case Kind::File:
        if (values == QzatSettings::TextOnly
                    ? !QzatSettingsFileCheck::holdsSerializedValue(entry.bytes)
                    : QzatSettingsFileCheck::serializedValuesArePlainIn(entry.bytes)) {
            checked.verdict = QzatSettings::Sound;
            checked.bytes = entry.bytes;
        } else {
            checked.verdict = QzatSettings::Damaged;
            checked.reason = QStringLiteral("holds a value that the program never writes");
        }
        break;
    }
    return checked;
}

bool isRefused(Verdict verdict)
{
    return verdict == QzatSettings::NotRegular || verdict == QzatSettings::Damaged;
}

// Takes the path's own refused entry away from where the check found it (the link itself when
// the path is one): set aside (renamed), or removed when it cannot be renamed. True when
// nothing is there any more.
bool takeAway(const QzatSettingsFile::Place &place, const QString &module)
{
    if (module.isEmpty())
        return false;
    const QzatSettingsFile::Place own = place.own();
    const QString aside = QzatSettingsFile::setAside(own);
    const bool gone = QzatSettingsFile::readAt(own, QzatSettings::MaxFileSize).kind == Kind::Absent;
    if (!aside.isEmpty())
        QzatTraceModule::warningStatic(module,
                                       QStringLiteral("Damaged settings file %1 set aside as %2")
                                               .arg(own.filePath(), aside));
    else
        QzatTraceModule::warningStatic(
                module,
                QStringLiteral("Damaged settings file %1 could not be renamed; %2")
                        .arg(own.filePath(),
                             gone ? QStringLiteral("removed") : QStringLiteral("left in place")));
    return gone;
}

// The save's hold on a file against every other save of it: this program's in other processes
// and the framework's own, whose sync() takes the lock file "<file>.lock" beside the file. The
// lock is that of the file the walk reached, links resolved, so that a link and its target are
// one lock; a path that is a link locks its own name too, as the framework's objects that save
// through the link do. A lock file is made exclusively, which takes the right to write in the
// folder: a user who may only read there cannot delay a save. One whose process ended is found
// stale and removed; one that is no regular file fails the save at once. Every lock of one save
// waits for another holder until one deadline: a save waits once, for PatienceMs at most.
class SaveLock
{
public:
    static constexpr int PatienceMs = 10000;

    explicit SaveLock(int patienceMs)
        : m_deadline(patienceMs, Qt::PreciseTimer)
        , m_patienceMs(patienceMs)
    { }

    // Takes the lock of the file at place, releasing one held; false, with why, when it cannot
    // be had.
    bool take(const QzatSettingsFile::Place &place, QString *why)
    {
        m_link.reset();
        m_file.reset();
        // A link to a folder that is not there leads to no file: its own name is locked, which
        // the save then takes away.
        m_file = lock(place.hasFolder() ? place : place.own(), why);
        if (!m_file)
            return false;
        if (!place.isLinked() || !place.hasFolder())
            return true;
        // Where no lock file can be had beside the link, none of the framework's objects can
        // save through it either.
        QString refused;
        m_link = lock(place.own(), &refused);
        if (!m_link && m_held)
            *why = refused;
        return m_link || !m_held;
    }
    // Whether a lock was held by another until the deadline.
    bool foundHeld() const { return m_held; }

private:
    std::unique_ptr<QzatSettingsFile::LockFile> lock(const QzatSettingsFile::Place &place,
                                                     QString *why)
    {
        auto file = std::make_unique<QzatSettingsFile::LockFile>(place);
        switch (file->take(m_deadline, why)) {
        case QzatSettingsFile::LockFile::Taken:
            return file;
        case QzatSettingsFile::LockFile::Held:
            m_held = true;
            *why = m_patienceMs > 0
                    ? QStringLiteral("another program has held its lock file %1 for more than "
                                     "%2 s")
                              .arg(file->blocker())
                              .arg(m_patienceMs / 1000)
                    : QStringLiteral("another program still holds its lock file %1")
                              .arg(file->blocker());
            return nullptr;
        default:
            return nullptr;
        }
    }

    const QDeadlineTimer m_deadline;
    const int m_patienceMs;
    std::unique_ptr<QzatSettingsFile::LockFile> m_file;
    std::unique_ptr<QzatSettingsFile::LockFile> m_link;
    bool m_held = false;
};

} // namespace

struct QzatSettings::State
{
    // What the framework holds that its copy lacks: the pending changes. What its copy holds
    // that the file lacks shows as shown against filed.
    enum class Pending {
        None,
        Changes, // changes made since the framework last wrote its copy
        ShortCopy, // its last write of its copy ended short: it writes every value again
    };
    // The last save's result; Running while a save runs.
    enum class Result { Saved, SetAside, Failed, Running };

    QString path; // as given; empty while the values live in memory only
    Values values = TextOnly;
    QString module;
    Verdict verdict = Absent;
    // Why the file was not read, or why the last save failed; empty when neither.
    QString problem;
    // The framework's copy of the file, in a folder of this object's own. Between the moments
    // the framework reads or writes it, it holds nothing: an empty file of the same size and
    // time, so that the framework, which then finds it unchanged, keeps what it holds.
    QzatSettingsFile::PrivateFolder folder;
    QString copy;
    Stamp known; // the copy as it was left last
    QByteArray shown; // what the framework read or wrote last
    QByteArray filed; // the file as this object read or published it last
    Pending pending = Pending::None;
    Result result = Result::Saved;
    // Whether the last save found the lock held by another program until its deadline: the
    // save at the object's end then looks once and does not wait the whole time again.
    bool lockHeld = false;
};

// What one save found at the path and did with the copy, from the lock to the publication.
struct QzatSettings::Save
{
    explicit Save(int patienceMs)
        : lock(patienceMs)
    { }
    SaveLock lock;
    QzatSettingsFile::Place place; // where the save reached the file: it works there only
    QByteArray found; // what the save read again
    bool present = false; // whether the save found a file
    bool setAside = false; // whether it took a refused one away
    bool wrote = false; // whether the framework wrote its copy at the save
};

std::unique_ptr<QzatSettings::State> QzatSettings::admit(const QString &path, Values values,
                                                         const QString &module)
{
    auto s = std::make_unique<State>();
    s->values = values;
    s->module = module;
    if (!s->folder.isValid()) {
        s->problem = QStringLiteral("cannot be read: there is no private folder for it (%1)")
                             .arg(s->folder.errorString());
        warnOnce(module, path,
                 QStringLiteral("Settings file %1 %2: its values are not used")
                         .arg(path, s->problem));
        s->verdict = Unreadable;
        return s;
    }
    s->copy = s->folder.filePath(QStringLiteral("settings"));
    const Checked entry = checked(QzatSettingsFile::read(path, MaxFileSize), values);
    atSeam(Moment::Checked, path);
    s->verdict = entry.verdict;
    s->problem = entry.reason;
    QString why;
    if (entry.verdict == Sound
        && !QzatSettingsFile::placeCopy(s->copy, &entry.bytes, 0, QzatSettingsFile::now(), &why)) {
        // A copy that is not whole is never read: nothing of the file is used.
        s->verdict = Unreadable;
        s->problem = QStringLiteral("cannot be read: %1").arg(why);
    }
    if (s->verdict == Sound) {
        s->path = path;
        s->shown = entry.bytes;
        s->filed = entry.bytes;
    } else if (s->verdict == Absent
               || (isRefused(s->verdict) && takeAway(entry.place, module))) {
        s->path = path;
    } else if (s->verdict == Unreadable) {
        warnOnce(module, path,
                 QStringLiteral("Settings file %1 %2: left as it is, its values are not used")
                         .arg(path, s->problem));
    }
    // Values in memory only: a folder in place of the copy, which the framework can neither
    // read nor write.
    if (s->path.isEmpty())
        QDir().mkdir(s->copy);
    return s;
}

QzatSettings::QzatSettings(std::unique_ptr<State> state, Format format)
    : QSettings(state->copy, format)
    , d(std::move(state))
{
    // The framework has read its copy.
    d->known = QzatSettingsFile::stampOf(d->copy);
    hideCopy();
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
    // A lock that the last save found held is looked at once more, not waited for again.
    if (!d->path.isEmpty()
        && (d->pending != State::Pending::None || d->shown != d->filed
            || !QCoreApplication::instance()))
        saveWithin(d->lockHeld ? 0 : SaveLock::PatienceMs);
    // What the framework still holds goes into the copy while its folder is there: the
    // framework's own end would make the folder anew, for anyone to read.
    if (!d->copy.isEmpty()) {
        d->folder.check();
        QSettings::sync();
    }
}

QzatSettings::Verdict QzatSettings::verdict() const
{
    return d->verdict;
}

QString QzatSettings::problem() const
{
    return d->problem;
}

QString QzatSettings::fileName() const
{
    return d->path;
}

bool QzatSettings::isWritable() const
{
    if (d->path.isEmpty())
        return false;
    // As the framework does, the folder of a file still to be made is made now.
    QString why;
    const QzatSettingsFile::Place place =
            QzatSettingsFile::Place::reach(d->path, QzatSettingsFile::Use::Save, &why);
    return place.isValid() && QzatSettingsFile::isWritable(place);
}

QSettings::Status QzatSettings::status() const
{
    if (d->result == State::Result::Failed || d->path.isEmpty())
        return AccessError;
    // The framework's access errors are its copy's, and this object tells them itself.
    return QSettings::status() == FormatError ? FormatError : NoError;
}

bool QzatSettings::lastSaveSetAside() const
{
    return d->result == State::Result::SetAside;
}

bool QzatSettings::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest) {
        if (d->pending == State::Pending::None)
            d->pending = State::Pending::Changes;
        if (d->result != State::Result::Running)
            sync();
        return true;
    }
    return QSettings::event(event);
}

void QzatSettings::sync()
{
    saveWithin(SaveLock::PatienceMs);
}

void QzatSettings::saveWithin(int patienceMs)
{
    // The framework asks for its deferred save at the first change after its last save: a
    // request waiting means that it holds changes.
    d->result = State::Result::Running;
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    QCoreApplication::removePostedEvents(this, QEvent::UpdateRequest);
    d->result = State::Result::Failed;
    if (d->path.isEmpty())
        return; // the values live in memory only
    {
        Save save(patienceMs);
        if (privateFolderKept() && lockAndReadAgain(&save) && merge(&save) && publish(save)) {
            d->result = save.setAside ? State::Result::SetAside : State::Result::Saved;
            d->problem.clear();
        }
        d->lockHeld = save.lock.foundHeld();
    }
    hideCopy();
}

// True when the private folder is still there. One that vanished (another program removed it)
// is made again, mode 0700: when nothing was there the copy goes back as the framework last saw
// it and the next save goes on; when a folder had been made there anew, the framework wrote into
// it what it still held after its copy was gone, less than it held before, and nothing of that
// is ever published: the values live in memory only from then on. Either way this save fails.
bool QzatSettings::privateFolderKept()
{
    const QzatSettingsFile::PrivateFolder::Found found = d->folder.check();
    if (found == QzatSettingsFile::PrivateFolder::Kept)
        return true;
    const QString gone = QStringLiteral("its private copy vanished from %1 (removed by another "
                                        "program)")
                                 .arg(d->folder.path());
    QString why;
    if (found == QzatSettingsFile::PrivateFolder::MadeAgain
        && QzatSettingsFile::placeCopy(d->copy, &d->shown, 0, d->known, &why)) {
        d->known = QzatSettingsFile::stampOf(d->copy);
        return fail(gone + QStringLiteral("; the next save writes the values held"));
    }
    fail(gone + QStringLiteral("; the values held are not saved any more"));
    QFile::remove(d->copy);
    QDir().mkdir(d->copy);
    d->path.clear();
    return false;
}

// The walk to the file (which makes its folder, as the framework does, when it is not there
// yet), the save's lock, then the file as it is now, there. A name that turned into a link since
// the walk (a link renamed over the file) is walked to again, and takes that file's lock.
bool QzatSettings::lockAndReadAgain(Save *save)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString why;
        save->place = QzatSettingsFile::Place::reach(d->path, QzatSettingsFile::Use::Save, &why);
        if (!save->place.isValid())
            return fail(QStringLiteral("it %1").arg(why));
        if (!save->place.own().hasFolder())
            return fail(QStringLiteral("its folder cannot be made"));
        if (!save->lock.take(save->place, &why))
            return fail(why);
        switch (readAgain(save)) {
        case Reading::Read:
            return true;
        case Reading::Failed:
            return false;
        case Reading::Moved:
            break;
        }
    }
    return fail(QStringLiteral("it leads to another file at every look"));
}

// The file where the save reached it, through the same check; a refused one is taken away, and
// the values held are then written whole into a new one at the path's own name.
QzatSettings::Reading QzatSettings::readAgain(Save *save)
{
    const QzatSettingsFile::Entry entry = QzatSettingsFile::readAt(save->place, MaxFileSize);
    if (entry.kind == Kind::Moved)
        return Reading::Moved;
    Checked found = checked(entry, d->values);
    atSeam(Moment::Checked, d->path);
    if (isRefused(found.verdict) && takeAway(save->place, d->module)) {
        save->setAside = true;
        save->place = save->place.own();
        found = Checked();
    }
    // The framework keeps its changes for the next save.
    if (found.verdict == Unreadable) {
        fail(QStringLiteral("it %1").arg(found.reason));
        return Reading::Failed;
    }
    if (isRefused(found.verdict)) {
        fail(QStringLiteral("it %1 and it could not be taken away").arg(found.reason));
        return Reading::Failed;
    }
    save->present = found.verdict == Sound;
    save->found = found.bytes;
    return Reading::Read;
}

// The framework merges its changes over the file as read again and writes the result into its
// copy. False when it could not.
bool QzatSettings::merge(Save *save)
{
    using Pending = State::Pending;
    const Stamp left = QzatSettingsFile::stampOf(d->copy);
    if (left != d->known) {
        // Saved through a QSettings pointer, whose sync() is the framework's own: the framework
        // wrote what it holds, whole, into its copy, and this save publishes that.
        d->known = left;
        if (!takeWrittenCopy())
            d->pending = Pending::ShortCopy;
    }
    // Values the framework wrote that never reached the file, and all values when a refused
    // file was taken away, are written whole: the framework works on what it holds. Otherwise it
    // reads the file as it is now, when that differs from what it holds.
    const bool ahead = d->shown != d->filed || d->pending == Pending::ShortCopy || save->setAside;
    if (!ahead && d->shown != save->found) {
        QString why;
        if (!QzatSettingsFile::placeCopy(d->copy, &save->found, 0, unseenTime(d->known), &why))
            return fail(why);
        d->shown = save->found;
        d->known = QzatSettingsFile::stampOf(d->copy);
    }
    d->filed = save->found;
    // After a write that ended short the framework holds its values as saved: it writes them
    // again, whole, for a change of one of them to itself.
    if (d->pending == Pending::ShortCopy)
        touchOneValue();
    const bool holdsChanges = d->pending != Pending::None || !QCoreApplication::instance();
    QSettings::sync();
    const Stamp after = QzatSettingsFile::stampOf(d->copy);
    save->wrote = after != d->known;
    if (save->wrote) {
        d->known = after;
        d->pending = takeWrittenCopy() ? Pending::None : Pending::ShortCopy;
        if (d->pending == Pending::ShortCopy)
            return fail(QStringLiteral("there is no room for its private copy in %1")
                                .arg(d->folder.path()));
    } else if (holdsChanges && QSettings::status() == AccessError) {
        d->pending = Pending::Changes;
        return fail(QStringLiteral("its private copy could not be written in %1")
                            .arg(d->folder.path()));
    } else {
        d->pending = Pending::None;
    }
    return true;
}

// The framework wrote its copy. Its write can end short without an error (a full folder): the
// copy is whole, and what a save publishes, only when it reads back as what the framework holds.
bool QzatSettings::takeWrittenCopy()
{
    QByteArray written;
    if (!readCopy(d->copy, &written) || !copyHoldsAllValues())
        return false;
    d->shown = written;
    return true;
}

// Whether the copy, read by a settings object of its own under another name (one the
// framework has not read before), gives exactly the values the framework holds. A second
// object of the copy's own name shares what the framework holds.
bool QzatSettings::copyHoldsAllValues() const
{
    // Objects may live on more than one thread; each check takes a name of its own.
    static std::atomic<int> checks{0};
    const QString check = d->folder.filePath(QStringLiteral("check-%1").arg(++checks));
    if (!QzatSettingsFile::sameFileAs(d->copy, check))
        return false;
    bool same = false;
    {
        const QSettings held(d->copy, format());
        const QSettings read(check, format());
        const QStringList keys = held.allKeys();
        same = keys == read.allKeys();
        for (int i = 0; same && i < keys.size(); ++i)
            same = held.value(keys.at(i)) == read.value(keys.at(i));
    }
    QFile::remove(check);
    return same;
}

void QzatSettings::touchOneValue()
{
    QSettings held(d->copy, format());
    const QStringList keys = held.allKeys();
    if (!keys.isEmpty())
        held.setValue(keys.first(), held.value(keys.first()));
    else
        d->pending = State::Pending::None; // nothing held: the copy, empty, is whole
} // the framework writes its copy as the object ends

// The merged values replace the file: a new file written in the folder of the very file the
// check read (the folder of the path when there was none) and renamed over that name. A result
// larger than the program reads is not published.
bool QzatSettings::publish(const Save &save)
{
    if (d->shown == save.found && (save.present || !save.wrote))
        return true;
    if (d->shown.size() > MaxFileSize)
        return fail(QStringLiteral("it would be larger than %1 bytes, more than the program reads")
                            .arg(MaxFileSize));
    atSeam(Moment::Publishing, d->path);
    QString why;
    if (!QzatSettingsFile::replaceIn(save.place, d->shown, &why))
        return fail(why);
    d->filed = d->shown;
    return true;
}

bool QzatSettings::fail(const QString &why)
{
    d->result = State::Result::Failed;
    d->problem = why;
    warnNotSaved(d->module, d->path, why);
    return false;
}

// Between the framework's reads and writes its copy holds nothing: an empty file of the same
// size and time, which it takes for the file it last read or wrote.
void QzatSettings::hideCopy()
{
    if (d->known.size <= 0 || d->path.isEmpty())
        return;
    QString why;
    if (QzatSettingsFile::placeCopy(d->copy, nullptr, d->known.size, d->known, &why))
        d->known = QzatSettingsFile::stampOf(d->copy);
}

bool QzatSettings::saveCopy(const QString &path)
{
    const bool held = QzatSettingsFile::stampOf(d->copy).id != -1 || !d->shown.isEmpty();
    QString why;
    const QzatSettingsFile::Place at = QzatSettingsFile::Place::reach(
            path, QzatSettingsFile::Use::Save, &why, QzatSettingsFile::Place::Last::AsItIs);
    if (at.isValid())
        QzatSettingsFile::removeAt(at);
    if (!held)
        return true;
    if (!at.isValid())
        why = QStringLiteral("it %1").arg(why);
    else if (!at.hasFolder())
        why = QStringLiteral("its folder cannot be made");
    if (!at.hasFolder() || !QzatSettingsFile::replaceIn(at, d->shown, &why)) {
        warnNotSaved(d->module, path, why);
        return false;
    }
    return true;
}

QzatSettings::Verdict QzatSettings::inspect(const QString &path, Values values, QString *reason)
{
    const Checked entry = checked(QzatSettingsFile::read(path, MaxFileSize), values);
    if (reason)
        *reason = entry.reason;
    return entry.verdict;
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
