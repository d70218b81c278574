#include "childprocess.h"
#include "qzatsettings.h"
#include "qzatsettingsfile.h"
#include "specialentry.h"
#include "tracecollector.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QtTest>

namespace {

// What "ln -sfn target link" and "mv -T" do together: the link turns to target in one step.
bool turnLink(const QString &link, const QString &target)
{
    const QByteArray fresh = QFile::encodeName(link + QStringLiteral(".turning"));
    ::unlink(fresh.constData());
    return ::symlink(QFile::encodeName(target).constData(), fresh.constData()) == 0
            && ::rename(fresh.constData(), QFile::encodeName(link).constData()) == 0;
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// Another program's save: a new file renamed over the name.
bool replaceFile(const QString &path, const QByteArray &content)
{
    return writeFile(path + QStringLiteral(".other"), content)
            && ::rename(QFile::encodeName(path + QStringLiteral(".other")).constData(),
                        QFile::encodeName(path).constData())
            == 0;
}

struct stat statOf(const QString &path)
{
    struct stat info
    { };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

QStringList setAsideIn(const QString &folder, const QString &name)
{
    return QDir(folder).entryList({name + QStringLiteral(".damaged-*")},
                                  QDir::AllEntries | QDir::System | QDir::Hidden);
}

const QByteArray hugeList = "@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)";

// Sets the times of path an hour back: nobody has touched it since.
bool makeOld(const QString &path)
{
    const struct timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0) == 0;
}

// The place of path as a save reaches it, the path's last part as it is.
QzatSettingsFile::Place placeOf(const QString &path)
{
    QString why;
    return QzatSettingsFile::Place::reach(path, QzatSettingsFile::Use::Save, &why,
                                          QzatSettingsFile::Place::Last::AsItIs);
}

// Runs body(0) .. body(count - 1) at once, each in a child process of its own: 0 when every one
// returned 0, else the first other code; ChildHung when they had not all ended within
// timeoutMs (they are then killed), ChildNotMade when not all of them could be made.
int runTogether(const std::function<int(int)> &body, int count, int timeoutMs)
{
    QList<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = startChild([&body, i] { return body(i); });
        if (child < 0) {
            killChildren(children);
            return ChildNotMade;
        }
        children << child;
    }
    return waitForChildren(children, timeoutMs);
}

// Runs hold in a child process that then waits to be killed: the child's pid once hold
// returned true there, -1 otherwise (the child is then gone).
pid_t holdInChild(const std::function<bool()> &hold)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = startChild([&] {
        (void)!::write(ready[1], hold() ? "1" : "0", 1);
        for (;;)
            ::pause();
        return 0;
    });
    ::close(ready[1]);
    char answer = 0;
    const bool held = child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == '1';
    ::close(ready[0]);
    if (child > 0 && !held)
        killChildren({child});
    return held ? child : -1;
}

// The lines of a lock file in the framework's form, as another program of the name given, under
// that pid, on this machine would write them.
QByteArray lockLinesOf(qint64 pid, const QString &program)
{
    return QByteArray::number(pid) + '\n' + program.toUtf8() + '\n'
            + QSysInfo::machineHostName().toUtf8() + '\n';
}

// The name the framework knows a running process by: its program's file name.
QString programName()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
}

// No process ever has this pid: it is above the largest the system gives.
const qint64 freePid = qint64(1) << 30;

QStringList entriesIn(const QString &folder)
{
    return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The private folders of the settings objects in base.
QStringList privateFoldersIn(const QString &base)
{
    return QDir(base).entryList({QStringLiteral(".qzatsettings-*")},
                                QDir::AllEntries | QDir::Hidden | QDir::System);
}

int modeOf(const QString &path)
{
    return int(statOf(path).st_mode & 07777);
}

// The runtime folder that private copies go to, for one case; the test's own again when the
// case ends, however it ends: without one, later cases would make one in the machine's /tmp.
class RuntimeFolder
{
public:
    explicit RuntimeFolder(const QString &folder)
        : saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    }
    ~RuntimeFolder()
    {
        if (saved.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", saved);
    }
    RuntimeFolder(const RuntimeFolder &) = delete;
    RuntimeFolder &operator=(const RuntimeFolder &) = delete;

private:
    const QByteArray saved;
};

} // namespace

