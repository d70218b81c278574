#include "qzatsettingscache.h"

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
};

QTEST_GUILESS_MAIN(TstSettingsCache)
#include "tst_settingscache.moc"
