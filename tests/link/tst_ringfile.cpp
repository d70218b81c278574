/*
 * Runs QzatRingFile, a write-only device that spreads its output over numbered files, against real
 * files in temporary folders. A test builds a ring from folder, base name, suffix, number of files
 * and size limit, opens it, writes, closes it and then compares what lies on disk. Each test uses
 * folders of its own, so none depends on what another left behind.
 */
#include "qzatringfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstRingFile : public QObject
{
    Q_OBJECT

    static QByteArray content(const QTemporaryDir &dir, const QString &name)
    {
        QFile f(dir.filePath(name));
        // The marker keeps a file that cannot be opened distinct from an empty one and shows up in
        // the failure message.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void touch(const QTemporaryDir &dir, const QString &name, const QByteArray &data = "old")
    {
        QFile f(dir.filePath(name));
        // A failing QVERIFY returns from this helper only; the failure is recorded, but the
        // calling test runs on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

private slots:
    void rollsOverAfterTheSizeIsReached()
    {
        QTemporaryDir dir;
        QzatRingFile ring(dir.path(), QStringLiteral("log"), QStringLiteral("txt"), 2, 10);
        ring.setResumeLastFile(false);
        QVERIFY(ring.open(QIODevice::WriteOnly));
        // With a limit of 10 the second write still finds 6 bytes and goes to file 1, making 12.
        // The third finds 12 and moves to file 2, which fills the same way. The fifth wraps to
        // file 1 and truncates it, so the a and b chunks are gone.
        const QByteArray chunks[] = {"aaaaaa", "bbbbbb", "cccccc", "dddddd", "eeeeee"};
        for (const QByteArray &c : chunks)
            QCOMPARE(ring.write(c), qint64(6));
        ring.close();
        // The size is tested before a write, so each file takes one write past the limit.
        QCOMPARE(content(dir, "log1.txt"), QByteArray("eeeeee"));
        QCOMPARE(content(dir, "log2.txt"), QByteArray("ccccccdddddd"));
        QVERIFY(!QFile::exists(dir.filePath("log3.txt")));
    }

    void reopeningWithoutResumeTruncatesFileOne()
    {
        QTemporaryDir dir;
        // The old text is longer than the new one: without truncation the file would read "newle".
        touch(dir, "log1.txt", "stale");
        QzatRingFile ring(dir.path(), QStringLiteral("log"), QStringLiteral("txt"), 4, 100);
        ring.setResumeLastFile(false);
        QVERIFY(ring.open(QIODevice::WriteOnly));
        ring.writeAsciiString(QStringLiteral("new"));
        ring.close();
        QCOMPARE(content(dir, "log1.txt"), QByteArray("new"));
    }

    void resumeAppendsToTheHighestNumber()
    {
        QTemporaryDir dir;
        touch(dir, "trcFile2.txt");
        touch(dir, "trcFile7.txt");
        // A name without a number must not disturb the search for the highest one.
        touch(dir, "trcFileX.txt");
        QzatRingFile ring(dir.path(), QStringLiteral("trcFile"), QStringLiteral("txt"), 4, 100);
        QVERIFY(ring.open(QIODevice::ReadWrite)); // read bits are dropped
        // Resuming is the default. The number found is used as it is, although 7 is above the file
        // count of 4.
        QCOMPARE(ring.currentIndex(), 7);
        ring.write("+new");
        ring.close();
        QCOMPARE(content(dir, "trcFile7.txt"), QByteArray("old+new"));

        QTemporaryDir empty;
        QzatRingFile fresh(empty.path(), QStringLiteral("trcFile"), QStringLiteral("txt"), 4, 100);
        QVERIFY(fresh.open(QIODevice::WriteOnly));
        QCOMPARE(fresh.currentIndex(), 1);
        fresh.close();
        QVERIFY(QFile::exists(empty.filePath("trcFile1.txt")));
    }

    void growingNumbersKeepTheNewestFiles()
    {
        QTemporaryDir dir;
        for (int i = 3; i <= 6; ++i)
            touch(dir, QStringLiteral("log%1.txt").arg(i), "x");
        // Four files are kept and the limit is one byte. File 6 already holds one byte, so the
        // write goes to file 7, and file 3, now the fifth newest, is deleted.
        QzatRingFile ring(dir.path(), QStringLiteral("log"), QStringLiteral("txt"), 4, 1);
        ring.setGrowingNumbers(true);
        QVERIFY(ring.open(QIODevice::WriteOnly)); // resumes file 6, which is full
        ring.write("y");
        ring.close();
        QCOMPARE(ring.currentIndex(), 7);
        QVERIFY(!QFile::exists(dir.filePath("log3.txt")));
        QCOMPARE(content(dir, "log7.txt"), QByteArray("y"));
        QVERIFY(QFile::exists(dir.filePath("log4.txt")));
    }

    void zeroLimitsActAsOne()
    {
        QTemporaryDir dir;
        QzatRingFile ring(dir.path(), QStringLiteral("z"), QStringLiteral("txt"), 0, 0);
        ring.setResumeLastFile(false);
        QVERIFY(ring.open(QIODevice::WriteOnly));
        // The first write finds an empty file and stays in z1. The second finds 2 bytes, at least
        // the limit of 1, and rolls over; with a single file that means z1 again, truncated.
        ring.write("ab");
        ring.write("cd");
        ring.close();
        QCOMPARE(content(dir, "z1.txt"), QByteArray("cd"));
        QVERIFY(!QFile::exists(dir.filePath("z2.txt")));
    }

    void setPath()
    {
        QTemporaryDir a, b;
        QzatRingFile ring(a.path(), QStringLiteral("p"), QStringLiteral("txt"), 2, 100);
        QVERIFY(ring.setPath(a.path()));
        // A refused folder leaves the old path in force.
        QVERIFY(!ring.setPath(a.filePath("missing")));
        QCOMPARE(ring.path(), a.path());

        ring.setResumeLastFile(false);
        QVERIFY(ring.open(QIODevice::WriteOnly));
        ring.write("in a");
        QVERIFY(ring.setPath(b.path())); // reopens in the new folder
        ring.write("in b");
        ring.close();
        QCOMPARE(content(a, "p1.txt"), QByteArray("in a"));
        QCOMPARE(content(b, "p1.txt"), QByteArray("in b"));
    }

    void cannotBeRead()
    {
        QTemporaryDir dir;
        QzatRingFile ring(dir.path(), QStringLiteral("r"), QStringLiteral("txt"), 2, 100);
        QVERIFY(ring.open(QIODevice::WriteOnly));
        char c;
        QCOMPARE(ring.read(&c, 1), qint64(-1));
    }

    void openFailsInAMissingFolder()
    {
        QTemporaryDir dir;
        QzatRingFile ring(dir.filePath("gone"), QStringLiteral("r"), QStringLiteral("txt"), 2, 100);
        QVERIFY(!ring.open(QIODevice::WriteOnly));
        QVERIFY(!ring.isOpen());
        QCOMPARE(ring.write("x"), qint64(-1));
    }

    // Opening an open ring file again (the trace file sink enabled twice) must not leave the
    // device open over a file that could not be opened.
    void failedReopenLeavesTheDeviceClosed()
    {
        QTemporaryDir dir;
        QzatRingFile ring(dir.path(), QStringLiteral("r"), QStringLiteral("txt"), 2, 100);
        ring.setResumeLastFile(false);
        QVERIFY(ring.open(QIODevice::WriteOnly));
        QVERIFY(QFile::remove(dir.filePath("r1.txt")));
        // A folder of that name blocks the open even for root, whom file permissions would not
        // stop.
        QVERIFY(QDir(dir.path()).mkdir("r1.txt")); // file 1 can no longer be opened
        QVERIFY(!ring.open(QIODevice::WriteOnly));
        QVERIFY(!ring.isOpen());
        // The expected warning has to be announced before the write that causes it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("device not open"));
        QCOMPARE(ring.write("x"), qint64(-1));
    }
};

QTEST_GUILESS_MAIN(TstRingFile)
#include "tst_ringfile.moc"
