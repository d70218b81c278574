/*
 * Runs QzatHidDevice against a fake peer that supplies both the device path and the backend
 * factory, so that opening, reading, writing and closing can be tried without hardware. A test
 * feeds reports in at the peer, waits for them on the QIODevice side, and takes back from the peer
 * what the device wrote. The peer's counters, such as openBackends and readsStarted, show what
 * became of handles and reads behind the device. The peer has to outlive the devices and backends
 * made from it, so it is declared first. Some tests drive a backend directly, without a device and
 * its reader thread in between.
 */
#include "fakehidpeer.h"
#include "qzathiddevice.h"
#include "qzathiddevicereaderthread.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The bytes count up from first, so a lost, doubled or shifted byte shows in a comparison.
// payload(64, 70) runs from 70 to 133; where char is signed, the values above 127 wrap to negative
// ones, which does not matter for comparing.
QByteArray payload(int size, char first)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(first + i);
    return bytes;
}

} // namespace

class TstHidDevice : public QObject
{
    Q_OBJECT

private slots:
    void reportsInBothDirections()
    {
        FakeHidPeer peer;
        QzatHidDevice device(peer.path(), peer.factory());
        QVERIFY(device.open(QIODevice::ReadWrite));
        QVERIFY(device.isDeviceOpen());
        QVERIFY(device.isSequential());
        // 65 is the 64 bytes of payload plus the report id byte in front of them.
        QCOMPARE(device.inputReportLength(), quint16(65));
        QCOMPARE(device.outputReportLength(), quint16(65));
        QCOMPARE(device.bytesToWrite(), qint64(0));

        bool wrongThread = false;
        connect(&device, &QIODevice::readyRead, this,
                [&] { wrongThread |= QThread::currentThread() != thread(); });
        QVERIFY(peer.sendReport(payload(64, 1)));
        QVERIFY(peer.sendReport(payload(64, 70)));
        // Both reports count with their id bytes, 2 * 65 = 130. The macro keeps the event loop
        // running while the reader thread delivers.
        QTRY_COMPARE_WITH_TIMEOUT(device.bytesAvailable(), qint64(130), 10000);
        QVERIFY(!wrongThread);
        const QByteArray in = device.readAll();
        // Each report arrives with its id byte 0 in front, as the protocol handler unpacks it.
        QCOMPARE(in, QByteArray(1, '\0') + payload(64, 1) + QByteArray(1, '\0') + payload(64, 70));

        // Five bytes from the hex string and 60 zeros make exactly one output report of 65 bytes,
        // beginning with report id 0.
        const QByteArray out = QByteArray::fromHex("0003a1b2c3") + QByteArray(60, '\0');
        QCOMPARE(device.write(out), qint64(65));
        QCOMPARE(peer.receiveReport(), out);
    }

    void openingAnOpenDeviceFailsAndLeavesItOpen()
    {
        FakeHidPeer peer;
        QzatHidDevice device(peer.path(), peer.factory());
        QVERIFY(device.open(QIODevice::ReadWrite));
        QVERIFY(!device.open(QIODevice::ReadWrite));
        QVERIFY(!device.openPath(peer.path(), QIODevice::ReadWrite));
        QVERIFY(device.isDeviceOpen());
        // Still one backend after two refused opens: a refusal must neither replace the running
        // backend nor leave a second one behind.
        QCOMPARE(peer.openBackends.load(), 1);
        const QByteArray out(65, '\x01');
        QCOMPARE(device.write(out), qint64(65));
        QCOMPARE(peer.receiveReport(), out);
    }

    void failedOpensHoldNoHandle()
    {
        FakeHidPeer peer;
        QzatHidDevice wrongPath(QStringLiteral("/dev/no-such-hid"), peer.factory());
        QVERIFY(!wrongPath.open(QIODevice::ReadWrite));
        QVERIFY(!wrongPath.isDeviceOpen());

        // The path is right this time, so the open gets as far as the capabilities and fails
        // there. It then has to give the backend back and leave no reader thread as a child.
        peer.capabilitiesFail = true;
        QzatHidDevice noCaps(peer.path(), peer.factory());
        QVERIFY(!noCaps.open(QIODevice::ReadWrite));
        QVERIFY(!noCaps.isDeviceOpen());
        QVERIFY(noCaps.findChild<Win_QzatHidDeviceReaderThread *>() == nullptr);
        QCOMPARE(peer.openBackends.load(), 0);

        peer.capabilitiesFail = false;
        // The same object opens once the cause is gone, so a failed open leaves no state behind
        // that blocks the next one.
        QVERIFY(noCaps.openPath(peer.path(), QIODevice::ReadWrite));
    }

