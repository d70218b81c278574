#ifndef QZATSETTINGS_H
#define QZATSETTINGS_H

#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

// The one way the program opens a settings file. The framework's settings object reads a file
// as soon as it is made and decodes its serialised values when a key of their section is first
// read or written, so a damaged file can make it allocate without bound or crash, and a path that
// is no regular file can hang it or, on save, be replaced by a regular file. This object reads the
// file once, through one open descriptor, checks those bytes and lets the framework work on a
// private copy of exactly them, in a folder of its own (mode 0700); the framework never opens the
// path. A link that changes after the check changes nothing:
// - a refused file is set aside (renamed, traced under the module given) and a new file starts
//   at the path; without a module, or when it cannot be set aside, nothing of it is read and the
//   values live in memory only (fileName() is then empty, nothing is ever written);
// - a file that cannot be read (no permission, say), or whose private copy cannot be written
//   whole (no room), is left where it is: its values are not used, problem() and the trace say
//   why, and it is never written; a file replaced while it is read (a second writer's save) is
//   read again;
// - the file is reached once for each load and save, one folder at a time, and all that follows
//   happens in the folder reached (qzatsettingsfile.h says what that holds against other
//   users). In a folder that other users can write (others, or a group), a link is followed only
//   when its owner is the folder's owner, root or the user who reads or saves; a file behind
//   another link is neither read nor written, as one that cannot be read, and so is a link that
//   leads back to itself. A save is refused, with the reason, where its way steps from such a
//   folder into a folder of another user;
// - the copy holds the file only while the framework reads or writes it, and is written whole
//   or not at all; in between it is an empty file of the same size. The folder is held by a lock
//   for the object's life: a process killed meanwhile leaves at most its folder, which the next
//   start in the same place removes, and no start removes a folder that is held. A folder that
//   vanished all the same is an error of the save that finds it;
// - every save (sync(), the framework's own deferred save, the end of the object) takes the
//   framework's own lock file of the file ("<file>.lock", named by the file with links resolved)
//   against other saves, waiting 10 s at most for another holder (the end of the object does
//   not wait again for a lock the save before found held; a lock file that is no regular file
//   fails the save at once), reads the file again through the same check, lets the framework
//   merge its changes over that, and publishes the result: a new file written in the folder
//   the save reached and renamed over the file's name there, only when the entry there is a
//   regular file or absent and the result is no larger than MaxFileSize. A file refused at a
//   save is set aside as above and the values held are written whole into a new one. A save
//   that fails leaves the file as it was and keeps the values for the next save; it is traced
//   with the file and the reason, once per file and reason;
// - the scoped form reads the one file of that scope, organisation and application, never the
//   framework's fallback files of the organisation or of the system scope.
// The framework's sync(), fileName(), isWritable() and status() are not virtual. A save through
// a QSettings pointer writes the private copy only; the next save of this object publishes it.
// fileName(), isWritable() and status() through such a pointer tell of the copy.
class QzatSettings : public QSettings
{
public:
    // What a file may hold besides texts and text lists.
    enum Values {
        TextOnly, // no serialised value at all
        PlainValues, // serialised values of the plain types only
    };
    enum Verdict {
        Absent, // nothing at the path
        Sound, // a regular file (or a link to one) whose values pass
        NotRegular, // an entry that is no regular file, a dangling link too
        Damaged, // a regular file whose values do not pass, or larger than MaxFileSize
        Unreadable, // a file that cannot be opened or read for another reason than what it is
    };
    // The largest settings file read or written. A graph of the most tasks the program takes
    // (1000) is about 200 kB with the paths of a station, and 4.2 MB when every task holds a
    // value of 1028 characters; refusing a file by its size keeps a start or a load from
    // reading gigabytes, and a save of more is refused rather than written unreadable.
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

    QzatSettings(const QString &path, Format format, Values values,
                 const QString &module = QString());
    QzatSettings(Format format, Scope scope, const QString &organization,
                 const QString &application, Values values, const QString &module = QString());
    // The native format, as the framework's constructor of that form takes it.
    QzatSettings(Scope scope, const QString &organization, const QString &application,
                 Values values, const QString &module = QString());
    // Saves what is not saved yet.
    ~QzatSettings() override;

    // The verdict when the object was made; NotRegular, Damaged and Unreadable mean nothing of
    // the file was read.
    Verdict verdict() const;
    // Why the file was not read, as the end of a sentence on it ("cannot be read (Permission
    // denied)"), or why the last save failed ("its folder cannot be made"); empty when neither.
    QString problem() const;
    // The settings file; empty when the values live in memory only.
    QString fileName() const;
    // False when a save cannot replace the file: in memory only, the file could not be read, it
    // is not writable, or its folder cannot be made or written.
    bool isWritable() const;
    // AccessError when the last save failed, or when the values cannot be saved at all (they live
    // in memory only, or the file could not be read).
    Status status() const;
    // Saves as described above; a refused file found there is set aside first.
    void sync();
    // Whether the last save found the file refused (changed elsewhere into a damaged file or
    // into something else) and set it aside before writing the values whole.
    bool lastSaveSetAside() const;
    // Writes the values as the last save left them to path, a new file in place of whatever
    // entry is there (a link is replaced, not written through); false, traced, when it fails.
    bool saveCopy(const QString &path);

    // What the framework would make of path: absent, a regular file (or a link to one) whose
    // values pass, an entry that is no regular file (a dangling link too), a damaged file, or a
    // file that cannot be read; reason, when given, gets why it is not read, as problem() has it.
    static Verdict inspect(const QString &path, Values values, QString *reason = nullptr);

    // The file the framework's settings object for this scope, organisation and application
    // names first; nothing of that file, nor of any other settings file, is opened.
    static QString scopedPath(Format format, Scope scope, const QString &organization,
                              const QString &application = QString());

    // A seam for the tests of a path that changes: called right after every check of a file's
    // bytes (Checked) and right before every publication of a saved file (Publishing), with the
    // path as given. Empty by default; GUI thread only.
    enum class Moment { Checked, Publishing };
    using Seam = std::function<void(Moment moment, const QString &path)>;
    static void setSeam(const Seam &seam);

protected:
    // The framework's deferred save, requested by its first change, saves as sync() does.
    bool event(QEvent *event) override;

private:
    struct State;
    struct Save;
    static std::unique_ptr<State> admit(const QString &path, Values values, const QString &module);
    QzatSettings(std::unique_ptr<State> state, Format format);
    // A save that waits for a lock held by another program for patienceMs at most.
    void saveWithin(int patienceMs);
    // The steps of a save, in their order.
    bool privateFolderKept();
    bool lockAndReadAgain(Save *save);
    enum class Reading { Read, Failed, Moved };
    Reading readAgain(Save *save);
    bool merge(Save *save);
    bool publish(const Save &save);
    bool fail(const QString &why);
    bool takeWrittenCopy();
    bool copyHoldsAllValues() const;
    void touchOneValue();
    void hideCopy();
    std::unique_ptr<State> d;
};

#endif // QZATSETTINGS_H
