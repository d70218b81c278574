// The BOSSA step with the real bossac flashing the simulated board (tools/samboard).
#include "bossacontroller.h"
#include "programstepfixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

const QString bossac = QStringLiteral("/usr/bin/bossac");
const int PageSize = 256;

// samboardsim as a child process; its flash reaches the dump file when it ends.
class Board
{
public:
    // Only keeps the path; the simulator runs from start() on.
    explicit Board(const QString &dumpPath)
        : m_dumpPath(dumpPath)
    { }
    // Stops the simulator also when a failed check leaves the test early, so no child process is
    // left behind.
    ~Board() { stop(); }

    bool start(const QStringList &options)
    {
        // TOOLS_BIN_DIR is a string literal set by the build and is joined with the program name
        // at compile time.
        m_process.start(QStringLiteral(TOOLS_BIN_DIR "/samboardsim"),
                        options + QStringList{QStringLiteral("--dump"), m_dumpPath});
        if (!m_process.waitForStarted(10000))
            return false;
        const QByteArray prefix("Board ready on ");
        // socat may be slow to come up on a loaded machine: wait for the line, not a time.
        QDeadlineTimer deadline(60000);
        // Three things end the wait: a complete line, the deadline, or a simulator that has ended
        // and will print nothing more.
        while (!m_log.contains('\n') && !deadline.hasExpired()
               && m_process.state() == QProcess::Running) {
            // A time-out here is no failure. The short wait only makes the loop look at its
            // conditions again.
            m_process.waitForReadyRead(200);
            m_log += m_process.readAllStandardOutput();
        }
        // A simulator that ended early or printed something else ends up here, and its output goes
        // into the test log.
        if (!m_log.startsWith(prefix)) {
            qWarning() << "samboardsim:" << m_log << m_process.readAllStandardError();
            return false;
        }
        // Takes what stands between the prefix and the line end. For "Board ready on /dev/pts/5"
        // the prefix has 15 characters and the line end is at 25, so mid(15, 10) gives /dev/pts/5.
        m_port = QString::fromLocal8Bit(
                m_log.mid(prefix.size(), m_log.indexOf('\n') - prefix.size()));
        return true;
    }

    // Ends the board (SIGTERM, so it stops its socat and writes the dump); its whole log.
    QByteArray stop()
    {
        // May be called twice, by the test and then by the destructor. The second call finds the
        // process ended and just returns the log.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            // The dump is written while the simulator shuts down, so flash() is meaningful only
            // after this wait.
            m_process.waitForFinished(10000);
        }
        m_log += m_process.readAllStandardOutput();
        return m_log;
    }

    // An unreadable dump gives an empty array, which the size check in flashesTheBoard then
    // reports.
    QByteArray flash() const
    {
        QFile dump(m_dumpPath);
        return dump.open(QIODevice::ReadOnly) ? dump.readAll() : QByteArray();
    }

    QString port() const { return m_port; }

private:
    QProcess m_process;
    QString m_dumpPath;
    QString m_port;
    QByteArray m_log;
};

// Three pages and a bit of bytes that differ from page to page.
QByteArray image()
{
    QByteArray bytes;
    // Makes 868 bytes. Since 256 * 7 is a multiple of 256, i * 7 alone would repeat in every page;
    // adding the page number makes the four pages begin with 0, 1, 2 and 3.
    for (int i = 0; i < 3 * PageSize + 100; ++i)
        bytes += char((i * 7 + i / PageSize) & 0xFF);
    return bytes;
}

} // namespace

// Runs the step, the real bossac and the simulated board together, and judges both the step's
// messages and the content of the flash. The board must be started before prepare(), since its
// port is known only then, and stopped before its flash is read.
class TstBossaControllerOnBoard : public QObject
{
    Q_OBJECT

private:
    void prepare(ProgramStepFixture &f, const QString &port, bool verify)
    {
        ProgramStepFixture::writeFile(f.graphDir().filePath(QStringLiteral("boot.bin")), image());
        f.graph().setValue(QStringLiteral("BOSSA_0/Path"), bossac);
        f.graph().setValue(QStringLiteral("BOSSA_0/Connection"), port);
        f.graph().setValue(QStringLiteral("BOSSA_0/Bootloader"), QStringLiteral("boot.bin"));
        f.graph().setValue(QStringLiteral("BOSSA_0/Verify"), verify);
        QVERIFY(f.create(QStringLiteral("Flash with Bossa")));
        QVERIFY(f.init());
    }

private slots:
    void initTestCase() { QVERIFY(QFileInfo::exists(bossac)); }

