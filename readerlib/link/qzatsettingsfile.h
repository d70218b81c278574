#ifndef QZATSETTINGSFILE_H
#define QZATSETTINGSFILE_H

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <memory>

// The settings object's file layer: how it reads a settings file, publishes a new one, keeps the
// framework's private copy and the folder that holds it. One form for each platform:
// linux_qzatsettingsfile*.cpp through open descriptors (the way to a file, the lock file, the
// private copies, reading and replacing), win_qzatsettingsfile.cpp through the framework's
// files, without the descriptors' guarantees. It knows nothing of the values a
// file holds: the settings object judges those.
class QzatSettingsFile
{
public:
    // What one look at a path found.
    enum class Kind {
        Absent, // nothing at the path
        File, // a regular file (or a link to one), read whole
        NotRegular, // an entry that is no regular file, a dangling link too
        TooLarge, // a regular file larger than the bound given
        Unreadable, // a file that cannot be opened or read for another reason than what it is
    };
    // One look at a path: what is there, the bytes read, and the file they came from.
    struct Entry
    {
        Kind kind = Kind::Absent;
        QByteArray bytes;
        QString file; // the file read, links resolved; empty when none was
        QString reason; // what the file is or does that it is not read: "is no regular file"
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

    // The entry at path, read whole through one descriptor when it is a regular file no larger
    // than maxSize. A file replaced while it is read (a second writer's save renames its new
    // file over the name) is read again, a few times at most. A link that leads back to itself
    // is a file that cannot be read.
    static Entry read(const QString &path, qint64 maxSize);
    // The name path leads to, links resolved; a part not there yet is kept as given. Empty, with
    // why, when the way passes a link that another user made in a folder that other users can
    // write (others, or a group) and that is neither the folder owner's nor the saving user's:
    // such a link is not followed.
    static QString resolve(const QString &path, QString *why);
    // Whether path itself is a link.
    static bool isLink(const QString &path);
    // Writes bytes under a new name in folder and renames it over name there, once the entry
    // there is found, without following a link, to be a regular file that may be written, or
    // absent; an existing file keeps its mode. Nothing outside folder is touched.
    static bool replaceIn(const QString &folder, const QString &name, const QByteArray &bytes,
                          QString *why);
    static QString canonicalFolder(const QString &folder);
    static bool folderWritable(const QString &folder);
    // Absent, or a regular file that may be written.
    static bool fileWritable(const QString &file);

    static Stamp stampOf(const QString &file);
    static Stamp now();
    // Puts a new copy in place, the bytes given or (none) an empty file of that size, with that
    // time of change: written under a new name beside it, checked whole and renamed over it, so
    // that the framework finds the old copy or the new one, never a part of one.
    static bool placeCopy(const QString &copy, const QByteArray *bytes, qint64 size,
                          const Stamp &time, QString *why);
    // A second name for file, which takes no room where links can be made.
    static bool sameFileAs(const QString &file, const QString &name);
    // Takes a refused entry away from path: the entry itself is renamed to
    // <path>.damaged-<date and time>, nothing is opened, and a warning is traced under module;
    // one that cannot be renamed is removed. True when it is gone from path.
    static bool setAside(const QString &path, const QString &module);

    // The reasons of a file that is not read, as the end of a sentence on it.
    static QString cannotBeRead(const QString &why)
    {
        return QStringLiteral("cannot be read (%1)").arg(why);
    }
    static QString tooLarge(qint64 maxSize)
    {
        return QStringLiteral("is larger than %1 bytes, more than the program reads").arg(maxSize);
    }

    // The lock file that keeps the saves of one file apart: the framework's own, "<file>.lock",
    // which its settings object takes at every save, so that the two keep each other out. Taken
    // by making it exclusively, it holds the framework's lines (process id, program name, host
    // name, machine and boot ids); one made by another process counts as held until the
    // framework's own rule finds it stale (its process ended, or it was not touched for
    // StaleMs), and a stale one is removed as the framework removes it. An entry at the name
    // that is no regular file refuses the lock at once and stays as it is: nothing there that
    // could block is opened, and no more is read than a lock file holds.
    class LockFile
    {
    public:
        enum Result {
            Taken,
            Held, // another process held it until the deadline
            Refused, // it cannot be had at all, why says why
        };
        // The framework's age after which a lock file that nobody touched is stale.
        static constexpr int StaleMs = 30000;

        explicit LockFile(const QString &name);
        // Releases the lock taken.
        ~LockFile();
        LockFile(const LockFile &) = delete;
        LockFile &operator=(const LockFile &) = delete;

        // Takes the lock, waiting for another holder until deadline at most.
        Result take(const QDeadlineTimer &deadline, QString *why);

    private:
        struct Hold;
        QString m_name;
        std::unique_ptr<Hold> m_hold;
    };

    // A seam for the tests of a planted link: gives the owner of every link, and of the folder
    // that holds it, met on the way to a file, from the owner the system gives. Empty by default.
    using OwnerSeam = std::function<uint(const QString &entry, uint owner)>;
    static void setOwnerSeam(const OwnerSeam &seam);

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
