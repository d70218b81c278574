#ifndef QZATSETTINGSFILE_H
#define QZATSETTINGSFILE_H

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <memory>

// The settings object's file layer: how it reaches a settings file, reads it, locks it against
// other saves, publishes a new one, and keeps the framework's private copy and the folder that
// holds it. One form for each platform: linux_qzatsettingsfile*.cpp through open descriptors
// (the way to a file, the lock file, the private copies, reading and replacing),
// win_qzatsettingsfile.cpp through the framework's files, without the descriptors'
// guarantees. It knows nothing of the values a file holds: the settings object judges those.
//
// What holds where (the Linux form). A load or a save reaches the folder of its file once,
// one part of the path at a time, following no link by itself, and then works only in that
// folder, through its descriptor: whatever anyone renames, swaps or links afterwards, nothing is
// read, locked, written or removed in another folder. In a folder that only the saving user can
// write, or a sticky one, no save that reported success loses an update, whatever another user
// plants or races there. In a folder that others may write and that is not sticky they can
// delete the file anyway; there a save never hangs, never writes outside the folder it judged
// and removes nothing of theirs.
class QzatSettingsFile
{
public:
    // What one look at a file found.
    enum class Kind {
        Absent, // nothing there
        File, // a regular file (or a link to one), read whole
        NotRegular, // an entry that is no regular file, a dangling link too
        TooLarge, // a regular file larger than the bound given
        Unreadable, // a file that cannot be opened or read for another reason than what it is
        Moved, // the name is a link now, to be judged on a new walk (a look in a place only)
    };

    // What a walk is for: a load may read where a save may not write.
    enum class Use { Load, Save };

    // A folder reached by a walk, held open; its form is the platform's.
    struct Folder;

    // Where a walk led: the folder that holds the file, held open, and the file's name in it;
    // besides, the path's own entry (the link itself, when the path is one). Copies share the
    // folder. Everything done with a place is done in that folder, never by the path again.
    class Place
    {
    public:
        // How a walk treats the path's last part when it is a link.
        enum class Last { Followed, AsItIs };

        Place() = default;
        // Walks path from the root one part at a time, following no link by itself. A link is
        // followed only where it can be trusted: in a folder that others or a group can write,
        // only a link of the walking user, of root or of the folder's owner. For a save, a step
        // from such a folder into a folder of another user (neither the saving user's, root's
        // nor the outer folder's owner's) is refused, and the missing folders of the path (not
        // those a link leads to) are made; a load may pass there. A folder on the way that is
        // not there, and is not made, gives a place without a folder. Invalid, with why (the
        // end of a sentence on the file: "cannot be read (…)"), when the way is refused.
        static Place reach(const QString &path, Use use, QString *why, Last last = Last::Followed);

        bool isValid() const { return m_valid; }
        // False where the folder is not there (nothing can be there either).
        bool hasFolder() const { return bool(m_folder); }
        const Folder *folder() const { return m_folder.get(); }
        const QByteArray &name() const { return m_name; }
        // The file's path as the walk found it, links resolved: for reasons and traces.
        QString filePath() const { return m_filePath; }
        // Whether the path is a link that led to another entry than itself.
        bool isLinked() const { return m_linked; }
        // The path's own entry: the place itself when the path is no link.
        Place own() const;

    private:
        bool m_valid = false;
        bool m_linked = false;
        std::shared_ptr<const Folder> m_folder;
        QByteArray m_name;
        QString m_filePath;
        std::shared_ptr<const Folder> m_ownFolder;
        QByteArray m_ownName;
        QString m_ownPath;
    };

    // One look at a file: what is there, the bytes read, and where it was found.
    struct Entry
    {
        Kind kind = Kind::Absent;
        QByteArray bytes;
        QString reason; // what the file is or does that it is not read: "is no regular file"
        Place place; // where a load found it: the file, and the path's own entry
    };

    // What identifies one state of the framework's copy: the framework looks again at its file
    // only when the size or the time of change differ from what it last saw.
    struct Stamp
    {
        qint64 id = -1; // the inode where there is one: a file written anew is another file
        qint64 size = -1;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        bool operator==(const Stamp &o) const
        {
            return id == o.id && size == o.size && seconds == o.seconds
                    && nanoseconds == o.nanoseconds;
        }
        bool operator!=(const Stamp &o) const { return !(*this == o); }
    };

    // A load: the walk, then the file read whole through one descriptor when it is a regular
    // file no larger than maxSize. A file replaced while it is read (a second writer's save
    // renames its new file over the name) is read again, a few times at most, and so is a name
    // that turned into a link (walked again). A link that leads back to itself is a file that
    // cannot be read.
    static Entry read(const QString &path, qint64 maxSize);
    // The file at place, as read() reads it, in that folder only: Moved when the name there has
    // turned into a link since the walk.
    static Entry readAt(const Place &place, qint64 maxSize);
    // Writes bytes under a new name in the place's folder and renames it over the name there,
    // once the entry there is found, without following a link, to be a regular file that may
    // be written, or absent; an existing file keeps its mode. Leftovers of this user's saves
    // that were killed there (new files never renamed) are removed once nobody holds them.
    static bool replaceIn(const Place &place, const QByteArray &bytes, QString *why);
    // Removes the entry at place, whatever it is but a folder; true when nothing is there.
    static bool removeAt(const Place &place);
    // Whether a save can replace the file at place: its folder may be written and the entry
    // there is absent or a regular file that may be written.
    static bool isWritable(const Place &place);
    // Takes a refused entry away from place: the entry itself is renamed to
    // "<name>.damaged-<date and time>" in its folder, nothing is opened. The new path; empty
    // when it cannot be renamed, and it is then removed where it can be.
    static QString setAside(const Place &place);

