/*
 * Checks where Resource places its sound, firmware and test firmware repositories, how it lists
 * the files in them and how it copies new ones in. Qt Test calls init before each test function
 * and data row, so each starts with an empty temporary folder that stands in for the system-wide
 * settings folder. A test then lays out files on disk, constructs a Resource, calls
 * initRepositories and compares the returned lists, the traces and the disk with what it expects.
 * The redirection has to be in place before the Resource is constructed, as the expected paths all
 * lie under it.
 */
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "resource.h"
#include "specialentry.h"
#include "tracecollector.h"

// The repositories under a temporary system-wide settings folder.
class TestResource : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void createsFolders();
    void listing();
    void addFile();
    void unwritableBase();
    void systemFileIsNeverRead_data();
    void systemFileIsNeverRead();

private:
    // Overwrites an existing file, since WriteOnly truncates. A failed QVERIFY in here marks the
    // test as failed but returns only from this helper, so the calling test runs on.
    static void touch(const QString &path, const QByteArray &content = "x");
    // Deletes the folder with its content when replaced by the next init or destroyed with the
    // test object.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_base;
};

void TestResource::touch(const QString &path, const QByteArray &content)
{
    // QFile creates no folders, so the parents must exist before the file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void TestResource::init()
{
    m_dir.reset(new QTemporaryDir);
    // Static and process-wide: it affects QSettings objects created afterwards, so it is set again
    // for each new folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_dir->path());
    // Only the path is formed here. The folder does not exist yet, which lets unwritableBase put a
    // plain file in its place.
    m_base = m_dir->path() + QStringLiteral("/Parvion");
}

void TestResource::createsFolders()
{
    // Constructed before the Resource, so that traces from its constructor are caught too.
    TraceCollector traces;
    Resource resource;
    QCOMPARE(Resource::repositoryPath(Resource::Sound), m_base + "/SoundRepository");
    // The path traces are expected before initRepositories is called, once each and with this
    // exact padding.
    QCOMPARE(traces.count("SoundRepository:         " + m_base + "/SoundRepository"), 1);
    QCOMPARE(traces.count("TestFirmwareRepository:  " + m_base + "/TestFirmwareRepository"), 1);
    resource.initRepositories();
    for (const char *name : {"SoundRepository", "FirmwareRepository", "TestFirmwareRepository"})
        QVERIFY2(QFileInfo(m_base + "/" + name).isDir(), name);
    QVERIFY(resource.soundFiles().isEmpty());
    QVERIFY(resource.firmwareFiles().isEmpty());
    QVERIFY(resource.testFirmwareFiles().isEmpty());
    QCOMPARE(traces.countContaining("WARNING"), 0);
}

void TestResource::listing()
{
    const QString sounds = m_base + "/SoundRepository";
    touch(sounds + "/beep.wav");
    // Suffixes match by case: Beep.WAV is missing from the expected list, as are a.wav.txt, whose
    // last suffix is txt, and a file merely called wav.
    touch(sounds + "/Beep.WAV");
    touch(sounds + "/zz.wav");
    touch(sounds + "/m/inner.wav");
    touch(sounds + "/m/deeper/deep.wav");
    touch(sounds + "/a.wav.txt");
    touch(sounds + "/B.wav");
    touch(sounds + "/notes.txt");
    touch(sounds + "/wav");
    touch(m_base + "/FirmwareRepository/v1.pvn");
    touch(m_base + "/FirmwareRepository/v1.PVN");
    touch(m_base + "/FirmwareRepository/v1.wav");
    touch(m_base + "/TestFirmwareRepository/old/t.pvn");

    Resource resource;
    resource.initRepositories();
    QStringList names;
    for (const QFileInfo &file : resource.soundFiles())
        names << QDir(sounds).relativeFilePath(file.absoluteFilePath());
    // Name order (upper case first), sub folders searched where their name sorts.
    QCOMPARE(names,
             QStringList({"B.wav", "beep.wav", "m/deeper/deep.wav", "m/inner.wav", "zz.wav"}));
    QCOMPARE(resource.firmwareFiles().size(), 1);
    QCOMPARE(resource.firmwareFiles().first().fileName(), QStringLiteral("v1.pvn"));
    QCOMPARE(resource.testFirmwareFiles().size(), 1);
    // A folder that does not exist gives an empty list.
    QVERIFY(resource.searchFiles(m_base + "/absent", {"wav"}).isEmpty());
}

void TestResource::addFile()
{
    Resource resource;
    resource.initRepositories();
    const QString source = m_dir->path() + "/incoming/ding.wav";
    // The content differs from the "old" written later, so reading the file back tells which copy
    // won.
    touch(source, "new");
    QFileInfo added;
    QVERIFY(resource.addFile(QFileInfo(source), Resource::Sound, QString(), added));
    QCOMPARE(added.absoluteFilePath(), m_base + "/SoundRepository/ding.wav");
    QCOMPARE(resource.soundFiles().size(), 1);

    // A second copy of the same name is refused and the old file stays.
    touch(m_base + "/SoundRepository/ding.wav", "old");
    QFileInfo again;
    QVERIFY(!resource.addFile(QFileInfo(source), Resource::Sound, QString(), again));
    QFile kept(m_base + "/SoundRepository/ding.wav");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old"));
    // Closed because a QFile that is already open cannot be opened again, and the next check must
    // read from the start of the replaced file.
    kept.close();

    // Replacing puts the new content in place.
    QVERIFY(resource.addFile(QFileInfo(source), Resource::Sound, QString(), again, true));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("new"));
    kept.close();

    // A missing source fails and leaves the repository untouched.
    QVERIFY(!resource.addFile(QFileInfo(m_dir->path() + "/none.wav"), Resource::Sound, QString(),
                              again, true));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("new"));

    // Into a sub folder of another repository.
    const QString image = m_dir->path() + "/incoming/fw.pvn";
    touch(image);
    // Nothing in the test creates line2, so addFile has to make the sub folder itself.
    QVERIFY(resource.addFile(QFileInfo(image), Resource::Firmware, "line2", added));
    QCOMPARE(added.absoluteFilePath(), m_base + "/FirmwareRepository/line2/fw.pvn");
    QCOMPARE(resource.firmwareFiles().size(), 1);
    QVERIFY(!resource.addFile(
            QFileInfo(image),
            Resource::ResourceType(3) /* names no repository, within the enum's range */, QString(),
            added));
}