    void flashesTheBoard_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::newRow("without verify") << false;
        QTest::newRow("with verify") << true;
    }

    // The board holds the image, the rest of the flash is erased and it boots from flash.
    void flashesTheBoard()
    {
        QFETCH(bool, verify);
        ProgramStepFixture f;
        // Declared after the fixture and so destroyed first: the simulator has ended before the
        // folder that holds its dump goes away.
        Board board(f.graphDir().filePath(QStringLiteral("flash.bin")));
        QVERIFY(board.start({}));
        prepare(f, board.port(), verify);
        f.start();
        QVERIFY(f.waitFinished(60000));
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, true}}));
        // The first two messages are skipped, as the start line contains the port and folder of
        // this run.
        QCOMPARE(f.rec().messages.mid(2),
                 QStringList({QStringLiteral("BOSSA returned 0\n"),
                              QStringLiteral("\nFlashing with BOSSA ended with SUCCESS")}));
        QVERIFY(f.rec().errors.isEmpty());

        const QByteArray log = board.stop();
        // The 868 bytes fill three pages and 100 bytes of a fourth, so four pages are written.
        QVERIFY2(log.contains(" gpnvm 0x00000002, 4 pages written\n"), log.constData());
        const QByteArray flash = board.flash();
        QCOMPARE(flash.size(), 512 * 1024);
        QCOMPARE(flash.left(image().size()), image());
        // The check starts at byte 1024, after the last written page. Bytes 868 to 1023 share that
        // page with the end of the image and are left out.
        QCOMPARE(flash.mid(4 * PageSize), QByteArray(flash.size() - 4 * PageSize, char(0xFF)));
    }

    void failsOnABadBoard_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("verify");
        // The exit code tells the failures apart: 2 for a failed comparison, 1 when the talk with
        // the board breaks down. Address 0x105 is 261, the sixth byte of the second page, and only
        // a run with verify notices it.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("standardOutput");
        QTest::addColumn<QString>("errorOutput");
        // One byte of the second page comes out wrong.
        QTest::newRow("verify fails")
                << QStringList{QStringLiteral("--corrupt"), QStringLiteral("0x105")} << true << 2
                << QStringLiteral("Verify failed\nPage errors: 1\nByte errors: 1\n") << QString();
        // bossac finds no device and gives up before it writes, so verify plays no part here.
        QTest::newRow("silent") << QStringList{QStringLiteral("--silent")} << false << 1
                                << QStringLiteral("Set binary mode\n")
                                << QStringLiteral("No device found on ");
        // bossac gives up on its own time-outs when the line goes quiet mid-write.
        QTest::newRow("vanishes mid-write")
                << QStringList{QStringLiteral("--vanish-after"), QStringLiteral("2")} << true << 1
                << QStringLiteral("(2/4 pages)") << QStringLiteral("SAM-BA operation failed");
    }

    void failsOnABadBoard()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, verify);
        QFETCH(int, code);
        QFETCH(QString, standardOutput);
        QFETCH(QString, errorOutput);

        ProgramStepFixture f;
        Board board(f.graphDir().filePath(QStringLiteral("flash.bin")));
        QVERIFY(board.start(options));
        prepare(f, board.port(), verify);
        f.start();
        // Leaves room for bossac's own time-outs, which have to expire before it reports the
        // silent or vanished board.
        QVERIFY(f.waitFinished(60000));
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
        const QStringList messages = f.rec().messages;
        // Checked before the list is indexed, because at() asserts on an index that is out of
        // range.
        QCOMPARE(messages.size(), 6);
        QCOMPARE(messages.at(2), QStringLiteral("BOSSA returned %1\n").arg(code));
        QVERIFY(messages.at(3).startsWith(QStringLiteral("BOSSA STANDARD output:\n")));
        QVERIFY2(messages.at(3).contains(standardOutput), qPrintable(messages.at(3)));
        QVERIFY(messages.at(4).startsWith(QStringLiteral("BOSSA ERROR output:\n")));
        QVERIFY2(messages.at(4).contains(errorOutput), qPrintable(messages.at(4)));
        QCOMPARE(messages.at(5), QStringLiteral("\nFlashing with BOSSA ended with ERROR"));
    }
};

QTEST_MAIN(TstBossaControllerOnBoard)
#include "tst_bossacontrolleronboard.moc"