    void oneWriteIsOneReport()
    {
        FakeHidPeer peer;
        // The output length is cut to 64 before the device opens, so a write of 65 bytes is one
        // byte too long. It is refused as a whole with 0, neither shortened nor split over two
        // reports.
        peer.caps.outputReportLength = 64;
        QzatHidDevice device(peer.path(), peer.factory());
        QVERIFY(device.open(QIODevice::ReadWrite));
        QCOMPARE(device.write(QByteArray(65, '\x02')), qint64(0));
        const QByteArray fits(64, '\x03');
        QCOMPARE(device.write(fits), qint64(64));
        // The refused write sent nothing: the first report the device sees is the second one.
        QCOMPARE(peer.receiveReport(), fits);

        device.close();
        QCOMPARE(device.write(fits), qint64(-1)); // the device class refuses a closed device
    }

    void serialNumber()
    {
        FakeHidPeer peer;
        // A device that cannot be opened has no serial number to give, so the text falls back to
        // "HID". An empty serial number, as at the end of this test, gives the same.
        QCOMPARE(QzatHidDevice(QStringLiteral("/dev/no-such-hid"), peer.factory()).serialNumber(),
                 QStringLiteral("HID"));

        QzatHidDevice device(peer.path(), peer.factory());
        QCOMPARE(device.serialNumber(), QStringLiteral("SN-4711")); // through a temporary handle
        // The count is back at 0 after the query, and it is 1 when the device itself is open:
        // asking for the serial number leaves no extra handle behind.
        QCOMPARE(peer.openBackends.load(), 0);
        QVERIFY(device.open(QIODevice::ReadWrite));
        QCOMPARE(device.serialNumber(), QStringLiteral("SN-4711"));
        QCOMPARE(peer.openBackends.load(), 1);

        // The open device shows the change at once, so the serial number is not kept from the
        // earlier calls.
        peer.serial.clear();
        QCOMPARE(device.serialNumber(), QStringLiteral("HID"));
    }

    void timeouts()
    {
        FakeHidPeer peer;
        QzatHidDevice device(peer.path(), peer.factory());
        int readTimeout = 0;
        int writeTimeout = 0;
        // Without setTimeouts() a closed device reports the defaults, 500 for reading and 3000 for
        // writing.
        device.timeouts(readTimeout, writeTimeout);
        QCOMPARE(readTimeout, 500);
        QCOMPARE(writeTimeout, 3000);

        device.setTimeouts(100, 200);
        QVERIFY(device.open(QIODevice::ReadWrite));
        // Waits for a read to begin before comparing, because the unlimited read timeout comes
        // with the reader thread, which need not have run yet when open() returns.
        QTRY_VERIFY_WITH_TIMEOUT(peer.readsStarted > 0, 10000);
        device.timeouts(readTimeout, writeTimeout);
        QCOMPARE(readTimeout, -1); // the reader thread waits without limit
        QCOMPARE(writeTimeout, 200);

        device.close();
        device.timeouts(readTimeout, writeTimeout);
        // close() drops the values set above, 100 and 200, so they have to be set again before the
        // next open.
        QCOMPARE(readTimeout, 500);
        QCOMPARE(writeTimeout, 3000);
    }

    void closeStopsTheReaderBeforeReleasingTheHandle()
    {
        FakeHidPeer peer;
        QzatHidDevice device(peer.path(), peer.factory());
        QVERIFY(device.open(QIODevice::ReadWrite));
        QTRY_VERIFY_WITH_TIMEOUT(peer.readsStarted > 0, 10000); // a read is waiting
        device.close();
        QVERIFY(!device.isDeviceOpen());
        QVERIFY(device.findChild<Win_QzatHidDeviceReaderThread *>() == nullptr);
        // With a read waiting without limit, close() has to end the read and the thread first and
        // release the backend last. closedDuringRead stays 0 only if that order is kept.
        QCOMPARE(peer.openBackends.load(), 0);
        QCOMPARE(peer.closedDuringRead.load(), 0);

        // Closing right after opening, before the thread has started its first read.
        for (int i = 0; i < 20; ++i) {
            // No wait belongs between these two calls, or the thread would get time to start its
            // read and the case would be lost. Twenty rounds give the timing several chances to
            // differ.
            QVERIFY(device.open(QIODevice::ReadWrite));
            device.close();
        }
        QCOMPARE(peer.openBackends.load(), 0);
        QCOMPARE(peer.closedDuringRead.load(), 0);
    }

    void bytesSurviveCloseAndReopen()
    {
        FakeHidPeer peer;
        QzatHidDevice device(peer.path(), peer.factory());
        QVERIFY(device.open(QIODevice::ReadWrite));
        QVERIFY(peer.sendReport(payload(64, 5)));
        QTRY_COMPARE_WITH_TIMEOUT(device.bytesAvailable(), qint64(65), 10000);
        device.close();
        char byte;
        // QIODevice warns about a read while closed. Announcing the message keeps it out of the
        // log and also makes the test fail if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("device not open"));
        QCOMPARE(device.read(&byte, 1), qint64(-1));
        // The 65 bytes were buffered before close() and are handed out after the next open, here a
        // read-only one, although the peer sends nothing more.
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(device.read(65), QByteArray(1, '\0') + payload(64, 5));
    }