void TestResource::unwritableBase()
{
    // A file where the folder should be: nothing can be created below it.
    touch(m_base);
    TraceCollector traces;
    Resource resource;
    resource.initRepositories();
    // One warning for the whole call, although three repositories cannot be created.
    QCOMPARE(traces.countContaining("WARNING: Cannot create the repository folder"), 1);
    QVERIFY(resource.soundFiles().isEmpty());
}

// Only the name of the organisation's system-wide file is taken: damaged, a FIFO or a link to a
// device, it is not read (nothing hangs or crashes) and stays as it is.
void TestResource::systemFileIsNeverRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("damaged") << "damaged";
    QTest::newRow("marks before the file and a value") << "marked";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a zero device of the test's own") << "zero";
}

void TestResource::systemFileIsNeverRead()
{
    QFETCH(QString, kind);
    // Skips only the current row; the other kinds still run.
    if (const QString why = specialEntryUnavailable(kind); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString file = m_dir->filePath(QStringLiteral("Parvion.ini"));
    const QByteArray content = kind == "marked"
            ? QByteArray("\xef\xbb\xbfx=\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n")
            : QByteArray("[General]\nx=@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n");
    // The damaged and marked rows differ only in content, so both are made as an ordinary file. An
    // empty result means the entry was made.
    QCOMPARE(makeSpecialEntry(kind == "fifo" || kind == "zero" ? kind : "file", file, content),
             QString());

    Resource resource;
    resource.initRepositories();
    QCOMPARE(Resource::repositoryPath(Resource::Sound), m_base + "/SoundRepository");
    QVERIFY(QFileInfo(m_base + "/FirmwareRepository").isDir());
    const QFileInfo after(file);
    if (kind == "fifo" || kind == "zero") {
        // These kinds are checked by type only, as opening a FIFO to read could block. QFileInfo
        // follows links, so a regular file put in place of either entry would fail here.
        QVERIFY(after.exists() && !after.isFile());
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

// Needs no display: it creates a QCoreApplication, which is enough for files and settings.
QTEST_GUILESS_MAIN(TestResource)
#include "tst_resource.moc"
