/*
 * Runs the serialpacer program as a child process and sends bytes through its two line ends in
 * both directions at once, checking content, timing and shutdown. The child prints two paths and
 * then a ready line, and the ports are opened only after that. Each end collects its input in a
 * readyRead handler, so the event loop has to run between the writes and the checks. The ports are
 * closed before the program is told to stop; its last output and the removal of its links are
 * checked once it has ended.
 */
#include "simclientdevice.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const int Timeout = 20000;
// 115200 baud, ten bits a character.
const double usPerByte = 1e6 * 10 / 115200;

// Every byte value, the line-control ones (XON/XOFF, CR, LF, ^C, ^D, DEL) among them, then a
// counting pattern that shows a dropped, doubled or swapped byte.
QByteArray pattern(int size, int seed)
{
    // The step of 7 shares no factor with 256, so 256 bytes in a row hold each value once, and
    // both amounts used below are longer than that. Seed 1 starts 01 08 0f, seed 200 starts c8 cf
    // d6.
    QByteArray bytes;
    for (int i = 0; bytes.size() < size; ++i)
        bytes.append(char((i * 7 + seed) & 0xff));
    return bytes;
}

// One end of the line as the test sees it: what arrived, and when the last expected byte came.
struct End
{
    std::unique_ptr<QSerialPort> port;
    QByteArray received;
    qint64 completedUs = -1;

    // The handler refers to this object and to the clock, so neither may move or go away while the
    // port can still signal. Only the first moment the total reaches the expected size is noted;
    // later bytes are still collected, so a surplus can show in the comparison.
    void watch(const QElapsedTimer &clock, int expected)
    {
        QObject::connect(port.get(), &QIODevice::readyRead, [this, &clock, expected] {
            received += port->readAll();
            if (completedUs < 0 && received.size() >= expected)
                completedUs = clock.nsecsElapsed() / 1000;
        });
    }
};

} // namespace

class tst_SerialPacer : public QObject
{
    Q_OBJECT

private slots:
    void passesBytesBothWaysAtWirePace_data();
    void passesBytesBothWaysAtWirePace();
};

void tst_SerialPacer::passesBytesBothWaysAtWirePace_data()
{
    QTest::addColumn<bool>("links");
    QTest::newRow("device paths") << false;
    QTest::newRow("links") << true;
}

void tst_SerialPacer::passesBytesBothWaysAtWirePace()
{
    QFETCH(bool, links);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stationLink = dir.filePath(QStringLiteral("station"));
    const QString peerLink = dir.filePath(QStringLiteral("peer"));
    QStringList arguments;
    if (links)
        arguments << QStringLiteral("--station-link") << stationLink
                  << QStringLiteral("--peer-link") << peerLink;

    QProcess pacer;
    pacer.start(QStringLiteral(TOOLS_BIN_DIR "/serialpacer"), arguments);
    QVERIFY2(pacer.waitForStarted(Timeout), qPrintable(pacer.errorString()));
    QByteArray out;
    while (!out.contains("ready\n")) {
        QVERIFY2(pacer.state() == QProcess::Running && pacer.waitForReadyRead(Timeout),
                 pacer.readAllStandardError().constData());
        out += pacer.readAllStandardOutput();
    }
    // Three lines and the empty piece after the last newline give four entries.
    const QList<QByteArray> lines = out.split('\n');
    QVERIFY(lines.size() >= 3);
    QVERIFY(lines.at(0).startsWith("station ") && lines.at(1).startsWith("peer "));
    const QString stationPath = QString::fromLocal8Bit(lines.at(0).mid(8));
    const QString peerPath = QString::fromLocal8Bit(lines.at(1).mid(5));
    if (links) {
        QCOMPARE(stationPath, stationLink);
        QCOMPARE(peerPath, peerLink);
        QVERIFY(QFileInfo(stationLink).isSymLink() && QFileInfo(peerLink).isSymLink());
    }

    End station;
    End peer;
    station.port = std::unique_ptr<QSerialPort>(SimClientDevice::openSerialPort(stationPath));
    peer.port = std::unique_ptr<QSerialPort>(SimClientDevice::openSerialPort(peerPath));
    QVERIFY(station.port && peer.port);

    // Both ways at once, unequal amounts, so that a swapped or shared direction shows.
    const QByteArray up = pattern(700, 1);
    const QByteArray down = pattern(300, 200);
    // Started before the first write, so the measured times cover the whole transfer. At about
    // 86.8 us a byte the lower bounds are 60763 us for 700 bytes and 26041 us for 300.
    QElapsedTimer clock;
    clock.start();
    peer.watch(clock, up.size());
    station.watch(clock, down.size());
    // write() only queues the bytes and returns how many it took; they go out while the QTRY macro
    // below runs the event loop.
    QCOMPARE(station.port->write(up), qint64(up.size()));
    QCOMPARE(peer.port->write(down), qint64(down.size()));

    QTRY_VERIFY_WITH_TIMEOUT(peer.completedUs >= 0 && station.completedUs >= 0, Timeout);
    QCOMPARE(peer.received, up);
    QCOMPARE(station.received, down);
    // Not faster than the wire: the last byte cannot arrive before its last bit would have.
    QVERIFY2(peer.completedUs >= qint64(up.size() * usPerByte),
             qPrintable(QString::number(peer.completedUs)));
    QVERIFY2(station.completedUs >= qint64(down.size() * usPerByte),
             qPrintable(QString::number(station.completedUs)));

    station.port->close();
    peer.port->close();
    pacer.terminate();
    QVERIFY(pacer.waitForFinished(Timeout));
    QCOMPARE(pacer.exitCode(), 0);
    QVERIFY2(pacer.readAllStandardOutput().contains("passed 700 bytes to the peer, 300 to the "
                                                    "station"),
             "the byte counts at the end");
    if (links) {
        // exists() follows a link and is false for a dangling one, so isSymLink() is what shows
        // that the link itself is gone.
        QVERIFY(!QFileInfo::exists(stationLink) && !QFileInfo(stationLink).isSymLink());
        QVERIFY(!QFileInfo(peerLink).isSymLink());
    }
}

QTEST_GUILESS_MAIN(tst_SerialPacer)
#include "tst_serialpacer.moc"
