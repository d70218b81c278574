/*
 * Checks what the application object does with graph files on disk: sound ones, refused ones, ones
 * changed behind its back and ones it cannot read or write. The tests put a file into a temporary
 * folder, give a Sorvane object a replacement for its dialogs, load or create the graph and often
 * save it, then check such things as the file's bytes, the recorded boxes and the modified state.
 * The settings path is redirected before the first Sorvane object is made, and the settings cache
 * is shut down while the shared folder still exists.
 */
#include "childprocess.h"
#include "qzatsettings.h"
#include "qzatsettingscache.h"
#include "sorvane.h"
#include "sorvanedialogs.h"
#include "specialentry.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

// Loads a graph of every step type with values other than the defaults (a few of them values
// the steps cannot hold) and saves it: the file must come out byte for byte as the reference
// text, and a second load and save must change nothing.
class tst_GraphFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void saveKeepsEveryStepsFile();
    void hostileFileIsRefusedWithItsBox_data();
    void hostileFileIsRefusedWithItsBox();
    void linkToAGraphFileLoads();
    void fileChangedElsewhereBeforeSave_data();
    void fileChangedElsewhereBeforeSave();
    void saveThatFailsKeepsTheChanges();
    void loadWithoutRoomSaysWhy();

private:
    static QByteArray saved(const QString &file);
    // Holds the redirected settings and the copied graph; it is removed with the test object,
    // after cleanupTestCase() has run.
    QTemporaryDir tmp;
};

// Used by saved(), where no box is expected: a critical one goes to the test log, so a refused
// load still leaves its reason there.
class SilentDialogs : public SorvaneDialogs
{
public:
    bool question(QWidget *, const QString &, const QString &) override { return false; }
    void critical(QWidget *, const QString &title, const QString &text) override
    {
        qWarning("%s: %s", qPrintable(title), qPrintable(text));
    }
    void information(QWidget *, const QString &, const QString &) override { }
};

// Gives the file names and the task selection of the test and records every box.
class ScriptedDialogs : public SorvaneDialogs
{
public:
    QString file;
    // Only critical() adds here, as "title: text"; questions and information boxes leave no trace.
    QStringList boxes;
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return file;
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return file;
    }
    bool question(QWidget *, const QString &, const QString &) override { return false; }
    void critical(QWidget *, const QString &title, const QString &text) override
    {
        boxes.append(title + QStringLiteral(": ") + text);
    }
    void information(QWidget *, const QString &, const QString &) override { }
    bool selectTasks(QWidget *, const QStringList &, const QStringList &,
                     QStringList *selection) override
    {
        *selection = QStringList{QStringLiteral("Check Status Register")};
        return true;
    }
    bool editSettings(SorvaneSettings *, Sorvane::Settings *) override { return false; }
};

void tst_GraphFile::initTestCase()
{
    QVERIFY(tmp.isValid());
    // Moves user-scope INI settings into the test's folder. setPath() affects only QSettings
    // objects made after it, so it must come before any Sorvane object.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.filePath("config"));
    QCoreApplication::setApplicationName("Sorvane");
}

// The settings cache makes its final save into the test's folder while the folder still exists;
// left to the application's end, it would make the removed folder anew.
void tst_GraphFile::cleanupTestCase()
{
    QzatSettingsCache::shutdown();
}