// The settings object over real files in temporary folders; whatever may hang, abort or change
// the process's limits runs in a child process.
class TstQzatSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    // A new folder of the test's own for one case.
    QString freshFolder(const char *name)
    {
        const QString folder = m_dir.filePath(QLatin1String(name) + QString::number(++m_files));
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    // The scoped form opens the very file the framework's settings object names first.
    void scopedPathIsTheFrameworks_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("organization");
        QTest::addColumn<QString>("application");
        QTest::newRow("cache") << int(QSettings::IniFormat) << int(QSettings::UserScope)
                               << "Korvalis"
                               << ".Sorvane-Cache";
        QTest::newRow("station") << int(QSettings::NativeFormat) << int(QSettings::SystemScope)
                                 << "Parvion GmbH"
                                 << "Sorvane";
        QTest::newRow("repositories") << int(QSettings::IniFormat) << int(QSettings::SystemScope)
                                      << "Parvion" << QString();
    }

    void scopedPathIsTheFrameworks()
    {
        QFETCH(int, format);
        QFETCH(int, scope);
        QFETCH(QString, organization);
        QFETCH(QString, application);
        const auto f = QSettings::Format(format);
        const auto sc = QSettings::Scope(scope);
        QSettings::setPath(f, sc,
                           m_dir.filePath(QStringLiteral("scope%1").arg(format * 2 + scope)));
        const QSettings framework(f, sc, organization, application);
        QCOMPARE(QzatSettings::scopedPath(f, sc, organization, application), framework.fileName());
    }

    // An entry that is no regular file is neither read nor written: with a module it is set
    // aside and a new file starts at the path, without one the values stay in memory. A link
    // to a regular file is the file.
    void entryThatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("verdict");
        QTest::newRow("link to a zero device of the test's own")
                << "zero" << int(QzatSettings::NotRegular);
        QTest::newRow("FIFO") << "fifo" << int(QzatSettings::NotRegular);
        QTest::newRow("link to a FIFO") << "fifolink" << int(QzatSettings::NotRegular);
        QTest::newRow("dangling link") << "dangling" << int(QzatSettings::NotRegular);
        QTest::newRow("folder") << "folder" << int(QzatSettings::NotRegular);
        QTest::newRow("link to a regular file") << "filelink" << int(QzatSettings::Sound);
        QTest::newRow("link to a damaged file") << "damagedlink" << int(QzatSettings::Damaged);
    }

    void entryThatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, verdict);
        const QString folder = freshFolder("entries");
        const QString path = folder + QStringLiteral("/s.ini");
        const QByteArray target = QFile::encodeName(path + QStringLiteral(".target"));
        if (const QString why = specialEntryUnavailable(kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else
            QCOMPARE(makeSpecialEntry(kind == "damagedlink" ? "filelink" : kind, path,
                                      kind == "filelink"
                                              ? QByteArray("[G]\nk=v\n")
                                              : "[G]\nk=" + hugeList + "\n"),
                     QString());
        QCOMPARE(int(QzatSettings::inspect(path, QzatSettings::TextOnly)), verdict);
        struct stat before;
        const bool hasTarget = ::stat(target.constData(), &before) == 0;

        {
            QzatSettings inMemory(path, QSettings::IniFormat, QzatSettings::TextOnly);
            QCOMPARE(int(inMemory.verdict()), verdict);
            if (verdict == QzatSettings::Sound) {
                QCOMPARE(inMemory.value("G/k").toString(), QStringLiteral("v"));
                inMemory.setValue("G/n", 1);
            } else {
                QCOMPARE(inMemory.fileName(), QString());
                QCOMPARE(inMemory.status(), QSettings::AccessError);
                QVERIFY(inMemory.allKeys().isEmpty());
                inMemory.setValue("G/n", 1);
            }
        }
        if (verdict == QzatSettings::Sound) {
            // Written through the link into its regular target; the link stays.
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(
                    QSettings(QFile::decodeName(target), QSettings::IniFormat).value("G/n").toInt(),
                    1);
            return;
        }
        {
            QzatSettings setAside(path, QSettings::IniFormat, QzatSettings::TextOnly,
                                  QStringLiteral("Test"));
            QCOMPARE(setAside.fileName(), path);
            setAside.setValue("G/n", 2);
        }
        // The entry itself was renamed, whatever it points to is as it was, and a regular
        // file took its place.
        const QStringList aside = setAsideIn(folder, QStringLiteral("s.ini"));
        QCOMPARE(aside.size(), 1);
        QFileInfo kept(folder + QLatin1Char('/') + aside.first());
        QCOMPARE(kept.isSymLink(), kind.endsWith("link") || kind == "zero" || kind == "dangling");
        struct stat after;
        QCOMPARE(::stat(target.constData(), &after) == 0, hasTarget);
        if (hasTarget) {
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_ino, before.st_ino);
        }
        QCOMPARE(targetIsADevice(path), kind == "zero");
        QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("G/n").toInt(), 2);
    }

    void setAsideRenamesTheEntry()
    {
        const QString folder = freshFolder("aside");
        const QString path = folder + QStringLiteral("/s.ini");
        QVERIFY(writeFile(path, "=" + hugeList));
        QString why;
        const QString named = QzatSettingsFile::setAside(placeOf(path));
        QVERIFY(!QFileInfo::exists(path));
        const QStringList aside = setAsideIn(folder, QStringLiteral("s.ini"));
        QCOMPARE(aside.size(), 1);
        QCOMPARE(named, folder + QLatin1Char('/') + aside.first());
        QCOMPARE(contentOf(folder + QLatin1Char('/') + aside.first()), "=" + hugeList);
    }

    void missingFileHoldsNothing()
    {
        const QString path = m_dir.filePath(QStringLiteral("missing.ini"));
        QCOMPARE(int(QzatSettings::inspect(path, QzatSettings::TextOnly)),
                 int(QzatSettings::Absent));
        QCOMPARE(int(QzatSettings::inspect(path, QzatSettings::PlainValues)),
                 int(QzatSettings::Absent));
    }
    // The folder of a scope is found without opening any settings file: a FIFO, or a file far
    // too large, at the name an earlier version probed with is never opened, and nothing is
    // made in the folder.
    void scopedPathOpensNoFile_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<QString>("kind");
        const QString ini = QStringLiteral(".sorvane-settings-folder.ini");
        const QString conf = QStringLiteral(".sorvane-settings-folder.conf");
        QTest::newRow("user scope, FIFO")
                << int(QSettings::IniFormat) << int(QSettings::UserScope) << ini << "fifo";
        QTest::newRow("system scope, FIFO")
                << int(QSettings::IniFormat) << int(QSettings::SystemScope) << ini << "fifo";
        QTest::newRow("station file's scope, FIFO")
                << int(QSettings::NativeFormat) << int(QSettings::SystemScope) << conf << "fifo";
        QTest::newRow("user scope, 3 GB file")
                << int(QSettings::IniFormat) << int(QSettings::UserScope) << ini << "large";
    }

    void scopedPathOpensNoFile()
    {
        QFETCH(int, format);
        QFETCH(int, scope);
        QFETCH(QString, probe);
        QFETCH(QString, kind);
        const auto f = QSettings::Format(format);
        const QString folder = freshFolder("probe");
        // The user scope's settings object looks at the system scope's file of its name too.
        QSettings::setPath(f, QSettings::UserScope, folder);
        QSettings::setPath(f, QSettings::SystemScope, folder);
        const QString probePath = folder + QLatin1Char('/') + probe;
        if (kind == "fifo") {
            QCOMPARE(makeSpecialEntry("fifo", probePath), QString());
        } else {
            QFile large(probePath);
            QVERIFY(large.open(QIODevice::WriteOnly));
            QVERIFY(large.resize(qint64(3) << 30)); // sparse: no room taken
        }
        const QString expected
                = folder + QStringLiteral("/Korvalis/.Sorvane-Cache.") + QFileInfo(probe).suffix();
        const int code = runInChild([&] {
            QElapsedTimer timer;
            timer.start();
            CHILD_VERIFY(QzatSettings::scopedPath(f, QSettings::Scope(scope),
                                                  QStringLiteral("Korvalis"),
                                                  QStringLiteral(".Sorvane-Cache"))
                         == expected);
            CHILD_VERIFY(timer.elapsed() < 1000);
            return 0;
        });
        QCOMPARE(code, 0);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot),
                 QStringList{probe});
        if (kind == "fifo")
            QVERIFY(S_ISFIFO(statOf(probePath).st_mode));
    }

    // A file that only cannot be read is no damaged file: it stays where it is, as it is, its
    // values are not used and nothing is written over it; the trace says why, once. Root reads
    // every file, so the program runs as another user here.
    void unreadableFileIsLeftWhereItIs()
    {
        if (const QString why = unprivilegedChildUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString folder = m_dir.filePath(QStringLiteral("unreadable"));
        QVERIFY(QDir().mkpath(folder));
        // Anyone may pass and write in the folder: a rename would be allowed.
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        const QString path = folder + QStringLiteral("/s.ini");
        const QByteArray content = "[G]\nk=v\n";
        QVERIFY(writeFile(path, content));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
        const int code = runInChild(
                [&] {
                    TraceCollector traces;
                    CHILD_VERIFY(QzatSettings::inspect(path, QzatSettings::TextOnly)
                                 == QzatSettings::Unreadable);
                    for (int i = 0; i < 2; ++i) {
                        QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                                       QStringLiteral("Test"));
                        CHILD_VERIFY(s.verdict() == QzatSettings::Unreadable);
                        CHILD_VERIFY(s.fileName().isEmpty());
                        CHILD_VERIFY(!s.isWritable());
                        CHILD_VERIFY(s.status() == QSettings::AccessError);
                        CHILD_VERIFY(!s.contains(QStringLiteral("G/k")));
                        s.setValue(QStringLiteral("G/k"), QStringLiteral("changed"));
                    }
                    CHILD_VERIFY(traces.countContaining(QStringLiteral("Settings file ") + path
                                                        + QStringLiteral(" cannot be read"))
                                 == 1);
                    CHILD_VERIFY(traces.countContaining(QStringLiteral("left as it is")) == 1);
                    return 0;
                },
                20000, ChildRights::Unprivileged);
        QCOMPARE(code, 0);
        QCOMPARE(setAsideIn(folder, QStringLiteral("s.ini")), QStringList());
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        QCOMPARE(contentOf(path), content);
    }

    // Every settings file has a size bound: a file over it is refused as damaged and set aside
    // at once, without being read; one at the bound is read.
    void sizeBound_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("verdict");
        QTest::newRow("at the bound") << QzatSettings::MaxFileSize << int(QzatSettings::Sound);
        QTest::newRow("one byte over")
                << QzatSettings::MaxFileSize + 1 << int(QzatSettings::Damaged);
        QTest::newRow("over 2 GB") << (qint64(3) << 30) << int(QzatSettings::Damaged);
    }

    void sizeBound()
    {
        QFETCH(qint64, size);
        QFETCH(int, verdict);
        const QString folder = freshFolder("bound");
        const QString path = folder + QStringLiteral("/s.ini");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray head = "[G]\nk=v\n";
            f.write(head);
            if (size <= QzatSettings::MaxFileSize)
                f.write(QByteArray(int(size - head.size()), '\n'));
            else
                QVERIFY(f.resize(size)); // sparse: no room taken
        }
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(int(QzatSettings::inspect(path, QzatSettings::PlainValues)), verdict);
        {
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::PlainValues,
                           QStringLiteral("Test"));
            QCOMPARE(int(s.verdict()), verdict);
            QCOMPARE(s.fileName(), path);
            QCOMPARE(s.value(QStringLiteral("G/k")).toString(),
                     verdict == QzatSettings::Sound ? QStringLiteral("v") : QString());
            s.setValue(QStringLiteral("G/n"), 1);
        }
        // Refused by its size alone, whatever the size.
        if (verdict == QzatSettings::Damaged)
            QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        const QStringList aside = setAsideIn(folder, QStringLiteral("s.ini"));
        if (verdict == QzatSettings::Damaged) {
            QCOMPARE(aside.size(), 1);
            QCOMPARE(QFileInfo(folder + QLatin1Char('/') + aside.first()).size(), size);
        } else {
            QCOMPARE(aside, QStringList());
        }
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("G/n").toInt(), 1);
    }

    // A save that fails says so in the trace, with the file and the reason, once however often
    // it is tried; the file stays as it was and the values stay held.
    void failedSaveIsTracedOnce_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("unprivileged");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file") << "file" << true << "the file is read-only";
        QTest::newRow("read-only folder") << "folder" << true << "its folder may not be written";
        QTest::newRow("folder cannot be made")
                << "nofolder" << false << "its folder cannot be made";
        // The limit of a file's size, set as the file is published and lifted after the save,
        // stands in for a full file system: the write fails.
        QTest::newRow("write fails") << "full" << false << "File too large";
    }

    void failedSaveIsTracedOnce()
    {
        QFETCH(QString, cause);
        QFETCH(bool, unprivileged);
        QFETCH(QString, reason);
        if (const QString why = unprivileged ? unprivilegedChildUnavailable() : QString();
            !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString folder = freshFolder("fails");
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        QString path = folder + QStringLiteral("/s.ini");
        const QByteArray content = "[G]\nk=v\n";
        QVERIFY(writeFile(path, content));
        if (cause == "file")
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        if (cause == "folder") {
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        }
        if (cause == "nofolder")
            path = folder + QStringLiteral("/s.ini/below/s.ini");
        const int code = runInChild(
                [&] {
                    if (cause == "full") {
                        std::signal(SIGXFSZ, SIG_IGN);
                        QzatSettings::setSeam([](QzatSettings::Moment moment, const QString &) {
                            const rlimit tiny{4, RLIM_INFINITY};
                            if (moment == QzatSettings::Moment::Publishing)
                                ::setrlimit(RLIMIT_FSIZE, &tiny);
                        });
                    }
                    TraceCollector traces;
                    QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                                   QStringLiteral("Test"));
                    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
                    for (int i = 0; i < 3; ++i) {
                        s.setValue(QStringLiteral("G/n"), i);
                        s.sync();
                        CHILD_VERIFY(s.status() == QSettings::AccessError);
                        if (cause == "full")
                            ::setrlimit(RLIMIT_FSIZE, &none);
                    }
                    CHILD_VERIFY(traces.countContaining(QStringLiteral("Settings file ") + path
                                                        + QStringLiteral(" could not be saved"))
                                 == 1);
                    CHILD_VERIFY(traces.countContaining(reason) == 1);
                    CHILD_VERIFY(s.value(QStringLiteral("G/n")).toInt() == 2);
                    return 0;
                },
                20000, unprivileged ? ChildRights::Unprivileged : ChildRights::Same);
        QCOMPARE(code, 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        const QString kept = folder + QStringLiteral("/s.ini");
        QCOMPARE(contentOf(kept), content);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("s.ini")});
    }

    // Another program changes the file while it is open: a sound change is merged with the
    // values saved, a damaged file or something else is set aside and the values held are
    // written whole; nothing aborts or hangs.
    void fileChangedWhileOpen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<bool>("setAside");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("sound change merged") << "replace" << QByteArray("[G]\na=1\nb=2\n") << false
                                             << QStringList{"G/a", "G/b", "G/c"};
        QTest::newRow("sound change of the same size merged")
                << "replace" << QByteArray("[G]\na=2\n") << false << QStringList{"G/a", "G/c"};
        QTest::newRow("damaged: set aside, written whole")
                << "replace" << QByteArray("[G]\na=1\nNote=" + hugeList + "\n") << true
                << QStringList{"G/a", "G/c"};
        QTest::newRow("removed") << "remove" << QByteArray() << false << QStringList{"G/c"};
        QTest::newRow("a FIFO: set aside, written whole")
                << "fifo" << QByteArray() << true << QStringList{"G/a", "G/c"};
        QTest::newRow("a link into a folder that is not there: set aside, nothing made there")
                << "deeplink" << QByteArray() << true << QStringList{"G/a", "G/c"};
    }

    void fileChangedWhileOpen()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, other);
        QFETCH(bool, setAside);
        QFETCH(QStringList, keys);
        const QString folder = freshFolder("changed");
        const QString path = folder + QStringLiteral("/s.ini");
        QVERIFY(writeFile(path, "[G]\na=1\n"));
        const int code = runInChild([&] {
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            CHILD_VERIFY(s.value(QStringLiteral("G/a")).toInt() == 1);
            if (change == "replace")
                CHILD_VERIFY(replaceFile(path, other));
            else
                CHILD_VERIFY(::unlink(QFile::encodeName(path).constData()) == 0);
            if (change == "fifo")
                CHILD_VERIFY(makeSpecialEntry("fifo", path).isEmpty());
            if (change == "deeplink")
                CHILD_VERIFY(::symlink(QFile::encodeName(folder + "/gone/s.ini").constData(),
                                       QFile::encodeName(path).constData())
                             == 0);
            s.setValue(QStringLiteral("G/c"), 3);
            s.sync();
            CHILD_VERIFY(s.lastSaveSetAside() == setAside);
            CHILD_VERIFY(s.status() == QSettings::NoError);
            return 0;
        });
        QCOMPARE(code, 0);
        const QSettings back(path, QSettings::IniFormat);
        QCOMPARE(back.allKeys(), keys);
        QCOMPARE(back.value("G/c").toInt(), 3);
        if (keys.contains("G/a"))
            QCOMPARE(back.value("G/a").toInt(), other == "[G]\na=2\n" ? 2 : 1);
        const QStringList aside = setAsideIn(folder, QStringLiteral("s.ini"));
        QCOMPARE(aside.size(), setAside ? 1 : 0);
        if (setAside && change == "replace")
            QCOMPARE(contentOf(folder + QLatin1Char('/') + aside.first()), other);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/gone")));
    }

    // The framework's deferred save, requested by its first change, publishes the file too.
    void deferredSaveIsPublished()
    {
        const QString path = m_dir.filePath(QStringLiteral("deferred.ini"));
        QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly);
        s.setValue(QStringLiteral("G/k"), QStringLiteral("v"));
        QVERIFY(!QFile::exists(path));
        QCoreApplication::sendPostedEvents(&s, QEvent::UpdateRequest);
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("G/k").toString(),
                 QStringLiteral("v"));
    }

    // The path is a link that another program turns to something else right after the check
    // (while the object is made, at a save, at its end) or right before the file is published:
    // the framework reads the bytes that were checked, every save replaces the file the check
    // read, and the new target is left as it is: the node a node, the FIFO unopened, the damaged
    // file unread. Nothing hangs or aborts.
    void linkTurnedAfterTheCheck_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("moment");
        for (const char *second : {"zero", "fifo", "damaged"}) {
            QTest::addRow("%s, after the check", second)
                    << second << int(QzatSettings::Moment::Checked);
            QTest::addRow("%s, before the publication", second)
                    << second << int(QzatSettings::Moment::Publishing);
        }
    }

    void linkTurnedAfterTheCheck()
    {
        QFETCH(QString, second);
        QFETCH(int, moment);
        if (const QString why = specialEntryUnavailable(second); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString folder = freshFolder("race");
        const QString good = folder + QStringLiteral("/good.ini");
        const QString link = folder + QStringLiteral("/s.ini");
        const QString other = folder + QStringLiteral("/second");
        const QByteArray damaged = "[G]\nk=" + hugeList + "\n";
        QVERIFY(writeFile(good, "[G]\nk=good\n"));
        if (second == "zero")
            QVERIFY(makeZeroNode(other));
        else if (second == "fifo")
            QCOMPARE(makeSpecialEntry("fifo", other), QString());
        else
            QVERIFY(writeFile(other, damaged));
        QVERIFY(turnLink(link, good));
        const struct stat before = statOf(other);

        const int code = runInChild([&] {
            int turned = 0;
            QzatSettings::setSeam([&](QzatSettings::Moment at, const QString &path) {
                if (int(at) == moment && path == link && turnLink(link, other))
                    ++turned;
            });
            {
                QzatSettings s(link, QSettings::IniFormat, QzatSettings::PlainValues,
                               QStringLiteral("Test"));
                CHILD_VERIFY(s.verdict() == QzatSettings::Sound);
                CHILD_VERIFY(s.value(QStringLiteral("G/k")).toString() == QStringLiteral("good"));
                CHILD_VERIFY(turnLink(link, good));
                s.setValue(QStringLiteral("G/n"), 1);
                s.sync();
                CHILD_VERIFY(s.status() == QSettings::NoError);
                CHILD_VERIFY(!s.lastSaveSetAside());
                CHILD_VERIFY(turnLink(link, good));
                s.setValue(QStringLiteral("G/m"), 2); // saved as the object ends
            }
            CHILD_VERIFY(turned == (moment == int(QzatSettings::Moment::Checked) ? 3 : 2));
            return 0;
        });
        QCOMPARE(code, 0);

        const struct stat after = statOf(other);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        if (second == "damaged")
            QCOMPARE(contentOf(other), damaged);
        QCOMPARE(QFileInfo(link).symLinkTarget(), other);
        const QSettings back(good, QSettings::IniFormat);
        QCOMPARE(back.value("G/k").toString(), QStringLiteral("good"));
        QCOMPARE(back.value("G/n").toInt(), 1);
        QCOMPARE(back.value("G/m").toInt(), 2);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot),
                 QStringList({"good.ini", "s.ini", "second"}));
    }

    // The private copy cannot be written whole (the limit of a file's size stands in for a full
    // folder): a copy that is not whole is never read and nothing is published from it. At the
    // start nothing of the file is used and problem() says why; at a save the save fails, the
    // file stays exactly as it was, and the next save with room publishes every value.
    void copyThatCannotBeWrittenWhole_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("at the start") << "start";
        QTest::newRow("at a save, the framework's write") << "save";
        QTest::newRow("at a save, the file read again") << "changed";
    }

    void copyThatCannotBeWrittenWhole()
    {
        QFETCH(QString, when);
        const QString folder = freshFolder("full");
        const QString path = folder + QStringLiteral("/s.ini");
        QByteArray content = "[G]\n";
        for (int i = 0; i < 300; ++i)
            content += "k" + QByteArray::number(i) + "=value number " + QByteArray::number(i)
                    + "\n";
        QVERIFY(writeFile(path, content));
        const QByteArray other = content + "k300=added elsewhere\n";
        const int code = runInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            const rlimit tiny{4096, RLIM_INFINITY};
            if (when == "start")
                CHILD_VERIFY(::setrlimit(RLIMIT_FSIZE, &tiny) == 0);
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            if (when == "start") {
                CHILD_VERIFY(s.verdict() == QzatSettings::Unreadable);
                CHILD_VERIFY(s.problem().contains(QStringLiteral("no room for its private copy")));
                CHILD_VERIFY(s.fileName().isEmpty());
                CHILD_VERIFY(s.allKeys().isEmpty());
                s.setValue(QStringLiteral("G/new"), 1);
                return 0;
            }
            CHILD_VERIFY(s.allKeys().size() == 300);
            if (when == "changed")
                CHILD_VERIFY(replaceFile(path, other));
            CHILD_VERIFY(::setrlimit(RLIMIT_FSIZE, &tiny) == 0);
            s.setValue(QStringLiteral("G/new"), 1);
            s.sync();
            CHILD_VERIFY(s.status() == QSettings::AccessError);
            CHILD_VERIFY(s.problem().contains(QStringLiteral("private copy")));
            CHILD_VERIFY(contentOf(path) == (when == "changed" ? other : content));
            CHILD_VERIFY(::setrlimit(RLIMIT_FSIZE, &none) == 0);
            s.sync();
            CHILD_VERIFY(s.status() == QSettings::NoError);
            return 0;
        });
        QCOMPARE(code, 0);
        const QSettings back(path, QSettings::IniFormat);
        if (when == "start") {
            QCOMPARE(contentOf(path), content);
        } else {
            QCOMPARE(back.allKeys().size(), when == "changed" ? 302 : 301);
            QCOMPARE(back.value("G/k299").toString(), QStringLiteral("value number 299"));
            QCOMPARE(back.value("G/new").toInt(), 1);
        }
        QCOMPARE(setAsideIn(folder, QStringLiteral("s.ini")), QStringList());
    }

    // The framework's sync() is not virtual: a save through a QSettings pointer writes only the
    // private copy, and every value set so survives the saves that follow, through either type.
    void saveThroughTheBasePointer()
    {
        const QString path = freshFolder("base") + QStringLiteral("/s.ini");
        QVERIFY(writeFile(path, "[G]\nkept=0\n"));
        {
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            QSettings *base = &s;
            base->setValue(QStringLiteral("G/a"), 1);
            base->sync();
            base->sync(); // nothing to save
            base->setValue(QStringLiteral("G/b"), 2);
            s.sync();
            QCOMPARE(s.status(), QSettings::NoError);
            const QSettings saved(path, QSettings::IniFormat);
            QCOMPARE(saved.value("G/a").toInt(), 1);
            QCOMPARE(saved.value("G/b").toInt(), 2);
            base->setValue(QStringLiteral("G/c"), 3);
            base->sync();
            QCOMPARE(s.value(QStringLiteral("G/a")).toInt(), 1);
        } // the end saves
        const QSettings back(path, QSettings::IniFormat);
        QCOMPARE(back.allKeys(), QStringList({"G/a", "G/b", "G/c", "G/kept"}));
    }

    // Two programs save the same file at the same time, each after every change: each save
    // reads, merges and publishes under the file's lock, the framework's own lock file, and
    // both keep every key: this program's with one object each or a new object for every save
    // (an object is then made while the other's save replaces the file), also when both share
    // one core, through a link to the other's file, and beside the framework's own object.
    void twoWritersKeepBoth_data()
    {
        QTest::addColumn<QString>("second"); // the second writer: "ours" or "framework's"
        QTest::addColumn<bool>("objectPerSave");
        QTest::addColumn<bool>("oneCore");
        QTest::addColumn<bool>("throughLink"); // the first writer saves through a link
        QTest::newRow("one object each") << "ours" << false << false << false;
        QTest::newRow("a new object for every save") << "ours" << true << false << false;
        QTest::newRow("a new object for every save, one core") << "ours" << true << true << false;
        QTest::newRow("one through a link") << "ours" << true << false << true;
        QTest::newRow("beside the framework's object") << "framework's" << false << false << false;
        QTest::newRow("beside the framework's object, both through a link")
                << "framework's" << false << false << true;
    }

    void twoWritersKeepBoth()
    {
        QFETCH(QString, second);
        QFETCH(bool, objectPerSave);
        QFETCH(bool, oneCore);
        QFETCH(bool, throughLink);
        const int keys = 300;
        const QString file = freshFolder("writers") + QStringLiteral("/s.ini");
        const QString link = freshFolder("links") + QStringLiteral("/s.ini");
        QVERIFY(writeFile(file, "[G]\nk=v\n"));
        QVERIFY(!throughLink || ::symlink(QFile::encodeName(file).constData(),
                                          QFile::encodeName(link).constData())
                        == 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        if (oneCore) {
            cpu_set_t allowed;
            QCOMPARE(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
            int cpu = 0;
            while (!CPU_ISSET(cpu, &allowed))
                ++cpu;
            CPU_SET(cpu, &one);
        }
        const auto writer = [&](int who) {
            if (oneCore && ::sched_setaffinity(0, sizeof one, &one) != 0)
                return 3;
            const QString group = who == 0 ? QStringLiteral("A") : QStringLiteral("B");
            const QString path = who == 0 && throughLink ? link : file;
            int failed = 0;
            if (who == 1 && second == "framework's") {
                QSettings plain(throughLink ? link : file, QSettings::IniFormat);
                for (int i = 0; i < keys; ++i) {
                    plain.setValue(group + QStringLiteral("/k") + QString::number(i), i);
                    plain.sync();
                    failed += plain.status() != QSettings::NoError;
                }
                return failed ? 1 : 0;
            }
            std::unique_ptr<QzatSettings> s;
            for (int i = 0; i < keys; ++i) {
                if (!s || objectPerSave)
                    s = std::make_unique<QzatSettings>(path, QSettings::IniFormat,
                                                       QzatSettings::TextOnly,
                                                       QStringLiteral("Test"));
                s->setValue(group + QStringLiteral("/k") + QString::number(i), i);
                s->sync();
                failed += s->status() != QSettings::NoError;
            }
            return failed ? 1 : 0;
        };
        QCOMPARE(runTogether(writer, 2, 120000), 0);
        QSettings back(file, QSettings::IniFormat);
        for (const char *group : {"A", "B"}) {
            back.beginGroup(QLatin1String(group));
            QCOMPARE(back.childKeys().size(), keys);
            back.endGroup();
        }
        QCOMPARE(setAsideIn(QFileInfo(file).path(), QStringLiteral("s.ini")), QStringList());
    }

    // Whatever another user puts at the lock file's name ends the whole saving process (a save
    // and the object's end) within one bound: an entry that is no regular file fails the save at
    // once with the reason and stays as it is, neither opened, removed nor written; a regular
    // lock file that a live process may hold is waited for once (the end does not wait again),
    // and so is a remover's lock, which the reason then names; a stale one of another user is
    // never removed in a folder others can write: the save fails at once, naming its owner.
    void plantedLockFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<QString>("reason");
        const QString notRegular = QStringLiteral("is no regular file");
        const QString held = QStringLiteral("for more than 10 s");
        QTest::newRow("FIFO") << "fifo" << 3000 << notRegular;
        QTest::newRow("link to a FIFO") << "fifolink" << 3000 << notRegular;
        QTest::newRow("link to a zero device of the test's own") << "zero" << 3000 << notRegular;
        QTest::newRow("folder") << "folder" << 3000 << notRegular;
        QTest::newRow("another user's lock naming a live process, fresh")
                << "live" << 12000 << held;
        QTest::newRow("another user's empty file, fresh") << "empty" << 12000 << held;
        QTest::newRow("a stale lock of root, in a sticky folder, the saver another user")
                << "stale" << 3000 << "is another user's (root)";
        QTest::newRow("a stale lock of another user, in a sticky folder, the saver root")
                << "otherstale" << 3000 << "is another user's (nobody)";
        QTest::newRow("another user's remover's lock, fresh, over a stale lock")
                << "rmlock" << 12000 << "s.ini.lock.rmlock for more than 10 s";
    }

    void plantedLockFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, boundMs);
        QFETCH(QString, reason);
        if (const QString why = specialEntryUnavailable(kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        if (const QString why = unprivilegedChildUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        // The stale lock is root's, the saver another user.
        const bool saverUnprivileged = kind == "stale";
        if ((saverUnprivileged || kind == "otherstale") && ::geteuid() != 0)
            QSKIP("a lock file of another user needs root to make it");
        const QString folder = freshFolder("planted");
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        const QString path = folder + QStringLiteral("/s.ini");
        const QString lock = path + QStringLiteral(".lock");
        const QByteArray lockName = QFile::encodeName(lock);
        const QByteArray content = "[G]\nk=v\n";
        QVERIFY(writeFile(path, content));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        QStringList left{QStringLiteral("s.ini"), QStringLiteral("s.ini.lock")};
        if (kind == "zero" || kind == "fifolink")
            left << QStringLiteral("s.ini.lock.target");
        if (kind == "rmlock")
            left << QStringLiteral("s.ini.lock.rmlock");
        // The device node of the test's own is root's to make; the rest another user plants.
        if (kind == "zero")
            QVERIFY(makeZeroNode(lock + QStringLiteral(".target")));
        // The program of the test, which the other user cannot look up for itself.
        const QString program = programName();
        if (kind == "stale" || kind == "rmlock")
            QVERIFY(writeFile(lock, lockLinesOf(freePid, program)));
        if (kind != "stale") {
            const int planted = runInChild(
                    [&] {
                        if (kind == "folder")
                            return ::mkdir(lockName.constData(), 0755);
                        if (kind == "zero")
                            return ::symlink((lockName + ".target").constData(),
                                             lockName.constData());
                        if (kind == "live") // the test itself
                            return writeFile(lock, lockLinesOf(::getppid(), program)) ? 0 : 1;
                        if (kind == "empty")
                            return writeFile(lock, QByteArray()) ? 0 : 1;
                        if (kind == "otherstale")
                            return writeFile(lock, lockLinesOf(freePid, program)) ? 0 : 1;
                        if (kind == "rmlock")
                            return writeFile(lock + QStringLiteral(".rmlock"), "garbage\n") ? 0
                                                                                            : 1;
                        return makeSpecialEntry(kind, lock).isEmpty() ? 0 : 1;
                    },
                    20000, ChildRights::Unprivileged);
            QCOMPARE(planted, 0);
        }
        const struct stat before = statOf(lock);
        const QByteArray lines = S_ISREG(before.st_mode) ? contentOf(lock) : QByteArray();

        QElapsedTimer timer;
        timer.start();
        const int code = runInChild(
                [&] {
                    QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                                   QStringLiteral("Test"));
                    s.setValue(QStringLiteral("G/n"), 1);
                    s.sync();
                    CHILD_VERIFY(s.status() == QSettings::AccessError);
                    CHILD_VERIFY(s.problem().contains(lock));
                    CHILD_VERIFY(s.problem().contains(reason));
                    s.setValue(QStringLiteral("G/n"), 2); // tried again as the object ends
                    return 0;
                },
                30000, saverUnprivileged ? ChildRights::Unprivileged : ChildRights::Same);
        const qint64 took = timer.elapsed();
        QCOMPARE(code, 0);
        QVERIFY2(took < boundMs, qPrintable(QStringLiteral("%1 ms").arg(took)));

        const struct stat after = statOf(lock);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        if (S_ISREG(before.st_mode))
            QCOMPARE(contentOf(lock), lines);
        if (kind == "zero")
            QVERIFY(targetIsADevice(lock));
        if (kind == "folder")
            QCOMPARE(entriesIn(lock), QStringList());
        QCOMPARE(contentOf(path), content);
        QCOMPARE(entriesIn(folder), left);
    }

    // Another user swaps a FIFO and a regular file over the lock file's name, again and again,
    // while a few saves run: no save waits longer than its bound, and the file stays sound.
    void planterSwapsOverTheLock_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("sticky folder") << 01777;
        QTest::newRow("folder anyone may write") << 0777;
    }

    void planterSwapsOverTheLock()
    {
        QFETCH(int, mode);
        if (const QString why = unprivilegedChildUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString folder = freshFolder("swapped");
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
        const QString path = folder + QStringLiteral("/s.ini");
        const QByteArray lock = QFile::encodeName(path + QStringLiteral(".lock"));
        const QString stop = freshFolder("stop") + QStringLiteral("/stop");
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(stop).path()).constData(), 0755), 0);
        QVERIFY(writeFile(path, "[G]\nk=v\n"));
        const pid_t planter = startChild(
                [&] {
                    const QByteArray fifo = lock + ".fifo";
                    const QByteArray file = lock + ".file";
                    int swaps = 0;
                    while (!QFileInfo::exists(stop)) {
                        ::unlink(fifo.constData());
                        ::mkfifo(fifo.constData(), 0644);
                        swaps += ::rename(fifo.constData(), lock.constData()) == 0;
                        writeFile(QFile::decodeName(file), "garbage\n");
                        swaps += ::rename(file.constData(), lock.constData()) == 0;
                    }
                    return swaps > 0 ? 0 : 1;
                },
                ChildRights::Unprivileged);
        QVERIFY(planter > 0);
        QTRY_VERIFY(QFileInfo::exists(QFile::decodeName(lock)));
        const int code = runInChild(
                [&] {
                    QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                                   QStringLiteral("Test"));
                    for (int i = 0; i < 5; ++i) {
                        QElapsedTimer save;
                        save.start();
                        s.setValue(QStringLiteral("G/n%1").arg(i), i);
                        s.sync();
                        CHILD_VERIFY(save.elapsed() < 12000);
                    }
                    return 0;
                },
                80000);
        QVERIFY(writeFile(stop, QByteArray()));
        QCOMPARE(waitForChildren({planter}, 20000), 0);
        QCOMPARE(code, 0);
        QCOMPARE(int(QzatSettings::inspect(path, QzatSettings::TextOnly)),
                 int(QzatSettings::Sound));
    }

    // Between the look at a regular file and its open, a FIFO takes its name: the open waits for
    // no writer, the change is seen, and the save goes by what is there now. Another process's
    // lock file that turned into a FIFO fails the save at once; the file read that did is set
    // aside and the values are written whole.
    void fifoBetweenTheLookAndTheOpen_data()
    {
        QTest::addColumn<bool>("atTheLock");
        QTest::newRow("the lock file") << true;
        QTest::newRow("the file read") << false;
    }

    void fifoBetweenTheLookAndTheOpen()
    {
        QFETCH(bool, atTheLock);
        const QString folder = freshFolder("fifo");
        const QString path = folder + QStringLiteral("/s.ini");
        const QString lock = path + QStringLiteral(".lock");
        const QString swapped = atTheLock ? lock : path;
        QVERIFY(writeFile(path, "[G]\nk=v\n"));
        QVERIFY(!atTheLock || writeFile(lock, "garbage\n")); // fresh: held by somebody
        const int code = runInChild(
                [&] {
                    QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                                   QStringLiteral("Test"));
                    int swaps = 0;
                    QzatSettingsFile::Seams seams;
                    seams.at = [&](QzatSettingsFile::Moment at, const QString &entry) {
                        if (at != QzatSettingsFile::Moment::Looked || entry != swapped
                            || swaps++ > 0)
                            return;
                        const QByteArray fifo = QFile::encodeName(folder + QStringLiteral("/f"));
                        if (::mkfifo(fifo.constData(), 0600) != 0
                            || ::rename(fifo.constData(), QFile::encodeName(swapped).constData())
                                    != 0)
                            swaps = -100;
                    };
                    QzatSettingsFile::setSeams(seams);
                    s.setValue(QStringLiteral("G/n"), 1);
                    s.sync();
                    CHILD_VERIFY(swaps == 1);
                    if (atTheLock) {
                        CHILD_VERIFY(s.status() == QSettings::AccessError);
                        CHILD_VERIFY(s.problem().contains(lock
                                                          + QStringLiteral(" is no regular file")));
                    } else {
                        CHILD_VERIFY(s.status() == QSettings::NoError);
                        CHILD_VERIFY(s.lastSaveSetAside());
                    }
                    return 0;
                },
                5000);
        QCOMPARE(code, 0);
        if (atTheLock) {
            QVERIFY(S_ISFIFO(statOf(lock).st_mode));
        } else {
            const QStringList aside = setAsideIn(folder, QStringLiteral("s.ini"));
            QCOMPARE(aside.size(), 1);
            QVERIFY(S_ISFIFO(statOf(folder + QLatin1Char('/') + aside.first()).st_mode));
            QCOMPARE(QSettings(path, QSettings::IniFormat).value("G/n").toInt(), 1);
        }
    }

    // A lock file that nobody holds any more is removed, under its remover's lock, and the save
    // goes on at once, in this process and the next: one untouched for longer than the
    // framework's age rule, whatever it holds, and one of a process that ended, beneath the
    // removers' locks of removals that were killed, at any depth.
    void staleLockIsRemoved_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("aged");
        QTest::addColumn<int>("removers"); // stale removers' locks left beside it
        const QByteArray ended = lockLinesOf(freePid, programName());
        QTest::newRow("empty, untouched for an hour") << QByteArray() << true << 0;
        QTest::newRow("garbage, untouched for an hour") << QByteArray("garbage\n") << true << 0;
        QTest::newRow("its process ended, one remover's lock left") << ended << false << 1;
        QTest::newRow("its process ended, two removers' locks left") << ended << false << 2;
        QTest::newRow("its process ended, six removers' locks left") << ended << false << 6;
    }

    void staleLockIsRemoved()
    {
        QFETCH(QByteArray, lines);
        QFETCH(bool, aged);
        QFETCH(int, removers);
        const QString folder = freshFolder("stale");
        const QString path = folder + QStringLiteral("/s.ini");
        QVERIFY(writeFile(path, "[G]\nk=v\n"));
        QString name = path + QStringLiteral(".lock");
        for (int i = 0; i <= removers; ++i, name += QStringLiteral(".rmlock")) {
            QVERIFY(writeFile(name, lines));
            QVERIFY(!aged || makeOld(name));
        }
        for (int round = 0; round < 2; ++round) {
            QElapsedTimer timer;
            timer.start();
            const int code = runInChild([&] {
                QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                               QStringLiteral("Test"));
                for (int i = 0; i < 2; ++i) {
                    s.setValue(QStringLiteral("G/n%1").arg(round * 2 + i), i);
                    s.sync();
                    CHILD_VERIFY(s.status() == QSettings::NoError);
                }
                return 0;
            });
            QCOMPARE(code, 0);
            QVERIFY2(timer.elapsed() < 3000,
                     qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
        }
        QCOMPARE(entriesIn(folder), QStringList{QStringLiteral("s.ini")});
        QCOMPARE(QSettings(path, QSettings::IniFormat).allKeys().size(), 5);
    }

    // Between the judgement of a stale lock file and its removal, another save takes the name:
    // its live lock is there now. That one is neither removed nor moved: the save finds it held
    // at its name, and goes on once its holder has gone.
    void lockTakenOverBeforeTheRemoval()
    {
        const QString folder = freshFolder("takenover");
        const QString path = folder + QStringLiteral("/s.ini");
        const QString lock = path + QStringLiteral(".lock");
        const QByteArray lockName = QFile::encodeName(lock);
        QVERIFY(writeFile(path, "[G]\nk=v\n"));
        QVERIFY(writeFile(lock, lockLinesOf(freePid, programName())));
        const int code = runInChild([&] {
            pid_t holder = 0;
            ino_t held = 0;
            bool heldAtItsName = false;
            const auto end = [&] {
                if (holder > 0 && ::kill(holder, SIGKILL) == 0)
                    ::waitpid(holder, nullptr, 0);
                holder = -1;
            };
            QzatSettingsFile::Seams seams;
            seams.at = [&](QzatSettingsFile::Moment at, const QString &entry) {
                if (entry != lock)
                    return;
                if (at == QzatSettingsFile::Moment::StaleJudged && holder == 0) {
                    ::unlink(lockName.constData());
                    holder = holdInChild([&] { return (new QLockFile(lock))->tryLock(0); });
                    held = statOf(lock).st_ino;
                } else if (at == QzatSettingsFile::Moment::Looked && holder > 0) {
                    heldAtItsName = statOf(lock).st_ino == held;
                    end(); // its lock file is stale now
                }
            };
            QzatSettingsFile::setSeams(seams);
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            s.setValue(QStringLiteral("G/n"), 1);
            s.sync();
            const bool tookOver = holder != 0;
            end();
            CHILD_VERIFY(tookOver);
            CHILD_VERIFY(heldAtItsName);
            CHILD_VERIFY(s.status() == QSettings::NoError);
            return 0;
        });
        QCOMPARE(code, 0);
        QCOMPARE(entriesIn(folder), QStringList{QStringLiteral("s.ini")});
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("G/n").toInt(), 1);
    }

    // Right after a save's walk reached the file's folder, or right before it publishes, the
    // folder's name turns into a link to another folder, by renames or by one exchange: the
    // save goes on in the folder it reached, under its new name, and the other folder stays as
    // it was.
    void folderSwappedAfterTheWalk_data()
    {
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<bool>("atPublication");
        for (const bool exchange : {false, true}) {
            const char *how = exchange ? "exchanged" : "renamed";
            QTest::addRow("%s after the walk", how) << exchange << false;
            QTest::addRow("%s before the publication", how) << exchange << true;
        }
    }

    void folderSwappedAfterTheWalk()
    {
        QFETCH(bool, exchange);
        QFETCH(bool, atPublication);
        const QString top = freshFolder("swap");
        const QByteArray sub = QFile::encodeName(top + QStringLiteral("/sub"));
        const QByteArray moved = QFile::encodeName(top + QStringLiteral("/moved"));
        const QString other = top + QStringLiteral("/other");
        const QString path = QFile::decodeName(sub) + QStringLiteral("/s.ini");
        const QByteArray precious = "[P]\nk=precious\n";
        QVERIFY(QDir().mkpath(QFile::decodeName(sub)) && QDir().mkpath(other));
        QVERIFY(writeFile(path, "[G]\nk=v\n"));
        QVERIFY(writeFile(other + QStringLiteral("/s.ini"), precious));
        const int code = runInChild([&] {
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            int swaps = 0;
            const auto swap = [&] {
                const QByteArray target = QFile::encodeName(other);
                if (swaps++ > 0)
                    return;
                if (exchange) {
                    if (::symlink(target.constData(), moved.constData()) != 0
                        || ::renameat2(AT_FDCWD, sub.constData(), AT_FDCWD, moved.constData(),
                                       RENAME_EXCHANGE)
                                != 0)
                        swaps = -100;
                } else if (::rename(sub.constData(), moved.constData()) != 0
                           || ::symlink(target.constData(), sub.constData()) != 0) {
                    swaps = -100;
                }
            };
            QzatSettingsFile::Seams seams;
            seams.at = [&](QzatSettingsFile::Moment at, const QString &) {
                if (!atPublication && at == QzatSettingsFile::Moment::Reached)
                    swap();
            };
            QzatSettingsFile::setSeams(seams);
            // The save's lock, as it publishes: in the folder reached, none in the other.
            bool lockedThere = false;
            QzatSettings::setSeam([&](QzatSettings::Moment at, const QString &) {
                if (at != QzatSettings::Moment::Publishing)
                    return;
                if (atPublication)
                    swap();
                lockedThere = QFileInfo::exists(QFile::decodeName(moved)
                                                + QStringLiteral("/s.ini.lock"))
                        && !QFileInfo::exists(other + QStringLiteral("/s.ini.lock"));
            });
            s.setValue(QStringLiteral("G/n"), 1);
            s.sync();
            CHILD_VERIFY(swaps == 1);
            CHILD_VERIFY(lockedThere);
            CHILD_VERIFY(s.status() == QSettings::NoError);
            return 0;
        });
        QCOMPARE(code, 0);
        QCOMPARE(entriesIn(other), QStringList{QStringLiteral("s.ini")});
        QCOMPARE(contentOf(other + QStringLiteral("/s.ini")), precious);
        const QString saved = QFile::decodeName(moved) + QStringLiteral("/s.ini");
        QCOMPARE(QSettings(saved, QSettings::IniFormat).allKeys(), QStringList({"G/k", "G/n"}));
        QCOMPARE(entriesIn(QFile::decodeName(moved)), QStringList{QStringLiteral("s.ini")});
    }

    // In a folder that others or a group may write, a subfolder of another user (the owners
    // through the seam), who could swap what is in it, holds a link of theirs to a file
    // outside: a load may read through it, a save is refused there with the reason, and the
    // file outside stays as it was. The saver's own subfolder, and another user's in a folder
    // that only its owner may write, are saved as anywhere.
    void subfolderOfAnotherUser_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("theirs");
        QTest::addColumn<bool>("saved");
        QTest::newRow("2775, another user's subfolder") << 02775 << true << false;
        QTest::newRow("1777, another user's subfolder") << 01777 << true << false;
        QTest::newRow("1777, the saver's own subfolder") << 01777 << false << true;
        QTest::newRow("0755, another user's subfolder") << 0755 << true << true;
    }

    void subfolderOfAnotherUser()
    {
        QFETCH(int, mode);
        QFETCH(bool, theirs);
        QFETCH(bool, saved);
        const QString top = QFileInfo(freshFolder("team")).canonicalFilePath();
        QCOMPARE(::chmod(QFile::encodeName(top).constData(), mode_t(mode)), 0);
        const QString sub = top + QStringLiteral("/theirs");
        const QString path = sub + QStringLiteral("/s.ini");
        const QString outside = freshFolder("outside") + QStringLiteral("/precious.ini");
        const QByteArray precious = "[P]\nk=precious\n";
        QVERIFY(QDir().mkpath(sub));
        QVERIFY(writeFile(outside, precious));
        QVERIFY(turnLink(path, outside));
        const int code = runInChild([&] {
            QzatSettingsFile::Seams seams;
            seams.owner = [&](const QString &entry, uint owner) {
                return theirs && (entry == sub || entry == path) ? 4242u : owner;
            };
            QzatSettingsFile::setSeams(seams);
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            CHILD_VERIFY(s.verdict() == QzatSettings::Sound);
            s.setValue(QStringLiteral("G/n"), 1);
            s.sync();
            CHILD_VERIFY((s.status() == QSettings::NoError) == saved);
            CHILD_VERIFY(saved
                         || s.problem().contains(sub
                                                 + QStringLiteral(", a folder of another "
                                                                  "user (4242)")));
            return 0;
        });
        QCOMPARE(code, 0);
        QCOMPARE(contentOf(outside) != precious, saved);
        QVERIFY(QFileInfo(path).isSymLink());
    }

    // Where the exclusive rename is refused (an older kernel, a file system, or a filter of a
    // container that answers ENOSYS or EPERM), a refused file is set aside all the same, and
    // every save of this process and of the next goes on at once.
    void exclusiveRenameRefused_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("ENOSYS") << ENOSYS;
        QTest::newRow("EPERM") << EPERM;
        QTest::newRow("EINVAL") << EINVAL;
    }

    void exclusiveRenameRefused()
    {
        QFETCH(int, error);
        const QString folder = freshFolder("norename");
        const QString path = folder + QStringLiteral("/s.ini");
        const QByteArray damaged = "[G]\nk=" + hugeList + "\n";
        QVERIFY(writeFile(path, "[G]\nk=v\n"));
        for (int round = 0; round < 2; ++round) {
            QElapsedTimer timer;
            timer.start();
            const int code = runInChild([&] {
                QzatSettingsFile::Seams seams;
                seams.renameRefusal = [&] { return error; };
                QzatSettingsFile::setSeams(seams);
                QzatSettings s(path, QSettings::IniFormat, QzatSettings::PlainValues,
                               QStringLiteral("Test"));
                CHILD_VERIFY(round == 1 || replaceFile(path, damaged));
                for (int i = 0; i < 2; ++i) {
                    s.setValue(QStringLiteral("G/n%1").arg(round * 2 + i), i);
                    s.sync();
                    CHILD_VERIFY(s.status() == QSettings::NoError);
                    CHILD_VERIFY(s.lastSaveSetAside() == (round == 0 && i == 0));
                }
                return 0;
            });
            QCOMPARE(code, 0);
            QVERIFY2(timer.elapsed() < 3000,
                     qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
        }
        const QStringList aside = setAsideIn(folder, QStringLiteral("s.ini"));
        QCOMPARE(aside.size(), 1);
        QCOMPARE(contentOf(folder + QLatin1Char('/') + aside.first()), damaged);
        QCOMPARE(entriesIn(folder), QStringList({QStringLiteral("s.ini"), aside.first()}));
        QCOMPARE(QSettings(path, QSettings::IniFormat).allKeys().size(), 5);
    }

    // A save killed right before it renames its new file over the name leaves that file and its
    // lock file behind. A later save removes both, once nobody holds the new file and it is as
    // old as a stale lock file; what is not its own, is held, is fresh or has another name
    // stays as it is.
    void leftoversOfKilledSaves()
    {
        const QString folder = freshFolder("killed");
        const QString path = folder + QStringLiteral("/s.ini");
        QVERIFY(writeFile(path, "[G]\nk=v\n"));
        const int killed = runInChild([&] {
            QzatSettingsFile::Seams seams;
            seams.at = [](QzatSettingsFile::Moment at, const QString &) {
                if (at == QzatSettingsFile::Moment::Written)
                    ::_exit(7);
            };
            QzatSettingsFile::setSeams(seams);
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            s.setValue(QStringLiteral("G/n"), 1);
            s.sync();
            return 0;
        });
        QCOMPARE(killed, 7);
        const QStringList saving = QDir(folder).entryList({QStringLiteral(".s.ini.saving-*")},
                                                          QDir::Files | QDir::Hidden);
        QCOMPARE(saving.size(), 1);
        const auto at = [&](const QString &name) { return folder + QLatin1Char('/') + name; };
        QVERIFY(makeOld(at(saving.first())));
        // The earlier form of a lock file renamed aside for its removal.
        const QString removing = at(QStringLiteral("s.ini.lock.removing-1f2e"));
        QVERIFY(writeFile(removing, "1\n") && makeOld(removing));
        const QStringList kept{QStringLiteral(".s.ini.saving-00000000000000aa"),
                               QStringLiteral(".s.ini.saving-00000000000000bb"),
                               QStringLiteral(".s.ini.saving-00000000000000cc"),
                               QStringLiteral(".s.ini.saving-mine"), QStringLiteral("s.ini")};
        for (const QString &name : kept.mid(0, 4))
            QVERIFY(writeFile(at(name), "[G]\n"));
        const QString held = at(kept.at(0));
        const QString theirs = at(kept.at(2));
        for (const QString &name : {held, theirs, at(kept.at(3))})
            QVERIFY(makeOld(name));
        const pid_t holder = holdInChild([&] {
            const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
            return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        });
        QVERIFY(holder > 0);
        const int code = runInChild([&] {
            QzatSettingsFile::Seams seams;
            seams.owner = [&](const QString &entry, uint owner) {
                return entry == theirs ? 4242u : owner;
            };
            QzatSettingsFile::setSeams(seams);
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            s.setValue(QStringLiteral("G/n"), 2);
            s.sync();
            CHILD_VERIFY(s.status() == QSettings::NoError);
            return 0;
        });
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        QCOMPARE(code, 0);
        QStringList left = entriesIn(folder);
        std::sort(left.begin(), left.end());
        QCOMPARE(left, kept);
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("G/n").toInt(), 2);
    }

    // A path that is a link to its own name, before the object is made or renamed over the file
    // while the object holds it, names no file: it cannot be read, and saying so takes no wait
    // (its lock file is one, taken once). Nothing is set aside, and nothing is left.
    void linkToItsOwnName_data()
    {
        QTest::addColumn<bool>("beforeTheOpen");
        QTest::newRow("before the open") << true;
        QTest::newRow("renamed over the file after the open") << false;
    }

    void linkToItsOwnName()
    {
        QFETCH(bool, beforeTheOpen);
        const QString folder = freshFolder("itself");
        const QString path = folder + QStringLiteral("/s.ini");
        const QString reason
                = QzatSettingsFile::cannotBeRead(QString::fromLocal8Bit(std::strerror(ELOOP)));
        if (beforeTheOpen)
            QVERIFY(turnLink(path, QStringLiteral("s.ini")));
        else
            QVERIFY(writeFile(path, "[G]\nk=v\n"));
        QElapsedTimer timer;
        timer.start();
        const int code = runInChild([&] {
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            if (beforeTheOpen) {
                CHILD_VERIFY(s.verdict() == QzatSettings::Unreadable);
                CHILD_VERIFY(s.problem() == reason);
            } else {
                CHILD_VERIFY(s.verdict() == QzatSettings::Sound);
                CHILD_VERIFY(turnLink(path, QStringLiteral("s.ini")));
            }
            s.setValue(QStringLiteral("G/n"), 1);
            s.sync();
            CHILD_VERIFY(s.status() == QSettings::AccessError);
            CHILD_VERIFY(beforeTheOpen || s.problem() == QStringLiteral("it ") + reason);
            s.setValue(QStringLiteral("G/n"), 2);
            return 0;
        });
        const qint64 took = timer.elapsed();
        QCOMPARE(code, 0);
        QVERIFY2(took < 3000, qPrintable(QStringLiteral("%1 ms").arg(took)));
        QCOMPARE(QFileInfo(path).symLinkTarget(), path);
        QCOMPARE(entriesIn(folder), QStringList{QStringLiteral("s.ini")});
    }

    // In a folder that a group may write, a member of the group turns the file into a link to
    // a file that only the saving user may write, before the object is made or while it holds
    // the file: the link is not followed, the file outside stays as it was and the reason is
    // told. A plain file in such a folder is saved as anywhere.
    void groupMembersLink_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("when"); // "before", "while open", or "never" for none
        for (const int mode : {02775, 0775}) {
            for (const char *when : {"before", "while open", "never"})
                QTest::addRow("%o, link %s", mode, when) << mode << QString::fromLatin1(when);
        }
    }

    void groupMembersLink()
    {
        QFETCH(int, mode);
        QFETCH(QString, when);
        if (const QString why = unprivilegedChildUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const struct passwd *nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || !nobody)
            QSKIP("a folder of another user's group needs root to make it");
        const QString folder = freshFolder("team");
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, nobody->pw_gid), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
        const QString path = folder + QStringLiteral("/g.ini");
        const QString precious = freshFolder("rootonly") + QStringLiteral("/precious.ini");
        const QByteArray kept = "[P]\nk=precious\n";
        QVERIFY(writeFile(precious, kept));
        QCOMPARE(::chmod(QFile::encodeName(precious).constData(), 0600), 0);
        QVERIFY(writeFile(path, "[G]\nk=v\n"));
        const auto plant = [&] {
            return runInChild([&] { return turnLink(path, precious) ? 0 : 1; }, 20000,
                              ChildRights::Unprivileged);
        };
        if (when == "before")
            QCOMPARE(plant(), 0);
        {
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            QCOMPARE(int(s.verdict()),
                     int(when == "before" ? QzatSettings::Unreadable : QzatSettings::Sound));
            if (when == "while open")
                QCOMPARE(plant(), 0);
            s.setValue(QStringLiteral("G/n"), 1);
            s.sync();
            if (when == "never") {
                QCOMPARE(s.status(), QSettings::NoError);
            } else {
                QCOMPARE(s.status(), QSettings::AccessError);
                QVERIFY2(s.problem().contains(QStringLiteral("a link of another user")),
                         qPrintable(s.problem()));
            }
        }
        QCOMPARE(contentOf(precious), kept);
        if (when == "never")
            QCOMPARE(QSettings(path, QSettings::IniFormat).value("G/n").toInt(), 1);
        else
            QCOMPARE(QFileInfo(path).symLinkTarget(), precious);
    }

    // The lock file is the framework's own, in its form, both ways: while one side holds it the
    // other finds it held, by its native lock and by its lines alone (a copy of them without
    // the native lock, at another name), and once the holder was killed it is stale to both.
    void lockFileAsTheFrameworkHasIt_data()
    {
        QTest::addColumn<bool>("oursHolds");
        QTest::newRow("ours held, the framework looks") << true;
        QTest::newRow("the framework's held, ours looks") << false;
    }

    void lockFileAsTheFrameworkHasIt()
    {
        QFETCH(bool, oursHolds);
        const QString folder = freshFolder("form");
        const QString file = folder + QStringLiteral("/s.ini");
        const QString lock = file + QStringLiteral(".lock");
        const QString copy = folder + QStringLiteral("/copy.ini.lock");
        const pid_t holder = holdInChild([&] {
            if (!oursHolds)
                return (new QLockFile(lock))->tryLock(0);
            QString why;
            return (new QzatSettingsFile::LockFile(placeOf(file)))->take(QDeadlineTimer(0), &why)
                    == QzatSettingsFile::LockFile::Taken;
        });
        QVERIFY(holder > 0);
        QVERIFY(writeFile(copy, contentOf(lock)));
        QVERIFY(contentOf(copy).startsWith(QByteArray::number(qint64(holder)) + '\n'));
        // The other side's look at a lock file, without waiting: "taken" (and released), "held"
        // or what else it says.
        const auto look = [&](const QString &name) {
            if (oursHolds) {
                QLockFile other(name);
                if (other.tryLock(0))
                    return QStringLiteral("taken");
                return other.error() == QLockFile::LockFailedError
                        ? QStringLiteral("held")
                        : QStringLiteral("error %1").arg(int(other.error()));
            }
            QString why;
            QzatSettingsFile::LockFile other(placeOf(name.chopped(5)));
            switch (other.take(QDeadlineTimer(0), &why)) {
            case QzatSettingsFile::LockFile::Taken:
                return QStringLiteral("taken");
            case QzatSettingsFile::LockFile::Held:
                return QStringLiteral("held");
            default:
                return why;
            }
        };
        QCOMPARE(look(lock), QStringLiteral("held"));
        QCOMPARE(look(copy), QStringLiteral("held"));
        // Seen from another pid namespace the holder's pid is free, and its lines say stale:
        // the native lock alone keeps it held there.
        const int elsewhere = runInChild([&] {
            if (::unshare(CLONE_NEWPID) != 0)
                return 77;
            const pid_t inside = startChild([&] {
                CHILD_VERIFY(::kill(holder, 0) != 0);
                return look(lock) == QStringLiteral("held") ? 0 : 1;
            });
            return inside > 0 ? waitForChildren({inside}, 20000) : int(ChildNotMade);
        });
        if (elsewhere != 77)
            QCOMPARE(elsewhere, 0);
        QVERIFY(QFileInfo::exists(lock));
        QVERIFY(QFileInfo::exists(copy));
        ::kill(holder, SIGKILL);
        QCOMPARE(::waitpid(holder, nullptr, 0), holder);
        QCOMPARE(look(lock), QStringLiteral("taken"));
        QCOMPARE(look(copy), QStringLiteral("taken"));
        QCOMPARE(entriesIn(folder), QStringList());
    }

    // Where no child can be made (a pid limit), the helpers that run children say so and
    // signal nobody: a bystander, in a pid namespace of the test's own, lives on.
    void childrenNotMadeAreNotSignalled()
    {
        if (const QString why = unprivilegedChildUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const int code = runInChild([] {
            if (::unshare(CLONE_NEWPID) != 0)
                return 77;
            // The first process of the namespace, under a user the limit holds for.
            const pid_t inside = startChild(
                    [] {
                        const pid_t bystander = startChild([] {
                            for (;;)
                                ::pause();
                            return 0;
                        });
                        CHILD_VERIFY(bystander > 0);
                        const rlimit none{0, 0};
                        CHILD_VERIFY(::setrlimit(RLIMIT_NPROC, &none) == 0);
                        const int together = runTogether([](int) { return 0; }, 2, 2000);
                        const pid_t held = holdInChild([] { return true; });
                        const int alive = ::waitpid(bystander, nullptr, WNOHANG);
                        ::kill(bystander, SIGKILL);
                        ::waitpid(bystander, nullptr, 0);
                        CHILD_VERIFY(together == ChildNotMade);
                        CHILD_VERIFY(held == -1);
                        CHILD_VERIFY(alive == 0);
                        return 0;
                    },
                    ChildRights::Unprivileged);
            return inside > 0 ? waitForChildren({inside}, 20000) : int(ChildNotMade);
        });
        if (code == 77)
            QSKIP("no pid namespace of its own can be made here");
        QCOMPARE(code, 0);
    }

    // What another process holds that is not the file's lock delays no save: a shared lock of
    // a reader on the folder or on the file; a lock file left by a process that was killed is
    // found stale.
    void onlyTheFilesLockHoldsASave_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("the folder, shared") << "folder";
        QTest::newRow("the file, shared") << "file";
        QTest::newRow("the lock file of a killed process") << "stale";
    }

    void onlyTheFilesLockHoldsASave()
    {
        QFETCH(QString, held);
        const QString folder = freshFolder("held");
        const QString path = folder + QStringLiteral("/s.ini");
        QVERIFY(writeFile(path, "[G]\nk=v\n"));
        const pid_t holder = holdInChild([&] {
            if (held == "stale") // held until the child is killed
                return (new QLockFile(path + QStringLiteral(".lock")))->tryLock(0);
            const int fd = ::open(QFile::encodeName(held == "file" ? path : folder).constData(),
                                  O_RDONLY);
            return fd >= 0 && ::flock(fd, LOCK_SH) == 0;
        });
        QVERIFY(holder > 0);
        const auto kill = [&] {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        };
        if (held == "stale") {
            kill();
            QVERIFY(QFileInfo::exists(path + QStringLiteral(".lock")));
        }
        {
            QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            s.setValue(QStringLiteral("G/n"), 1);
            s.sync();
            QCOMPARE(s.status(), QSettings::NoError);
        }
        if (held != "stale")
            kill();
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("G/n").toInt(), 1);
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".lock")));
    }

    // While an object holds a file its private copy holds nothing of it (a station password
    // lives there no longer than its read), and a process killed meanwhile leaves at most its
    // folder, which the next start in the same place removes.
    void nothingOutlivesTheProcess()
    {
        const QString base = freshFolder("runtime");
        QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0700), 0);
        const QString path = freshFolder("station") + QStringLiteral("/station.conf");
        const QByteArray secret = "secret-4711";
        QVERIFY(writeFile(path, "[Quillon]\nAccessPassword=" + secret + "\n"));
        const RuntimeFolder runtime(base);
        const pid_t holder = holdInChild([&] {
            const auto *s = new QzatSettings(path, QSettings::NativeFormat, QzatSettings::TextOnly);
            return s->value(QStringLiteral("Quillon/AccessPassword")).toByteArray() == secret;
        });
        QVERIFY(holder > 0);
        const auto leftIn = [&] {
            QStringList files;
            QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            return files;
        };
        const QStringList held = leftIn();
        QCOMPARE(held.size(), 1);
        QVERIFY(!contentOf(held.first()).contains(secret));
        ::kill(holder, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(holder, &status, 0), holder);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                         .size(),
                 1);
        const int code = runInChild([&] {
            const QzatSettings next(path, QSettings::NativeFormat, QzatSettings::TextOnly);
            return next.verdict() == QzatSettings::Sound ? 0 : 1;
        });
        QCOMPARE(code, 0);
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A folder is held for as long as its object lives, whatever process looks: another start
    // in the same place, also one in a pid namespace of its own (which sees no process of the
    // holder's), leaves it alone, and the holder's next save keeps every value.
    void liveFolderIsLeftAlone_data()
    {
        QTest::addColumn<bool>("otherNamespace");
        QTest::newRow("a start beside it") << false;
        QTest::newRow("a start in another pid namespace") << true;
    }

    void liveFolderIsLeftAlone()
    {
        QFETCH(bool, otherNamespace);
        const QString base = freshFolder("runtime");
        QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0700), 0);
        const QString path = freshFolder("station") + QStringLiteral("/station.conf");
        QVERIFY(writeFile(path, "[O]\nx=1\npassword=secret-4711\n"));
        const RuntimeFolder runtime(base);
        int ready[2];
        int go[2];
        QCOMPARE(::pipe(ready), 0);
        QCOMPARE(::pipe(go), 0);
        const pid_t holder = startChild([&] {
            bool saved = false;
            {
                QzatSettings s(path, QSettings::NativeFormat, QzatSettings::TextOnly,
                               QStringLiteral("Test"));
                (void)!::write(ready[1], "1", 1);
                char next = 0;
                (void)!::read(go[0], &next, 1);
                s.setValue(QStringLiteral("O/host"), 1);
                s.sync();
                saved = s.status() == QSettings::NoError;
            }
            return saved ? 0 : 1;
        });
        QVERIFY(holder > 0);
        char answer = 0;
        QCOMPARE(::read(ready[0], &answer, 1), ssize_t(1));
        const QStringList held = privateFoldersIn(base);
        QCOMPARE(held.size(), 1);
        QCOMPARE(modeOf(base + QLatin1Char('/') + held.first()), 0700);
        const int code = runInChild([&] {
            const auto look = [&] {
                const QzatSettings next(path, QSettings::NativeFormat, QzatSettings::TextOnly);
                CHILD_VERIFY(next.value(QStringLiteral("O/x")).toInt() == 1);
                return 0;
            };
            if (!otherNamespace)
                return look();
            if (::unshare(CLONE_NEWPID) != 0)
                return 77;
            // The first process of the new namespace, which sees no process of the holder's.
            const pid_t inside = startChild([&] {
                CHILD_VERIFY(::getpid() == 1 && ::kill(holder, 0) != 0);
                return look();
            });
            return inside > 0 ? waitForChildren({inside}, 20000) : int(ChildNotMade);
        });
        (void)!::write(go[1], "1", 1);
        const int saved = waitForChildren({holder}, 20000);
        for (int fd : {ready[0], ready[1], go[0], go[1]})
            ::close(fd);
        if (code == 77)
            QSKIP("no pid namespace of its own can be made here");
        QCOMPARE(code, 0);
        QCOMPARE(saved, 0);
        const QSettings back(path, QSettings::NativeFormat);
        QCOMPARE(back.allKeys(), QStringList({"O/host", "O/password", "O/x"}));
        QCOMPARE(privateFoldersIn(base), QStringList());
    }

    // A start removes only what nobody holds and only in the exact form the program makes it:
    // a folder of a name the program never makes, a folder holding anything else, a folder
    // others may enter and a link stay as they are; every folder made is 0700.
    void leftoversOnlyInTheProgramsForm()
    {
        const QString base = freshFolder("runtime");
        QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0700), 0);
        const auto make = [&](const QString &name, int mode, const QStringList &files) {
            const QString folder = base + QLatin1Char('/') + name;
            QDir().mkdir(folder);
            for (const QString &file : files)
                writeFile(folder + QLatin1Char('/') + file, "[O]\nx=1\n");
            ::chmod(QFile::encodeName(folder).constData(), mode_t(mode));
        };
        const QString left = QStringLiteral(".qzatsettings-0123456789abcdef");
        make(left, 0700, {"settings", "settings.new", "settings.lock", "check-12", "settings.Ab3dE9"});
        make(QStringLiteral(".qzatsettings-4242-backup"), 0700, {"settings"});
        make(QStringLiteral(".qzatsettings-1111111111111111"), 0700, {"settings", "notes.txt"});
        make(QStringLiteral(".qzatsettings-2222222222222222"), 0755, {"settings"});
        const QString elsewhere = freshFolder("elsewhere");
        QVERIFY(writeFile(elsewhere + QStringLiteral("/settings"), "kept"));
        QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(),
                           QFile::encodeName(base + QStringLiteral("/.qzatsettings-"
                                                                   "3333333333333333"))
                                   .constData()),
                 0);
        const QStringList before = privateFoldersIn(base);
        const RuntimeFolder runtime(base);
        const int code = runInChild([&] {
            const QzatSettings s(freshFolder("file") + QStringLiteral("/s.ini"),
                                 QSettings::IniFormat, QzatSettings::TextOnly);
            const QStringList now = privateFoldersIn(base);
            CHILD_VERIFY(now.size() == before.size());
            CHILD_VERIFY(!now.contains(left));
            for (const QString &name : now) {
                if (!before.contains(name))
                    CHILD_VERIFY(modeOf(base + QLatin1Char('/') + name) == 0700);
            }
            return 0;
        });
        QCOMPARE(code, 0);
        QStringList kept = before;
        kept.removeOne(left);
        QCOMPARE(privateFoldersIn(base), kept);
        QCOMPARE(contentOf(elsewhere + QStringLiteral("/settings")), QByteArray("kept"));
        QCOMPARE(modeOf(base + QStringLiteral("/.qzatsettings-2222222222222222")), 0755);
    }

    // Another program removes the private folder of a live object. Its next save fails with the
    // reason, and makes the folder again (0700); when nothing had been made there meanwhile the
    // values go back and the next save writes them all. When a save through a QSettings pointer
    // had made the folder anew, the framework holds less than before: nothing of it is ever
    // published, and the values cannot be saved any more.
    void vanishedFolderIsAnError_data()
    {
        QTest::addColumn<bool>("throughPointer");
        QTest::newRow("nothing there") << false;
        QTest::newRow("made anew by a save through a pointer") << true;
    }

    void vanishedFolderIsAnError()
    {
        QFETCH(bool, throughPointer);
        const QString base = freshFolder("runtime");
        QCOMPARE(::chmod(QFile::encodeName(base).constData(), 0700), 0);
        const QString path = freshFolder("station") + QStringLiteral("/station.conf");
        const QByteArray content = "[O]\nx=1\npassword=secret-4711\n";
        QVERIFY(writeFile(path, content));
        const RuntimeFolder runtime(base);
        const int code = runInChild([&] {
            TraceCollector traces;
            QzatSettings s(path, QSettings::NativeFormat, QzatSettings::TextOnly,
                           QStringLiteral("Test"));
            const QStringList folders = privateFoldersIn(base);
            CHILD_VERIFY(folders.size() == 1);
            const QString folder = base + QLatin1Char('/') + folders.first();
            CHILD_VERIFY(QDir(folder).removeRecursively());
            s.setValue(QStringLiteral("O/host"), 1);
            if (throughPointer) {
                static_cast<QSettings &>(s).sync();
                CHILD_VERIFY(QFileInfo(folder).isDir());
            }
            s.sync();
            CHILD_VERIFY(s.status() == QSettings::AccessError);
            CHILD_VERIFY(s.problem().contains(QStringLiteral("vanished")));
            CHILD_VERIFY(traces.countContaining(QStringLiteral("vanished")) == 1);
            CHILD_VERIFY(modeOf(folder) == 0700);
            CHILD_VERIFY(contentOf(path) == content);
            s.sync();
            CHILD_VERIFY(s.status()
                         == (throughPointer ? QSettings::AccessError : QSettings::NoError));
            CHILD_VERIFY(s.fileName() == (throughPointer ? QString() : path));
            return 0;
        });
        QCOMPARE(code, 0);
        const QSettings back(path, QSettings::NativeFormat);
        if (throughPointer)
            QCOMPARE(contentOf(path), content);
        else
            QCOMPARE(back.allKeys(), QStringList({"O/host", "O/password", "O/x"}));
        QCOMPARE(privateFoldersIn(base), QStringList());
    }

    // A link in a folder that others can write is followed only when its owner is the folder's
    // owner or the user who reads or saves (the owners through the seam): a link of another
    // user is neither read nor written through, neither when the object is made nor when it was
    // planted after that; nothing is written and the reason is told. The user's own link works.
    void linkOfAnotherUser_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("linkOfOther");
        QTest::addColumn<bool>("folderOfOther");
        QTest::addColumn<bool>("followed");
        QTest::newRow("others may write, link of another user") << 0777 << true << false << false;
        QTest::newRow("sticky, others may write, link of another user")
                << 01777 << true << false << false;
        QTest::newRow("others may write, link of the folder's owner")
                << 0777 << true << true << true;
        QTest::newRow("others may write, the user's own link") << 0777 << false << false << true;
        QTest::newRow("others may not write, link of another user")
                << 0755 << true << false << true;
    }

    void linkOfAnotherUser()
    {
        QFETCH(int, mode);
        QFETCH(bool, linkOfOther);
        QFETCH(bool, folderOfOther);
        QFETCH(bool, followed);
        const QString folder = QFileInfo(freshFolder("shared")).canonicalFilePath();
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
        const QString path = folder + QStringLiteral("/g.ini");
        const QString target = freshFolder("elsewhere") + QStringLiteral("/precious.ini");
        const QByteArray precious = "[P]\nk=precious\n";
        QVERIFY(writeFile(target, precious));
        const int code = runInChild([&] {
            QzatSettingsFile::Seams seams;
            seams.owner = [&](const QString &entry, uint owner) {
                if ((entry == path && linkOfOther) || (entry == folder && folderOfOther))
                    return 4242u;
                return owner;
            };
            QzatSettingsFile::setSeams(seams);
            // Planted before the object is made.
            CHILD_VERIFY(turnLink(path, target));
            {
                QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                               QStringLiteral("Test"));
                CHILD_VERIFY(s.verdict()
                             == (followed ? QzatSettings::Sound : QzatSettings::Unreadable));
                CHILD_VERIFY(followed || s.problem().contains(QStringLiteral("another user")));
                s.setValue(QStringLiteral("G/n"), 1);
                s.sync();
                CHILD_VERIFY(s.status()
                             == (followed ? QSettings::NoError : QSettings::AccessError));
            }
            CHILD_VERIFY(followed == (contentOf(target) != precious));
            CHILD_VERIFY(writeFile(target, precious));
            // Planted while the object holds the file.
            CHILD_VERIFY(::unlink(QFile::encodeName(path).constData()) == 0);
            CHILD_VERIFY(writeFile(path, "[G]\nk=own\n"));
            {
                QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                               QStringLiteral("Test"));
                CHILD_VERIFY(s.verdict() == QzatSettings::Sound);
                CHILD_VERIFY(turnLink(path, target));
                s.setValue(QStringLiteral("G/n"), 1);
                s.sync();
                CHILD_VERIFY(s.status()
                             == (followed ? QSettings::NoError : QSettings::AccessError));
                CHILD_VERIFY(followed || s.problem().contains(QStringLiteral("another user")));
            }
            CHILD_VERIFY(followed == (contentOf(target) != precious));
            CHILD_VERIFY(QFileInfo(path).isSymLink());
            return 0;
        });
        QCOMPARE(code, 0);
        QCOMPARE(setAsideIn(folder, QStringLiteral("g.ini")), QStringList());
    }

    // A save whose result the next start would refuse by its size is not written: the file
    // stays as it was, the values stay held and the reason is told; nothing is set aside.
    void saveOverTheBoundIsRefused()
    {
        const QString folder = freshFolder("bound");
        const QString path = folder + QStringLiteral("/s.ini");
        const QByteArray content = "[G]\nk=v\n";
        QVERIFY(writeFile(path, content));
        QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly, QStringLiteral("Test"));
        const QString large(int(QzatSettings::MaxFileSize / 5), QLatin1Char('x'));
        for (int i = 0; i < 6; ++i)
            s.setValue(QStringLiteral("G/large%1").arg(i), large);
        s.sync();
        QCOMPARE(s.status(), QSettings::AccessError);
        QVERIFY2(s.problem().contains(QStringLiteral("larger than")), qPrintable(s.problem()));
        QCOMPARE(contentOf(path), content);
        s.remove(QStringLiteral("G/large4"));
        s.remove(QStringLiteral("G/large5"));
        s.sync();
        QCOMPARE(s.status(), QSettings::NoError);
        QCOMPARE(int(QzatSettings::inspect(path, QzatSettings::TextOnly)),
                 int(QzatSettings::Sound));
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("G/large3").toString(), large);
        QCOMPARE(setAsideIn(folder, QStringLiteral("s.ini")), QStringList());
    }
};

QTEST_GUILESS_MAIN(TstQzatSettings)
#include "tst_qzatsettings.moc"
