#include "qzatsettingscache.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The per-user settings of every process here live in a temporary folder.
class TstSettingsCache : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    int m_damagedFiles = 0;

    QProcess *probe(const QStringList &args)
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(TOOLS_BIN_DIR "/foundationprobe/foundationprobe"), args);
        return p;
    }
    QByteArray run(const QStringList &args)
    {
        QProcess *p = probe(args);
        if (!p->waitForFinished(30000) || p->exitCode() != 0)
            return "<failed>";
        return p->readAllStandardOutput().trimmed();
    }
    QString fileOf(const QString &name) const
    {
        return m_home.filePath(QStringLiteral("Korvalis/.%1-Cache.ini").arg(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
    }

    void beforeInitReadsDefaultsAndDropsWrites()
    {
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
        QVERIFY(!QFile::exists(fileOf("Second")));
    }

    void corruptFileGivesAnEmptyCache()
    {
        QVERIFY(QDir().mkpath(m_home.filePath("Korvalis")));
        QFile f(fileOf("Broken"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\nCache=not a map\n\x01\x02garbage");
        f.close();
        QCOMPARE(run({"cache-get", "Broken", "Cache"}), QByteArray("<none>"));
    }

    // A serialised value the settings object would decode into something bogus: the file is
    // set aside before it is read, the start goes on with an empty cache and a new file.
    void damagedSerializedValueIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("bogus type, 18 bytes")
                << QByteArray::fromHex("3d4056617269616e7428000000b762010029");
        QTest::newRow("the same, escaped")
                << QByteArray("[General]\nCache=\\x40Variant(\\0\\0\\0\\xb7\\x62\\x1\\0)\n");
        QTest::newRow("map shorter than its count") << QByteArray(
                "[General]\nCache=\"@Variant(\\0\\0\\0\\b\\0\\0\\0\\x2\\0\\0\\0\\x2\\0k"
                "\\0\\0\\0\\n\\0\\0\\0\\x2\\0v)\"\n");
        QTest::newRow("bogus type inside the map")
                << QByteArray("[General]\nCache=@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1\\0\\0\\0\\x2\\0k"
                              "\\0\\0\\0\\xb7\\x62\\x1\\0)\n");
    }

    void damagedSerializedValueIsSetAside()
    {
        QFETCH(QByteArray, content);
        const QString name = QStringLiteral("Damaged%1").arg(++m_damagedFiles);
        QDir folder(m_home.filePath("Korvalis"));
        QVERIFY(folder.mkpath("."));
        QFile f(fileOf(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();

        QCOMPARE(run({"cache-get", name, "Main - GRAPH_PATH"}), QByteArray("<none>"));
        const QStringList aside = folder.entryList(
                {QStringLiteral(".%1-Cache.ini.damaged-*").arg(name)}, QDir::Files | QDir::Hidden);
        QCOMPARE(aside.size(), 1);
        QFile kept(folder.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        QVERIFY(!QFile::exists(fileOf(name)));

        // The next start writes a sound file in its place.
        QCOMPARE(run({"cache-set", name, "Main - GRAPH_PATH", "/tmp/g"}), QByteArray());
        QCOMPARE(run({"cache-get", name, "Main - GRAPH_PATH"}), QByteArray("/tmp/g"));
    }
};

QTEST_GUILESS_MAIN(TstSettingsCache)
#include "tst_settingscache.moc"