// Loads and saves the file with a fresh Sorvane object and returns the bytes then on disk. A
// failed load or open gives an empty array, which cannot match a reference with content.
QByteArray tst_GraphFile::saved(const QString &file)
{
    Sorvane app;
    app.setDialogs(new SilentDialogs);
    if (!app.loadGraph(file))
        return QByteArray();
    app.saveGraphRequest();
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void tst_GraphFile::saveKeepsEveryStepsFile()
{
    const QString source = QFINDTESTDATA("data/everystep.ini");
    const QString reference = QFINDTESTDATA("data/everystep-saved.ini");
    QVERIFY(!source.isEmpty());
    QVERIFY(!reference.isEmpty());
    QFile expectedFile(reference);
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    const QByteArray expected = expectedFile.readAll();

    // The save writes to the file it loaded, so the test works on a copy and leaves the source
    // data alone.
    const QString file = tmp.filePath("line/everystep.ini");
    QVERIFY(QDir().mkpath(tmp.filePath("line")));
    QVERIFY(QFile::copy(source, file));
    QCOMPARE(saved(file), expected);
    // The first pass turns the source into the reference form; this one starts from that form and
    // must reproduce it.
    QCOMPARE(saved(file), expected);
}

// A graph file the settings object would decode into something else, or a path that is no
// regular file, is refused with the box of its operation, read nothing from and left as it
// is; nothing hangs, and /dev/zero stays a device.
void tst_GraphFile::hostileFileIsRefusedWithItsBox_data()
{
    QTest::addColumn<QString>("operation");
    // The kind says what stands at the path: "file" is a regular file with the given content,
    // while "zero" and "fifo" take none.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("box");
    const QString loadRefused = QStringLiteral("Load Graph: The graph file holds a value that the "
                                               "program never writes. Graph could not be loaded.");
    const QString loadNotRegular = QStringLiteral(
            "Load Graph: The graph file is no regular file. Graph could not be loaded.");
    const QString createNotRegular = QStringLiteral(
            "Create Graph: The file is no regular file. Graph could not be created.");
    // A sound graph followed by MaxFileSize newlines, so it is over the bound by the length of its
    // first three lines, and size is the only reason to refuse it.
    const QByteArray large = "[Graph]\nTasks=\"Check Status Register\"\nReportPath=r\n"
            + QByteArray(int(QzatSettings::MaxFileSize), '\n');
    const QString tooLarge = QStringLiteral("is larger than %1 bytes, more than the program reads")
                                     .arg(QzatSettings::MaxFileSize);
    const QString createRefused = QStringLiteral("Create Graph: The file holds a value that the "
                                                 "program never writes. Graph could not be "
                                                 "created.");
    // The file begins with the UTF-8 byte order mark, and the same three bytes stand again before
    // the value. Behind them is @Variant(, the prefix with which QSettings marks a serialised
    // QVariant; a check that only looks at the first characters of the value would miss it.
    const QByteArray markedValue
            = "\xef\xbb\xbf[Graph]\nTasks=\"Check Status Register\"\nReportPath=r\n"
              "Note=\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n";
    // Here the prefix comes after a comma. QSettings splits an unquoted value at commas into a
    // list, so each piece has to be checked, not just the start of the value.
    const QByteArray markedPiece
            = "\xef\xbb\xbf[Graph]\nTasks=\"Check Status Register\"\nReportPath=r\n"
              "Note=a,\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n";
    QTest::newRow("load: marks before the file and a value")
            << "load"
            << "file" << markedValue << loadRefused;
    QTest::newRow("load: marks before the file and a later piece")
            << "load"
            << "file" << markedPiece << loadRefused;
    QTest::newRow("load: link to a zero device of the test's own")
            << "load"
            << "zero" << QByteArray() << loadNotRegular;
    QTest::newRow("load: FIFO") << "load"
                                << "fifo" << QByteArray() << loadNotRegular;
    QTest::newRow("load: over the size bound")
            << "load"
            << "file" << large
            << QStringLiteral("Load Graph: The graph file %1. Graph could not be loaded.")
                       .arg(tooLarge);
    QTest::newRow("create: marks before the file and a value")
            << "create"
            << "file" << markedValue << createRefused;
    QTest::newRow("create: link to a zero device of the test's own")
            << "create"
            << "zero" << QByteArray() << createNotRegular;
    QTest::newRow("create: FIFO") << "create"
                                  << "fifo" << QByteArray() << createNotRegular;
    QTest::newRow("create: over the size bound")
            << "create"
            << "file" << large
            << QStringLiteral("Create Graph: The file %1. Graph could not be created.")
                       .arg(tooLarge);
}

void tst_GraphFile::hostileFileIsRefusedWithItsBox()
{
    QFETCH(QString, operation);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, box);
    if (const QString why = specialEntryUnavailable(kind); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.ini"));
    QCOMPARE(makeSpecialEntry(kind, path, content), QString());

    Sorvane app;
    auto *dialogs = new ScriptedDialogs;
    // The create rows get the path through the dialogs, as createGraphRequest() takes none; the
    // load rows pass it directly.
    dialogs->file = path;
    app.setDialogs(dialogs);
    if (operation == "load")
        QVERIFY(!app.loadGraph(path));
    else
        app.createGraphRequest();
    QCOMPARE(dialogs->boxes, QStringList{box});
    // A refused file must not become the open graph shown in the title.
    QVERIFY(!app.mainWindow()->windowTitle().contains(QStringLiteral("g.ini")));

    const QFileInfo after(path);
    if (kind == "file") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    } else {
        // isFile() follows links, so it is false for the FIFO and for the link to the device.
        // Neither is opened here, because reading them would block or never end.
        QCOMPARE(after.isSymLink(), kind == "zero");
        QVERIFY(!after.isFile());
    }
    QStringList entries{QStringLiteral("g.ini")};
    if (kind == "zero")
        entries << QStringLiteral("g.ini.target");
    // QDir::System is needed to list FIFOs and devices. The exact list also shows that no
    // temporary or set-aside file was left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             entries);
    QCOMPARE(targetIsADevice(path), kind == "zero");
}