    void vanishedDeviceEndsTheReaderThread()
    {
        FakeHidPeer peer;
        QzatHidDevice device(peer.path(), peer.factory());
        QVERIFY(device.open(QIODevice::ReadWrite));
        QSignalSpy finished(&device, &QIODevice::readChannelFinished);
        // The thread is looked up while the device is open, since close() leaves no such child.
        // The pointer is therefore used only up to the close() below.
        auto *reader = device.findChild<Win_QzatHidDeviceReaderThread *>();
        QVERIFY(reader);
        QTRY_VERIFY_WITH_TIMEOUT(peer.readsStarted > 0, 10000);

        peer.vanish();
        // The thread ends instead of retrying a read that can only fail.
        QTRY_VERIFY_WITH_TIMEOUT(reader->isFinished(), 10000);
        const int reads = peer.readsStarted;
        // One read was waiting when the device vanished, and one more may follow before the thread
        // ends. The number is kept to show further down that no other read begins.
        QVERIFY(reads <= 2);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QVERIFY(!device.errorString().isEmpty());
        // QIODevice still counts the device as open, so the write reaches the device class and
        // gives 0, not the -1 of a closed device.
        QCOMPARE(device.write(QByteArray(65, '\0')), qint64(0));
        QCOMPARE(peer.readsStarted.load(), reads);
        device.close();
        QCOMPARE(peer.openBackends.load(), 0);
    }

    void flushDiscardsQueuedReports()
    {
        FakeHidPeer peer;
        // The backend is used without a device, so no reader thread can take the queued reports
        // before the flush.
        std::unique_ptr<QzatHidBackend> backend = peer.openBackend();
        QVERIFY(backend);
        for (int i = 0; i < 3; ++i)
            QVERIFY(peer.sendReport(payload(64, char(i))));
        QVERIFY(backend->flushQueue());
        char report[65];
        qint64 transferred = -1;
        // A limit of 0 looks once without waiting. TimedOut means that the queue is empty, and
        // transferred, preset to -1, must have been set to 0.
        QCOMPARE(backend->readReport(report, 65, 0, transferred), QzatHidBackend::Result::TimedOut);
        QCOMPARE(transferred, qint64(0));

        QzatHidDevice device(peer.path(), peer.factory());
        QVERIFY(!device.flush());
        QVERIFY(device.open(QIODevice::ReadWrite));
        QVERIFY(device.flush());
    }

    void cancelEndsAWaitingRead()
    {
        FakeHidPeer peer;
        std::unique_ptr<QzatHidBackend> backend = peer.openBackend();
        QVERIFY(backend);
        backend->cancelPendingRead(); // also ends a read that starts after the request
        char report[65];
        qint64 transferred = -1;
        // The limit of -1 waits without end, so this read returns only because the request made
        // before it is remembered.
        QCOMPARE(backend->readReport(report, 65, -1, transferred),
                 QzatHidBackend::Result::Cancelled);
        // The request is used up by the one read it ended: the next read times out as usual and is
        // not cancelled again.
        QCOMPARE(backend->readReport(report, 65, 0, transferred), QzatHidBackend::Result::TimedOut);
    }

    void aFileIsNoHidDevice()
    {
        // The hidraw backend on a real file: it opens, but no report descriptor can be read.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("hidraw0"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(65, '\0'));
        file.close();

        // Without a factory argument the device works with the platform backend.
        QzatHidDevice device(path);
        QVERIFY(!device.open(QIODevice::ReadWrite));
        QVERIFY(!device.isDeviceOpen());
        QCOMPARE(device.serialNumber(), QStringLiteral("HID"));
        QVERIFY(!QzatHidDevice(dir.filePath(QStringLiteral("missing"))).open(QIODevice::ReadWrite));

        // The handle is not shared while it is held.
        std::unique_ptr<QzatHidBackend> first = QzatHidBackend::createPlatformBackend();
        std::unique_ptr<QzatHidBackend> second = QzatHidBackend::createPlatformBackend();
        QVERIFY(first->open(path));
        QVERIFY(!second->open(path));
        first->close();
        // The same open succeeds once the first handle is closed, which shows that the refusal
        // came from the held handle and not from the file.
        QVERIFY(second->open(path));
    }
};

// Builds a QCoreApplication around the tests, so queued signals and timers work without a display.
QTEST_GUILESS_MAIN(TstHidDevice)
#include "tst_hiddevice.moc"