    static Stamp stampOf(const QString &file);
    static Stamp now();
    // Puts a new copy in place, the bytes given or (none) an empty file of that size, with that
    // time of change: written under a new name beside it, checked whole and renamed over it, so
    // that the framework finds the old copy or the new one, never a part of one.
    static bool placeCopy(const QString &copy, const QByteArray *bytes, qint64 size,
                          const Stamp &time, QString *why);
    // A second name for file, which takes no room where links can be made.
    static bool sameFileAs(const QString &file, const QString &name);

    // The reasons of a file that is not read, as the end of a sentence on it.
    static QString cannotBeRead(const QString &why)
    {
        return QStringLiteral("cannot be read (%1)").arg(why);
    }
    static QString tooLarge(qint64 maxSize)
    {
        return QStringLiteral("is larger than %1 bytes, more than the program reads").arg(maxSize);
    }
    // The name a refused entry is set aside under, now.
    static QByteArray damagedName(const QByteArray &name);

    // The lock file that keeps the saves of one file apart: the framework's own, "<file>.lock",
    // which its settings object takes at every save, so that the two keep each other out. Taken
    // by making it exclusively, it holds the framework's lines (process id, program name, host
    // name, machine and boot ids) and its native lock; one made by another process counts as
    // held until the framework's own rule finds it stale (its process ended, or it was not
    // touched for StaleMs), and a stale one is removed as the framework removes it, under the
    // remover's lock "<lock>.rmlock" (stale in its turn, under its own, at any depth). An entry
    // at the name that is no regular file refuses the lock at once and stays as it is: nothing
    // there that could block is opened, and no more is read than a lock file holds. In a folder
    // that others or a group can write, a stale lock file of another user is never removed:
    // that refuses the lock at once.
    class LockFile
    {
    public:
        // What a look at a lock file, or a try to take one, finds.
        enum Decision {
            Taken, // made, with its native lock: this object holds it
            Held, // another process holds it, or it cannot be judged: waited for
            Stale, // no process holds it any more: it is removed
            Gone, // it went or changed during the look: looked at again at once
            Refused, // it cannot be had at all: why says why
        };
        // The framework's age after which a lock file that nobody touched is stale.
        static constexpr int StaleMs = 30000;

        // The lock file of the file at place, in its folder.
        explicit LockFile(const Place &file);
        // Releases the lock taken.
        ~LockFile();
        LockFile(const LockFile &) = delete;
        LockFile &operator=(const LockFile &) = delete;

        // Takes the lock, waiting for another holder until deadline at most: Taken, Held or
        // Refused.
        Decision take(const QDeadlineTimer &deadline, QString *why);
        QString path() const;
        // After Held: the lock file that was held, this one or a remover's lock of a stale one.
        QString blocker() const { return m_blocker; }

    private:
        struct Hold;
        Place m_file;
        QString m_blocker;
        std::unique_ptr<Hold> m_hold;
    };

    // Test hooks of the layer, none by default; set by tests only, before the objects they
    // watch are used.
    enum class Moment {
        Reached, // a walk reached the folder of its file
        // A regular file was found at a name, before its open: the file read, or a lock file
        // of another process.
        Looked,
        StaleJudged, // a stale lock file was judged and its native lock taken, before removal
        Written, // a new file was written whole, before it is renamed over the name
    };
    struct Seams
    {
        // The owner of every entry the layer judges, from the owner the system gives.
        std::function<uint(const QString &entry, uint owner)> owner;
        // Called at each moment, with the entry's path.
        std::function<void(Moment moment, const QString &entry)> at;
        // The error that renameat2 answers in place of its work; 0 for none.
        std::function<int()> renameRefusal;
    };
    static void setSeams(const Seams &seams);

    // A folder of this process's own (mode 0700) for the framework's copy of one file, held by a
    // lock for as long as it lives. A folder that nobody holds is what a process killed while it
    // held a file left behind: the first object of a process removes those in the same place,
    // whatever process, pid namespace or machine made them, and only those in the exact form
    // this class makes them.
    class PrivateFolder
    {
    public:
        PrivateFolder();
        // Removes what the program put in the folder, then the folder.
        ~PrivateFolder();
        PrivateFolder(const PrivateFolder &) = delete;
        PrivateFolder &operator=(const PrivateFolder &) = delete;

        bool isValid() const { return !m_path.isEmpty(); }
        QString errorString() const { return m_error; }
        QString path() const { return m_path; }
        QString filePath(const QString &name) const;

        // Whether the folder is still the one made; one that vanished (removed by another
        // program) is made again, empty, under its name, mode 0700.
        enum Found {
            Kept,
            MadeAgain, // nothing was there
            // Something else is there; a folder of this user (the framework's, made anew) is
            // taken back, mode 0700, and emptied with the object.
            Lost,
        };
        Found check();

    private:
        bool hold(const QString &path);
        QString m_path;
        QString m_error;
        int m_fd = -1; // the folder, locked; none on a platform without descriptors
    };
};

#endif // QZATSETTINGSFILE_H
