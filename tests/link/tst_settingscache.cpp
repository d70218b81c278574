/*
 * Tests QzatSettingsCache, a static key/value store kept as one map in a hidden ini file per name,
 * across restarts, damaged content and unusual file system entries. Some tests use real restarts:
 * run() starts the helper program foundationprobe, so one process reads what another saved. Others
 * call init(), setValue() and shutdown() in this process, or in a child with fewer rights. The
 * folder m_home is shared, so tests must keep to their own file names and put back any settings
 * path they change.
 */
#include "childprocess.h"
#include "qzatsettingscache.h"
#include "specialentry.h"
#include "tracecollector.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The per-user settings of every process here live in a temporary folder.
class TstSettingsCache : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Raised before each use to form a fresh file name, such as Damaged3. Rows of one test run on
    // the same object, and a reused name would meet the file of an earlier row.
    int m_files = 0;

    // Starts the helper and returns without waiting. The test object is the parent and frees the
    // process in the end.
    QProcess *probe(const QStringList &args)
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QSettings::setPath() works only within this process. A child finds its user settings
        // through this variable instead.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(TOOLS_BIN_DIR "/foundationprobe/foundationprobe"), args);
        return p;
    }
    // A timeout or a non-zero exit code gives "<failed>", so comparing with an empty array also
    // proves that a silent command succeeded. The output is trimmed, which would damage values
    // with spaces at their ends; those travel as hex.
    QByteArray run(const QStringList &args)
    {
        QProcess *p = probe(args);
        if (!p->waitForFinished(30000) || p->exitCode() != 0)
            return "<failed>";
        return p->readAllStandardOutput().trimmed();
    }
    // The name Sorvane gives Korvalis/.Sorvane-Cache.ini. Because of the leading dot, listings of
    // this folder have to ask for hidden entries.
    QString fileOf(const QString &name) const
    {
        return m_home.filePath(QStringLiteral("Korvalis/.%1-Cache.ini").arg(name));
    }
    QStringList setAsideFiles(const QString &name) const
    {
        return QDir(m_home.filePath("Korvalis"))
                .entryList({QStringLiteral(".%1-Cache.ini.damaged-*").arg(name)},
                           QDir::Files | QDir::Hidden);
    }
    // Set-aside entries of any kind: files, links, FIFOs.
    QStringList setAsideEntries(const QString &name) const
    {
        // QDir::System is what brings in FIFOs and dangling links; a filter for files alone would
        // miss them.
        return QDir(m_home.filePath("Korvalis"))
                .entryList({QStringLiteral(".%1-Cache.ini.damaged-*").arg(name)},
                           QDir::AllEntries | QDir::System | QDir::Hidden);
    }
    static QByteArray contentOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    // Streaming a QVariant writes its type along with its value, so equal hex means equal types
    // too, where comparing variants may convert first.
    static QByteArray toHex(const QVariant &value)
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << value;
        return bytes.toHex();
    }
    static QVariant fromHex(const QByteArray &hex)
    {
        QByteArray bytes = QByteArray::fromHex(hex);
        QDataStream stream(&bytes, QIODevice::ReadOnly);
        QVariant value;
        stream >> value;
        return value;
    }