// Users who keep their graphs behind links load and save them through the link.
void tst_GraphFile::linkToAGraphFileLoads()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.ini"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The mark at the start of the file is acceptable by itself; only the one before a value
        // is refused above.
        f.write("\xef\xbb\xbf[Graph]\nTasks=\"Check Status Register\"\nReportPath=r\n");
    }
    const QString link = dir.filePath(QStringLiteral("g.ini"));
    QVERIFY(QFile::link(target, link));
    Sorvane app;
    auto *dialogs = new ScriptedDialogs;
    app.setDialogs(dialogs);
    QVERIFY(app.loadGraph(link));
    QCOMPARE(dialogs->boxes, QStringList());
    app.saveGraphRequest();
    // A save that renamed a new file over the given path would have replaced the link with a
    // regular file.
    QVERIFY(QFileInfo(link).isSymLink());
    QSettings saved(target, QSettings::IniFormat);
    QCOMPARE(saved.value("Graph/Tasks").toString(), QStringLiteral("Check Status Register"));
}

// Another station edits the open graph's file before Save: a sound change is merged as the
// settings object merges it (groups of its own stay); a damaged file is set aside with a box and
// the graph is written whole from what the station holds. Nothing aborts, nothing is lost.
void tst_GraphFile::fileChangedElsewhereBeforeSave_data()
{
    QTest::addColumn<QByteArray>("added");
    QTest::addColumn<bool>("setAside");
    QTest::newRow("a group of its own") << QByteArray("[Elsewhere]\nKey=1\n") << false;
    // This line has no group header, so it falls into the last group of the saved file.
    QTest::newRow("a serialised value")
            << QByteArray("Note=\"@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\"\n") << true;
}

