#include "qzatsettingscache.h"
#include "sorvane.h"
#include "sorvanedialogs.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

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

private:
    static QByteArray saved(const QString &file);
    QTemporaryDir tmp;
};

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

void tst_GraphFile::initTestCase()
{
    QVERIFY(tmp.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.filePath("config"));
    QCoreApplication::setApplicationName("Sorvane");
}

// The settings cache makes its final save into the test's folder while the folder still exists;
// left to the application's end, it would make the removed folder anew.
void tst_GraphFile::cleanupTestCase()
{
    QzatSettingsCache::shutdown();
}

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

    const QString file = tmp.filePath("line/everystep.ini");
    QVERIFY(QDir().mkpath(tmp.filePath("line")));
    QVERIFY(QFile::copy(source, file));
    QCOMPARE(saved(file), expected);
    QCOMPARE(saved(file), expected);
}

QTEST_MAIN(tst_GraphFile)
#include "tst_graphfile.moc"