private slots:
    void initTestCase()
    {
        // When this check fails, Qt Test runs none of the tests, so nothing is written to the real
        // user settings.
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
    }

    void beforeInitReadsDefaultsAndDropsWrites()
    {
        // Slots run in the order of their declaration, so nothing has called init() in this
        // process yet.
        QVERIFY(!QzatSettingsCache::isInitialized());
        QzatSettingsCache::setValue(QStringLiteral("k"), 1);
        QCOMPARE(QzatSettingsCache::value(QStringLiteral("k"), 5).toInt(), 5);
        QVERIFY(!QzatSettingsCache::value(QStringLiteral("k")).isValid());
    }

    void valuesSurviveTheProcess()
    {
        QCOMPARE(run({"cache-set", "Sorvane", "Main - GRAPH_PATH", "/tmp/graphs"}), QByteArray());
        QVERIFY(QFile::exists(fileOf("Sorvane")));
        QSettings file(fileOf("Sorvane"), QSettings::IniFormat);
        // The whole cache lies under this single key as a map. A slash in a cache key therefore
        // does not turn into an ini group.
        QCOMPARE(file.childKeys(), QStringList({"Cache"}));
        QCOMPARE(file.value("Cache").toMap().value("Main - GRAPH_PATH").toString(),
                 QStringLiteral("/tmp/graphs"));
        QCOMPARE(run({"cache-get", "Sorvane", "Main - GRAPH_PATH"}), QByteArray("/tmp/graphs"));
        QCOMPARE(run({"cache-get", "Sorvane", "missing"}), QByteArray("<none>"));
    }

    void emptyCacheIsNotWritten()
    {
        QCOMPARE(run({"cache-init", "Untouched"}), QByteArray());
        QSettings file(fileOf("Untouched"), QSettings::IniFormat);
        // Only the absence of the key is required; whether an empty file appears is left open.
        QVERIFY(!file.contains("Cache"));
    }

    void inProcessInitOpensOnce()
    {
        QzatSettingsCache::init(QStringLiteral("First"));
        QzatSettingsCache::setValue(QStringLiteral("a"), QStringLiteral("1"));
        QzatSettingsCache::init(QStringLiteral("Second")); // keeps the first file
        QzatSettingsCache::setValue(QStringLiteral("b"), QStringLiteral("2"));
        QCOMPARE(QzatSettingsCache::value(QStringLiteral("a")).toString(), QStringLiteral("1"));
        QzatSettingsCache::shutdown();
        QSettings first(fileOf("First"), QSettings::IniFormat);
        const QVariantMap map = first.value("Cache").toMap();
        QCOMPARE(map.value("b").toString(), QStringLiteral("2"));
        // The second init() was ignored as a whole: value b went to the first file and no second
        // one was created.
        QVERIFY(!QFile::exists(fileOf("Second")));

        // Ended, it opens again, at the path then in force; until then writes are lost.
        QzatSettingsCache::setValue(QStringLiteral("lost"), 1);
        QTemporaryDir elsewhere;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, elsewhere.path());
        QzatSettingsCache::init(QStringLiteral("Second"));
        // Ending the cache also empties its memory, so nothing from the first file leaks into the
        // second.
        QVERIFY(!QzatSettingsCache::value(QStringLiteral("a")).isValid());
        QzatSettingsCache::setValue(QStringLiteral("c"), 3);
        QzatSettingsCache::shutdown();
        // The folder elsewhere is deleted when this test returns, so later tests in this process
        // need the shared path back.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
        QSettings second(elsewhere.filePath("Korvalis/.Second-Cache.ini"), QSettings::IniFormat);
        QCOMPARE(second.value("Cache").toMap(), QVariantMap({{"c", 3}}));
        QSettings firstAgain(fileOf("First"), QSettings::IniFormat);
        QVERIFY(!firstAgain.value("Cache").toMap().contains("lost"));
    }

    // What one process stores, the next reads back unchanged: type and value, nested ones
    // included. Nothing is set aside.
    void plainValuesSurviveARestart_data()
    {
        QTest::addColumn<QVariant>("value");
        // The 123 milliseconds would reveal a value cut to whole seconds.
        const QDateTime local(QDate(2024, 5, 6), QTime(7, 8, 9, 123));
        // Quotes, semicolon, equals sign, comma, backslash and the space at the end all have a
        // meaning or get lost in ini text, and é needs a proper encoding.
        QTest::newRow("text") << QVariant(QStringLiteral("/tmp/é \"x\";y=1, z\\ "));
        // The length is given because the first byte is zero and would otherwise end the data. The
        // closing bracket is the character that ends a bracketed value in the ini file.
        QTest::newRow("bytes") << QVariant(QByteArray("\0\x01\xff)", 4));
        // The numbers need their exact types: 4000000000 does not fit a signed 32-bit number, the
        // next needs 64 bits, and 1 << 63 is too large for a signed 64-bit one.
        QTest::newRow("numbers and truth") << QVariant(QVariantList{
                -7, 4000000000u, -(qlonglong(1) << 40), qulonglong(1) << 63, 2.5, true});
        // fromValue() keeps the narrow types; a short given to the plain constructor would be
        // stored as an int.
        QTest::newRow("smaller numbers") << QVariant(
                QVariantList{QVariant::fromValue<short>(-3), QVariant::fromValue<ushort>(65535),
                             QVariant::fromValue<long>(-5), QVariant::fromValue<ulong>(6),
                             QVariant::fromValue<signed char>(-2), QVariant::fromValue<uchar>(200),
                             1.5f, QChar(0x263a)});
        QTest::newRow("mixed list") << QVariant(
                QVariantList{1, QStringLiteral("a"), QByteArray("b"), 2.5, QStringList{"c", "d"}});
        // An empty list must return as an empty list, not as an invalid value or an empty text.
        QTest::newRow("empty list") << QVariant(QVariantList());
        QTest::newRow("text list") << QVariant(QStringList{"a", "", "b,c"});
        QTest::newRow("empty text list") << QVariant(QStringList());
        // Local time and UTC are separate rows because the kind of time is part of what must
        // survive.
        QTest::newRow("local date/time") << QVariant(local);
        QTest::newRow("UTC date/time") << QVariant(local.toUTC());
        QTest::newRow("no date/time") << QVariant(QDateTime());
        QTest::newRow("date and time")
                << QVariant(QVariantList{QDate(2020, 1, 2), QTime(1, 2, 3, 4), QDate(), QTime()});
        QTest::newRow("nested") << QVariant(
                QVariantMap{{"list", QVariantList{local, QVariantList(), QVariantMap{{"n", 1}}}},
                            {"hash", QVariantHash{{"h", QByteArray()}}}});
    }

    void plainValuesSurviveARestart()
    {
        QFETCH(QVariant, value);
        const QString name = QStringLiteral("Plain%1").arg(++m_files);
        QCOMPARE(run({"cache-set-variant", name, "k", toHex(value)}), QByteArray());
        const QByteArray back = run({"cache-get-variant", name, "k"});
        QCOMPARE(fromHex(back), value);
        // The comparison above gives a readable message; this one on the raw bytes also catches a
        // changed type.
        QCOMPARE(back, toHex(value));
        // The check for damaged values must let all these pass.
        QCOMPARE(setAsideFiles(name), QStringList());
    }

    // However the application object and the cache end, the last value reaches the file
    // without touching freed memory (the sanitizer build shows it).
    void finalSaveWhateverOutlivesWhat_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("application object outlives the cache") << "cache-set-static-app";
        QTest::newRow("no application object") << "cache-set-no-app";
    }

    void finalSaveWhateverOutlivesWhat()
    {
        QFETCH(QString, scenario);
        const QString name = QStringLiteral("Teardown%1").arg(++m_files);
        // The scenario is itself the helper's command. A second process then reads the file, since
        // the first could only vouch for its own memory.
        QCOMPARE(run({scenario, name, "Main - GRAPH_PATH", "/tmp/last"}), QByteArray());
        QCOMPARE(run({"cache-get", name, "Main - GRAPH_PATH"}), QByteArray("/tmp/last"));
    }

    void corruptFileGivesAnEmptyCache()
    {
        QVERIFY(QDir().mkpath(m_home.filePath("Korvalis")));
        QFile f(fileOf("Broken"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\nCache=not a map\n\x01\x02garbage");
        f.close();
        // Asks for "Cache" on purpose: cache keys live inside the map, so the ini key of that name
        // must not show through.
        QCOMPARE(run({"cache-get", "Broken", "Cache"}), QByteArray("<none>"));
    }

    // A serialised value the settings object would decode into something bogus: the file is
    // set aside before it is read, the start goes on with an empty cache and a new file.
    void damagedSerializedValueIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("bogus type, 18 bytes")
                << QByteArray::fromHex("3d4056617269616e7428000000b762010029");
        // Here the @ is written as an ini escape, so a search for the plain text @Variant( would
        // not find the value.
        QTest::newRow("the same, escaped")
                << QByteArray("[General]\nCache=\\x40Variant(\\0\\0\\0\\xb7\\x62\\x1\\0)\n");
        QTest::newRow("map shorter than its count") << QByteArray(
                "[General]\nCache=\"@Variant(\\0\\0\\0\\b\\0\\0\\0\\x2\\0\\0\\0\\x2\\0k"
                "\\0\\0\\0\\n\\0\\0\\0\\x2\\0v)\"\n");
        QTest::newRow("bogus type inside the map")
                << QByteArray("[General]\nCache=@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1\\0\\0\\0\\x2\\0k"
                              "\\0\\0\\0\\xb7\\x62\\x1\\0)\n");
        // A decoder may reserve memory by the announced count before it reads the items, so such a
        // count has to be caught before decoding.
        QTest::newRow("list announcing 2G values")
                << QByteArray("[General]\nCache=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
        QTest::newRow("huge list inside the map")
                << QByteArray("[General]\nCache=@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1\\0\\0\\0\\x2\\0k"
                              "\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n");
        // QSettings has a second serialised form for dates, and the limits on counts must hold
        // there as well.
        QTest::newRow("date/time form announcing 2G values")
                << QByteArray("[General]\nCache=@DateTime(\\0\\0\\0\\t\\0\\x7f\\xff\\xff\\xff)\n");
        QTest::newRow("date/time form announcing 2G texts") << QByteArray(
                "[General]\nCache=\"@DateTime(\\0\\0\\0\\v\\0\\x7f\\xff\\xff\\xfe)\"\n");
        QTest::newRow("date/time cut short")
                << QByteArray("[General]\nCache=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%)\n");
        // Local and UTC times pass in the restart test; one that names a time zone is set aside.
        QTest::newRow("date/time naming a time zone") << QByteArray(
                "[General]\nCache=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x15\\x1\\xf5"
                "\\xd9#\\x3\\0\\0\\0\\x6\\0U\\0T\\0\\x43)\n");
        // A type outside the plain ones of the restart test is refused, even as an item of a list.
        QTest::newRow("rectangle inside a list")
                << QByteArray("[General]\nCache=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x1\\0\\0\\0\\x13"
                              "\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n");
        // The comma makes the value a list, so the pieces after the first have to be examined too.
        QTest::newRow("map cut short in a list item")
                << QByteArray("[General]\nCache=1, @Variant(\\0\\0\\0\\b\\0\\0\\0\\x1)\n");
        // A byte-order mark at the start: the settings object reads UTF-8 and drops a mark at
        // the start of every piece it decodes.
        QTest::newRow("marks before the file and the value") << QByteArray(
                "\xef\xbb\xbf[General]\nCache=\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n");
        QTest::newRow("marks before the file and a later piece")
                << QByteArray("\xef\xbb\xbf[General]\nCache=1,\xef\xbb\xbf@Variant("
                              "\\0\\0\\0\\t\\x10\\0\\0\\0)\n");
        // Read as UTF-8, each pair c2 80 becomes one character, so eight bytes in the file shrink
        // to four in the decoded stream and everything behind them moves. A check that counted raw
        // bytes would look for types and lengths in the wrong places.
        QTest::newRow("mark, two-byte characters shift the stream") << QByteArray(
                "\xef\xbb\xbf[General]\nCache=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2\\0\\0\\0\\f"
                "\\0\\0\\0\\b\xc2\x80\xc2\x80\xc2\x80\xc2\x80\\0\\0\\0\\f\\0\\0\\0\\t"
                "\\x10\\0\\0\\0\\0\\0\\0\\0\\0)\n");
    }

    void damagedSerializedValueIsSetAside()
    {
        QFETCH(QByteArray, content);
        const QString name = QStringLiteral("Damaged%1").arg(++m_files);
        QDir folder(m_home.filePath("Korvalis"));
        QVERIFY(folder.mkpath("."));
        // Written through QFile because QSettings would encode the content in its own way.
        QFile f(fileOf(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();

        QCOMPARE(run({"cache-get", name, "Main - GRAPH_PATH"}), QByteArray("<none>"));
        const QStringList aside = setAsideFiles(name);
        QCOMPARE(aside.size(), 1);
        QFile kept(folder.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Setting aside keeps the content byte for byte, so the user's data can still be
        // recovered.
        QCOMPARE(kept.readAll(), content);
        // The helper only read a value, and an empty cache is not written, so the old name stays
        // free.
        QVERIFY(!QFile::exists(fileOf(name)));

        // The next start writes a sound file in its place.
        QCOMPARE(run({"cache-set", name, "Main - GRAPH_PATH", "/tmp/g"}), QByteArray());
        QCOMPARE(run({"cache-get", name, "Main - GRAPH_PATH"}), QByteArray("/tmp/g"));
    }

    // The framework's fallback files of the cache (the organisation's file, the system scope's
    // copies) are never read: damaged, or a FIFO, they change nothing and stay as they are.
    void fallbackFilesAreNotRead_data()
    {
        QTest::addColumn<bool>("system");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fifo");
        QTest::newRow("user organisation file") << false << "Korvalis.ini" << false;
        QTest::newRow("user organisation file, a FIFO") << false << "Korvalis.ini" << true;
        // The row cannot know the cache name yet; the test puts it in place of %1.
        QTest::newRow("system application file") << true << "Korvalis/.%1-Cache.ini" << false;
        QTest::newRow("system organisation file") << true << "Korvalis.ini" << false;
        QTest::newRow("system organisation file, a FIFO") << true << "Korvalis.ini" << true;
    }

    void fallbackFilesAreNotRead()
    {
        QFETCH(bool, system);
        QFETCH(QString, file);
        QFETCH(bool, fifo);
        const QString name = QStringLiteral("Fallback%1").arg(++m_files);
        QTemporaryDir systemScope;
        // Moves the system scope into a temporary folder, so the machine's own settings are
        // neither read nor changed.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, systemScope.path());
        const QString path = (system ? QDir(systemScope.path()) : QDir(m_home.path()))
                                     .filePath(QString(file).replace(QLatin1String("%1"), name));
        // Several rows use the same organisation file, and a row that failed before its own
        // clean-up would leave it behind.
        QFile::remove(path);
        const QByteArray damaged = "\xef\xbb\xbf[General]\nCache=\xef\xbb\xbf@Variant(\\0\\0\\0\\t"
                                   "\\x10\\0\\0\\0)\nx=@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n";
        QCOMPARE(makeSpecialEntry(fifo ? "fifo" : "file", path, damaged), QString());

        QzatSettingsCache::init(name);
        QVERIFY(!QzatSettingsCache::value(QStringLiteral("x")).isValid());
        QzatSettingsCache::setValue(QStringLiteral("k"), QStringLiteral("v"));
        QzatSettingsCache::shutdown();
        // The second start has to find k in the cache's own file, which shows that saving works
        // beside the damaged fallback.
        QzatSettingsCache::init(name);
        QCOMPARE(QzatSettingsCache::value(QStringLiteral("k")).toString(), QStringLiteral("v"));
        QzatSettingsCache::shutdown();
        // A FIFO is checked by its kind alone, since opening it to compare content could block.
        if (fifo)
            QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
        else
            QCOMPARE(contentOf(path), damaged);
        QCOMPARE(setAsideEntries(name), QStringList());
        // The user's organisation file lies in the shared folder and would otherwise stay there
        // for the tests that follow.
        QVERIFY(QFile::remove(path));
        // The folder systemScope is about to be deleted, so the scope is pointed at a place that
        // lasts as long as the tests.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.filePath("system"));
    }

    // A cache file that is no regular file is neither read nor written: it is set aside at
    // start, whatever it points to stays, and the start goes on with an empty cache.
    void entryThatIsNoRegularFileIsSetAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a zero device of the test's own") << "zero";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a FIFO") << "fifolink";
        QTest::newRow("dangling link") << "dangling";
    }

    void entryThatIsNoRegularFileIsSetAside()
    {
        QFETCH(QString, kind);
        // Some kinds cannot be made in every environment; the row is then skipped with the reason.
        if (const QString why = specialEntryUnavailable(kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString name = QStringLiteral("Entry%1").arg(++m_files);
        // An empty text means success; otherwise the comparison prints what went wrong.
        QCOMPARE(makeSpecialEntry(kind, fileOf(name)), QString());
        QCOMPARE(run({"cache-get", name, "Main - GRAPH_PATH"}), QByteArray("<none>"));
        QCOMPARE(setAsideEntries(name).size(), 1);
        // exists() follows links and is false for a dangling one, so for that row the count above
        // is what proves the move.
        QVERIFY(!QFileInfo::exists(fileOf(name)));
        const QFileInfo target(fileOf(name) + ".target");
        // Only these two kinds have a special entry behind the link, and it must still be there,
        // still not a regular file. For the plain FIFO and the dangling link there is no target,
        // so both sides are false.
        QCOMPARE(target.exists() && !target.isFile(), kind == "fifolink" || kind == "zero");
        QCOMPARE(run({"cache-set", name, "Main - GRAPH_PATH", "/tmp/g"}), QByteArray());
        // isFile() follows links, so isSymLink() is asked as well: the new file must be a real
        // one.
        QVERIFY(QFileInfo(fileOf(name)).isFile() && !QFileInfo(fileOf(name)).isSymLink());
        QCOMPARE(run({"cache-get", name, "Main - GRAPH_PATH"}), QByteArray("/tmp/g"));
        // Asked again after the save, because writing through the link is what could have replaced
        // the device.
        QCOMPARE(targetIsADevice(fileOf(name)), kind == "zero");
    }

    // Users who link their settings elsewhere keep the link, and the file behind it is the
    // cache's.
    void linkToARegularFileKeepsWorking()
    {
        const QString name = QStringLiteral("Linked%1").arg(++m_files);
        QCOMPARE(makeSpecialEntry("filelink", fileOf(name)), QString());
        QCOMPARE(run({"cache-set", name, "Main - GRAPH_PATH", "/tmp/linked"}), QByteArray());
        QCOMPARE(run({"cache-get", name, "Main - GRAPH_PATH"}), QByteArray("/tmp/linked"));
        // A save that moved a new file over this path would have removed the link.
        QVERIFY(QFileInfo(fileOf(name)).isSymLink());
        QSettings target(fileOf(name) + ".target", QSettings::IniFormat);
        QCOMPARE(target.value("Cache").toMap().value("Main - GRAPH_PATH").toString(),
                 QStringLiteral("/tmp/linked"));
        QCOMPARE(setAsideEntries(name), QStringList());
    }

    // The cache file turns into something else while the program runs: the next save sets the
    // entry aside instead of writing through it (the framework would replace the link's
    // target with a regular file) and writes the whole cache into a new file; it never hangs.
    void saveNeverWritesThroughIt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a zero device of the test's own") << "zero";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a FIFO") << "fifolink";
        QTest::newRow("damaged file") << "file";
    }

    void saveNeverWritesThroughIt()
    {
        QFETCH(QString, kind);
        if (const QString why = specialEntryUnavailable(kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString name = QStringLiteral("Save%1").arg(++m_files);
        QzatSettingsCache::init(name);
        QzatSettingsCache::setValue(QStringLiteral("a"), 1);
        // No shutdown() has run yet, so this shows that setValue() itself saves.
        QVERIFY(QFileInfo(fileOf(name)).isFile());

        // Swaps the entry behind the running cache's back. The cache still holds a in memory and
        // learns of the change at its next save.
        QVERIFY(QFile::remove(fileOf(name)));
        QCOMPARE(makeSpecialEntry(kind, fileOf(name),
                                  "[General]\nCache=@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n"),
                 QString());
        const QByteArray target = QFile::encodeName(fileOf(name) + ".target");
        struct stat before;
        // stat() follows links without opening anything, so it cannot block on a FIFO. The plain
        // FIFO and the damaged file have no target, and before is then not filled in.
        const bool hasTarget = ::stat(target.constData(), &before) == 0;

        QzatSettingsCache::setValue(QStringLiteral("b"), 2);
        QCOMPARE(setAsideEntries(name).size(), 1);
        struct stat after;
        QCOMPARE(::stat(target.constData(), &after) == 0, hasTarget);
        if (hasTarget) {
            // The same inode and mode show that the target is still the very same entry, not a
            // regular file put in its place.
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mode, before.st_mode);
        }
        QzatSettingsCache::shutdown();
        QVERIFY(QFileInfo(fileOf(name)).isFile() && !QFileInfo(fileOf(name)).isSymLink());
        QSettings file(fileOf(name), QSettings::IniFormat);
        // Value a was saved only in the file that was removed, so finding it here proves that the
        // whole map is written from memory, not just the change.
        QCOMPARE(file.value("Cache").toMap(), QVariantMap({{"a", 1}, {"b", 2}}));
    }

    // A cache file far over the size bound is set aside without being read: the start takes
    // no time and no memory for it.
    void oversizedFileIsSetAside()
    {
        const QString name = QStringLiteral("Large%1").arg(++m_files);
        QVERIFY(QDir().mkpath(m_home.filePath("Korvalis")));
        {
            // The inner block closes the file before the helper starts.
            QFile f(fileOf(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\nCache=@Variant(\\0\\0\\0\\b\\0\\0\\0\\0)\n");
            // 3 << 30 is 3221225472, more than a signed 32-bit number holds, hence the qint64.
            QVERIFY(f.resize(qint64(3) << 30)); // sparse: no room taken
        }
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(run({"cache-get", name, "Main - GRAPH_PATH"}), QByteArray("<none>"));
        // The five seconds include starting the helper; on failure the message gives the measured
        // time.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        const QStringList aside = setAsideFiles(name);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(QFileInfo(m_home.filePath("Korvalis/" + aside.first())).size(), qint64(3) << 30);
        QVERIFY(QFile::remove(m_home.filePath("Korvalis/" + aside.first())));
    }

    // A cache file that only cannot be read (it belongs to another user, say) is left where it
    // is: the start goes on without its values, nothing is written over it, and the trace says
    // why once. A cache file that can be read but not written keeps its old values and says
    // once why the changes are not saved. Root reads and writes every file: the cache runs as
    // another user here.
    void fileWithoutPermissionIsLeftAsItIs_data()
    {
        // With mode 0 the old value is out of reach; with 0444 it can still be read but not
        // replaced.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("trace");
        QTest::newRow("cannot be read") << 0 << "cannot be read (Permission denied)";
        QTest::newRow("cannot be written") << 0444 << "could not be saved: the file is read-only";
    }

    void fileWithoutPermissionIsLeftAsItIs()
    {
        QFETCH(int, mode);
        QFETCH(QString, trace);
        if (const QString why = unprivilegedChildUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString name = QStringLiteral("Denied%1").arg(++m_files);
        const QString folder = m_home.filePath("Korvalis");
        // A temporary folder is open to its owner alone, so the modes set below are needed before
        // another user can reach the file.
        QVERIFY(QDir().mkpath(folder));
        // Anyone may pass and write in the folder: setting the file aside would be allowed.
        QCOMPARE(::chmod(QFile::encodeName(m_home.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        {
            // The settings object writes its file when this block ends, which has to happen before
            // the mode is changed.
            QSettings file(fileOf(name), QSettings::IniFormat);
            file.setValue("Cache", QVariantMap{{"Main - GRAPH_PATH", "/tmp/kept"}});
        }
        // Taken while the file can still be read, for the comparison at the end.
        const QByteArray content = contentOf(fileOf(name));
        QCOMPARE(::chmod(QFile::encodeName(fileOf(name)).constData(), mode_t(mode)), 0);
        const int code = runInChild(
                [&] {
                    // Has to exist before init(), which is where an unreadable file is reported.
                    TraceCollector traces;
                    QzatSettingsCache::init(name);
                    const QString kept = QzatSettingsCache::value("Main - GRAPH_PATH").toString();
                    CHILD_VERIFY(kept == (mode == 0 ? QString() : QStringLiteral("/tmp/kept")));
                    // Two changes give two occasions to save, so a message repeated at each
                    // attempt would push the count above one.
                    QzatSettingsCache::setValue("Main - GRAPH_PATH", "/tmp/a");
                    QzatSettingsCache::setValue("Main - GRAPH_PATH", "/tmp/b");
                    QzatSettingsCache::shutdown();
                    // One message names the file and one holds the expected reason, so no second
                    // complaint with another wording slips through.
                    CHILD_VERIFY(traces.countContaining(fileOf(name)) == 1);
                    CHILD_VERIFY(traces.countContaining(trace) == 1);
                    return 0;
                },
                20000, ChildRights::Unprivileged);
        QCOMPARE(code, 0);
        QCOMPARE(setAsideEntries(name), QStringList());
        // Without root rights this process could not read the file either, so the mode is opened
        // again first.
        QCOMPARE(::chmod(QFile::encodeName(fileOf(name)).constData(), 0600), 0);
        QCOMPARE(contentOf(fileOf(name)), content);
    }
};

// The tests need an application object for processes and timers, but no display.
QTEST_GUILESS_MAIN(TstSettingsCache)
#include "tst_settingscache.moc"