void tst_GraphFile::fileChangedElsewhereBeforeSave()
{
    QFETCH(QByteArray, added);
    QFETCH(bool, setAside);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.ini"));
    const QByteArray graph = "[Graph]\nTasks=Check Status Register\nReportPath=r\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(graph);
    }
    // The bytes the program itself writes for this graph, taken from a separate object that is
    // gone before the tested one loads. They are both the base of the outside edit and the
    // expected file after a damaged one was set aside.
    QByteArray whole;
    {
        Sorvane reference;
        reference.setDialogs(new ScriptedDialogs);
        QVERIFY(reference.loadGraph(path));
        reference.saveGraphRequest();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        whole = f.readAll();
    }

    Sorvane app;
    auto *dialogs = new ScriptedDialogs;
    app.setDialogs(dialogs);
    QVERIFY(app.loadGraph(path));
    {
        QFile edited(path + QStringLiteral(".edited"));
        QVERIFY(edited.open(QIODevice::WriteOnly));
        edited.write(whole + added);
    }
    // QFile::rename() does not overwrite, so the old file has to go first. The path then names a
    // new file, while the application still has the graph open.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(path + QStringLiteral(".edited"), path));
    app.saveGraphRequest();

    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("g.ini.damaged-*")});
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    if (setAside) {
        QCOMPARE(dialogs->boxes,
                 QStringList{QStringLiteral(
                         "Save Graph: The graph file had been changed elsewhere into one that the "
                         "program does not read. It was set aside, and the graph was written "
                         "whole as the station holds it.")});
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), whole + added);
        QCOMPARE(saved.readAll(), whole);
    } else {
        QCOMPARE(dialogs->boxes, QStringList());
        QCOMPARE(aside, QStringList());
        QCOMPARE(QSettings(path, QSettings::IniFormat).value("Elsewhere/Key").toInt(), 1);
    }
    QVERIFY(!app.isModified());
}

// The graph's folder is gone and a file stands at its name: Save says that the graph could not
// be written, and the graph stays unsaved, so that nothing the operator set is lost.
void tst_GraphFile::saveThatFailsKeepsTheChanges()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("line"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/g.ini");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Graph]\nTasks=Check Status Register\nReportPath=r\n");
    }
    Sorvane app;
    auto *dialogs = new ScriptedDialogs;
    app.setDialogs(dialogs);
    QVERIFY(app.loadGraph(path));
    QVERIFY(QDir().rename(folder, dir.filePath(QStringLiteral("moved"))));
    {
        // An empty file takes the folder's name. With the name merely free, the save could make
        // the folder again.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    app.saveGraphRequest();
    QCOMPARE(dialogs->boxes,
             QStringList{QStringLiteral(
                     "Save Graph: The graph file could not be written (its folder cannot be "
                     "made). The changes are not saved.")});
    QVERIFY(app.isModified());
}

// No room for the graph's private copy (the limit of a file's size stands in for a full folder):
// the load says so, and the file stays as it was.
void tst_GraphFile::loadWithoutRoomSaysWhy()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.ini"));
    QByteArray content = "[Graph]\nTasks=\"Check Status Register\"\nReportPath=r\n";
    // This note alone is 8192 bytes, twice the limit of 4096 set below, so a full copy cannot fit.
    content += "[CheckStatusReg_0]\nNote=" + QByteArray(8192, 'n') + "\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The size limit and the signal setting hold for the whole process, so they are confined to a
    // child; the parent can write its files as usual.
    const int code = runInChild([&] {
        // Going over the limit raises SIGXFSZ, which ends the process by default. With it ignored,
        // the write fails with EFBIG instead, the error whose text, File too large, appears in the
        // box.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit tiny{4096, RLIM_INFINITY};
        CHILD_VERIFY(::setrlimit(RLIMIT_FSIZE, &tiny) == 0);
        Sorvane app;
        auto *dialogs = new ScriptedDialogs;
        app.setDialogs(dialogs);
        CHILD_VERIFY(!app.loadGraph(path));
        CHILD_VERIFY(dialogs->boxes
                     == QStringList{QStringLiteral(
                             "Load Graph: The graph file cannot be read: there is no room for "
                             "its private copy (File too large). Graph could not be loaded.")});
        CHILD_VERIFY(app.graphSteps().isEmpty());
        return 0;
    });
    QCOMPARE(code, 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
}

QTEST_MAIN(tst_GraphFile)
#include "tst_graphfile.moc"
