#include "childprocess.h"
#include "qzatsettings.h"
#include "qzatsettingsfilecheck.h"
#include "specialentry.h"
#include "tracecollector.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

} // namespace

// The INI texts are real files; the sound ones are written by the settings object itself.
class TstSettingsFileCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    QString write(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.ini").arg(++m_files));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return path;
    }

    // A new folder of the test's own for one case.
    QString freshFolder(const char *name)
    {
        const QString folder = m_dir.filePath(QLatin1String(name) + QString::number(++m_files));
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void findsSerializedValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("serialized");
        QTest::addColumn<bool>("plain");
        QTest::newRow("texts") << QByteArray("[General]\nName=Reader 1\nPath=\"/a, b\"\n") << false
                               << true;
        QTest::newRow("raw") << QByteArray("[General]\nx=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
                             << true << true;
        QTest::newRow("escaped at")
                << QByteArray("x=\\x40Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n") << true << true;
        QTest::newRow("octal at") << QByteArray("x=\\100Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
                                  << true << true;
        // The settings object reads every hex digit of an escape and keeps the low 16 bits:
        // 0x10040 is "@".
        QTest::newRow("escaped at, five hex digits")
                << QByteArray("k=\\x10040Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n") << true << false;
        QTest::newRow("quoted") << QByteArray("x=\"@Variant(\\0\\0\\0\\x1\\x1)\"\n") << true
                                << true;
        QTest::newRow("in a list")
                << QByteArray("x=a, @Variant(\\0\\0\\0\\xb7\\x62) \n") << true << false;
        QTest::newRow("doubled at is a text")
                << QByteArray("x=@@Variant(\\0\\0\\0\\xb7\\x62)\n") << false << true;
        QTest::newRow("comment") << QByteArray("; x=@Variant(\\0\\0\\0\\xb7)\n") << false << true;
        QTest::newRow("after a comment")
                << QByteArray("x=1 ;@Variant(\\0\\0\\0\\xb7)\n") << false << true;
        QTest::newRow("quote over a line end")
                << QByteArray("x=\"a\ny\"@Variant(\\0\\0\\0\\xb7)\n") << false << true;
        QTest::newRow("bogus type")
                << QByteArray("=@Variant(\\0\\0\\0\\xb7\\x62\\x1\\0)") << true << false;
        QTest::newRow("text longer than its bytes")
                << QByteArray("x=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x10\\0k)\n") << true << false;
        QTest::newRow("odd text length")
                << QByteArray("x=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x1k)\n") << true << false;
        QTest::newRow("bytes after the value")
                << QByteArray("x=@Variant(\\0\\0\\0\\x1\\x1zz)\n") << true << false;
        QTest::newRow("huge list count")
                << QByteArray("x=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\n") << true << false;
        // The date/time form: a newer stream, with a null flag after each type.
        QTest::newRow("date/time")
                << QByteArray("x=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x15\\x1"
                              "\\x87\\xfc#\\0)\n")
                << true << true;
        QTest::newRow("date/time with an offset")
                << QByteArray("x=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x15\\x1"
                              "\\xbe\\xea\\xa3\\x2\\0\\0\\xe\\x10)\n")
                << true << true;
        QTest::newRow("date/time without its offset")
                << QByteArray("x=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x15\\x1"
                              "\\xbe\\xea\\xa3\\x2)\n")
                << true << false;
        QTest::newRow("date/time form in old layout")
                << QByteArray("x=@DateTime(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n") << true << false;
        QTest::newRow("date/time form holding a huge list")
                << QByteArray("x=a, @DateTime(\\0\\0\\0\\t\\0\\x7f\\xff\\xff\\xff)\n") << true
                << false;
        QTest::newRow("escaped date/time form")
                << QByteArray("x=\\x40\\x44\\x61teTime(\\0\\0\\0\\v\\0\\x7f\\xff\\xff\\xff)\n")
                << true << false;
        QTest::newRow("list nested too deep")
                << QByteArray("x=@Variant(" + QByteArray("\\0\\0\\0\\t\\0\\0\\0\\x1").repeated(40)
                              + "\\0\\0\\0\\x1\\x1)\n")
                << true << false;
        // A byte-order mark at the start makes the settings object read the file as UTF-8, and it
        // decodes each run of plain bytes on its own: a second mark where a run starts is gone.
        QTest::newRow("mark, and a mark before the value") << QByteArray(
                "\xef\xbb\xbf[G]\nNote=\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n")
                                                           << true << false;
        QTest::newRow("mark, and a mark before a later piece")
                << QByteArray("\xef\xbb\xbfx=a,\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n")
                << true << false;
        QTest::newRow("mark, and a mark after a quote") << QByteArray(
                "\xef\xbb\xbfx=\"\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\"\n")
                                                        << true << false;
        QTest::newRow("mark, and a mark after an escape") << QByteArray(
                "\xef\xbb\xbfx=\\x40\xef\xbb\xbfVariant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n")
                                                          << true << false;
        // Each C2 80 pair is one stream byte to a reader of UTF-8: the list's second item
        // begins four bytes early, its type is the first item's length (a list) and its count
        // 2^28. Read as Latin-1, two plain byte arrays.
        QTest::newRow("mark, two-byte characters in the stream") << QByteArray(
                "\xef\xbb\xbf[General]\nCache=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2\\0\\0\\0\\f"
                "\\0\\0\\0\\b\xc2\x80\xc2\x80\xc2\x80\xc2\x80\\0\\0\\0\\f\\0\\0\\0\\t"
                "\\x10\\0\\0\\0\\0\\0\\0\\0\\0)\n") << true << false;
        QTest::newRow("no mark, the same bytes are Latin-1")
                << QByteArray("[General]\nCache=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2\\0\\0\\0\\f"
                              "\\0\\0\\0\\b\xc2\x80\xc2\x80\xc2\x80\xc2\x80\\0\\0\\0\\f\\0\\0\\0\\t"
                              "\\x10\\0\\0\\0\\0\\0\\0\\0\\0)\n")
                << true << true;
        QTest::newRow("no mark at the start: a mark before the value stays")
                << QByteArray("x=\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n") << false
                << true;
        QTest::newRow("mark, a mark inside a run stays")
                << QByteArray("\xef\xbb\xbfx=a\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n")
                << false << true;
        QTest::newRow("a lone backslash at the end keeps the blank before it")
                << QByteArray("x=\\,x= \\") << false << true;
        // Forms taken from the text, without a stream.
        QTest::newRow("byte array, rectangle, size, point")
                << QByteArray("a=@ByteArray(\\xff\\xff\\xff\\xff)\nb=@Rect(1 2 3 4)\nc=@Size(9 "
                              "9)\nd=@Point(1 2)\n")
                << false << true;
    }

    void findsSerializedValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, serialized);
        QFETCH(bool, plain);
        const QString path = write(content);
        QCOMPARE(QzatSettings::inspect(path, QzatSettings::TextOnly) == QzatSettings::Sound,
                 !serialized);
        QCOMPARE(QzatSettings::inspect(path, QzatSettings::PlainValues) == QzatSettings::Sound,
                 plain);
        if (!plain)
            return; // the settings object itself could not take it
        // The settings object reads it as the check does: a value from a stream only where the
        // check found one, and every text one of the texts the check decoded.
        const QStringList pieces = QzatSettingsFileCheck::decodedPieces(content);
        QSettings settings(path, QSettings::IniFormat);
        for (const QString &key : settings.allKeys()) {
            const QVariant value = settings.value(key);
            if (value.type() == QVariant::String || value.type() == QVariant::StringList) {
                for (const QString &text : value.toStringList())
                    QVERIFY2(pieces.contains(text) || pieces.contains(QLatin1Char('@') + text),
                             qPrintable(key));
            } else if (value.type() != QVariant::ByteArray && value.type() != QVariant::Rect
                       && value.type() != QVariant::Size && value.type() != QVariant::Point) {
                QVERIFY2(serialized, qPrintable(key));
            }
        }
    }

    // What the settings object itself writes for the plain types passes, and the check finds
    // exactly its values.
    void acceptsWhatTheSettingsObjectWrites()
    {
        const QString path = m_dir.filePath(QStringLiteral("written.ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            QVariantMap inner{{"n", 7}, {"list", QStringList{"a", "b,c"}}};
            settings.setValue("Cache",
                              QVariantMap{{"Main - GRAPH_PATH", "/tmp/é \"x\";y=1, z\\ "},
                                          {"flag", true},
                                          {"big", qulonglong(1) << 60},
                                          {"real", 2.5},
                                          {"bytes", QByteArray("\0\x01\xff", 3)},
                                          {"inner", inner},
                                          {"none", QVariant()}});
            settings.setValue("Group/Number", 12);
            settings.setValue("Text", "@Variant(not one)");
            const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9, 123));
            settings.setValue("List",
                              QVariantList{1, "a", QByteArray("b"), QVariantList(), when,
                                           QDate(2020, 1, 2), 1.5f});
            settings.setValue("When", when.toOffsetFromUtc(-3600));
            settings.setValue("Group/Inner", QVariantMap{{"list", QVariantList{when, 'c'}}});
        }
        QCOMPARE(int(QzatSettings::inspect(path, QzatSettings::TextOnly)),
                 int(QzatSettings::Damaged));
        QCOMPARE(int(QzatSettings::inspect(path, QzatSettings::PlainValues)),
                 int(QzatSettings::Sound));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The map, four items of the list (the empty list, date/time, date and float), the
        // offset date/time and the inner map.
        QCOMPARE(QzatSettingsFileCheck::serializedValues(f.readAll()).size(), 7);
    }

    void setAsideRenamesTheFile()
    {
        const QString path = write("=@Variant(\\0\\0\\0\\xb7)");
        QVERIFY(QzatSettingsFileCheck::setAside(path, QStringLiteral("Test")));
        QVERIFY(!QFile::exists(path));
        const QStringList aside
                = QDir(m_dir.path()).entryList({QFileInfo(path).fileName() + ".damaged-*"});
        QCOMPARE(aside.size(), 1);
    }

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
                                              ? "[G]\nk=v\n"
                                              : "[G]\nk=@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n"),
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
        const QStringList aside
                = QDir(folder).entryList({QStringLiteral("s.ini.damaged-*")},
                                         QDir::AllEntries | QDir::System | QDir::Hidden);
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
        QTest::newRow("read-only folder") << "folder" << true << "Permission denied";
        QTest::newRow("folder cannot be made")
                << "nofolder" << false << "its folder cannot be made";
        // The limit of a file's size, set as the file is published, stands in for a full file
        // system: the write fails.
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
                            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
                            const rlimit tiny{4, RLIM_INFINITY};
                            ::setrlimit(RLIMIT_FSIZE,
                                        moment == QzatSettings::Moment::Publishing ? &tiny : &none);
                        });
                    }
                    TraceCollector traces;
                    QzatSettings s(path, QSettings::IniFormat, QzatSettings::TextOnly,
                                   QStringLiteral("Test"));
                    for (int i = 0; i < 3; ++i) {
                        s.setValue(QStringLiteral("G/n"), i);
                        s.sync();
                        CHILD_VERIFY(s.status() == QSettings::AccessError);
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
};

QTEST_GUILESS_MAIN(TstSettingsFileCheck)
#include "tst_settingsfilecheck.moc"
