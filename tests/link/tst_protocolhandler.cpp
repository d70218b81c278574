/*
 * Drives QzatProtocolHandler over a serial port, a TCP socket, a local socket and HID devices held
 * in memory. The handler is itself the worker thread and takes over the device it is given, which
 * is why no test deletes one. send() passes data on towards the device, and what the worker reads
 * ends up in the recording subclass, where the test picks it up. Worker and test run side by side,
 * so results are polled up to a time limit, and signal counters and trace collectors are set up
 * before the event they are to catch.
 */
#include "memoryhiddevice.h"
#include "ptypair.h"
#include "queuedsignalcounter.h"
#include "qzatglobal.h"
#include "qzatprotocolhandler.h"
#include "simclientdevice.h"
#include "simreader.h"
#include "simresponse.h"
#include "tracecollector.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUuid>
#include <QtTest>

#include <atomic>
#include <sys/ioctl.h>

namespace {

// A protocol subclass that only records what the worker hands it.
class RecordingHandler : public QzatProtocolHandler
{
public:
    // With ready set to false the base class stays uninitialised, which lets a test see what
    // happens to bytes that arrive too early. The worker is started last, when the members that
    // computeData() writes already exist.
    RecordingHandler(QIODevice *device, int type, bool ready = true)
        : QzatProtocolHandler(device, type)
    {
        initialized = ready;
        // Asked before startWorker(), so true would mean that the base constructor had already
        // started the thread.
        m_workerRanWhileBuilt = isRunning();
        startWorker();
    }
    // The worker has to stop here, while computeData() and the members it uses still exist. By the
    // time the base destructor runs, this part of the object is gone.
    ~RecordingHandler() override { stopWorker(); }

    bool workerRanWhileBuilt() const { return m_workerRanWhileBuilt; }

    void setReady() { initialized = true; }
    QByteArray received() const
    {
        // The worker appends under the same lock, so the caller gets a copy that is not changed
        // halfway through.
        QMutexLocker locker(&m_lock);
        return m_received;
    }
    int chunks() const
    {
        QMutexLocker locker(&m_lock);
        return m_chunks;
    }
    bool ranInWorker() const { return m_inWorker; }

protected:
    void computeData(const QByteArray &data) override
    {
        QMutexLocker locker(&m_lock);
        m_received += data;
        ++m_chunks;
        // The handler is the QThread object of the worker, so this compares the calling thread
        // with the worker. One call from elsewhere turns the flag false for good; as it starts out
        // true, it says something only after data has arrived.
        m_inWorker = m_inWorker && QThread::currentThread() == this;
    }

private:
    mutable QMutex m_lock;
    QByteArray m_received;
    int m_chunks = 0;
    std::atomic<bool> m_inWorker{true};
    bool m_workerRanWhileBuilt = false;
};

// Polls the system's input queue of a port without running the event loop, which would
// let the port take the bytes into its own buffer.
bool waitForBytesInSystem(QSerialPort *port, int count)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        int n = 0;
        // FIONREAD gives the number of bytes waiting unread in the system. If the call fails, n
        // stays 0 and the loop goes on until the deadline.
        ioctl(int(port->handle()), FIONREAD, &n);
        if (n >= count)
            return true;
        QThread::msleep(2);
    }
    return false;
}

// Builds one report of 65 bytes: the id byte 0, the count, then the data from byte 2, padded with
// zeros. The count is passed apart from the data so that a test can make the two disagree.
// report(10, ten) gives 00 0a, the ten bytes and 53 zeros.
QByteArray report(int count, const QByteArray &data)
{
    QByteArray r(65, '\0');
    r[1] = char(count);
    r.replace(2, data.size(), data);
    // 63 bytes of data just fill the report, 2 + 63 = 65; longer data would make it grow and is
    // cut back here.
    return r.left(65);
}

} // namespace

class TstProtocolHandler : public QObject
{
    Q_OBJECT

private slots:
    void serialPort()
    {
        PtyPair pty;
        QVERIFY(pty.start());
        SimReader peer;
        QVERIFY(peer.openSerial(pty.first()));
        // Only what the test sends is wanted back.
        peer.scriptAlways(0x01, 0x02, SimResponse::silence());
        peer.scriptAlways(0x01, 0x03, SimResponse::silence());
        QSerialPort *port = SimClientDevice::openSerialPort(pty.second());
        QVERIFY(port);
        // Read before the handler exists, because the port then belongs to the handler and its
        // worker.
        const QString portName = port->portName();

        // Bytes that wait in the system before the handler exists belong to nobody.
        peer.sendRaw("stale");
        // The stale bytes must really have reached the system before the handler is built.
        // Otherwise they could come in afterwards and be taken for fresh ones.
        QVERIFY(waitForBytesInSystem(port, 5));

        RecordingHandler handler(port, QzatGlobal::DEVICE_SERIAL);
        QCOMPARE(handler.deviceName(), portName);
        peer.sendRaw("fresh");
        // The comparison is exact, so it also shows that nothing of "stale" came through.
        QTRY_COMPARE_WITH_TIMEOUT(handler.received(), QByteArray("fresh"), 10000);
        QVERIFY(handler.ranInWorker());

        // Two frames queued in quick succession leave in that order.
        QVERIFY(handler.send(QByteArray::fromHex("5a41540101020200044b")));
        QVERIFY(handler.send(QByteArray::fromHex("5a41540101030200044a")));
        QVERIFY(peer.waitForFrames(2, 10000));
        QCOMPARE(peer.receivedFrames().at(0), QByteArray::fromHex("5a41540101020200044b"));
        QCOMPARE(peer.receivedFrames().at(1), QByteArray::fromHex("5a41540101030200044a"));

        // The other end going away is the loss of the device.
        QueuedSignalCounter closed(&handler, &QzatProtocolHandler::deviceClosed);
        pty.stop();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
        QVERIFY(handler.deviceRemoved());
    }

    void tcpSocket()
    {
        SimReader peer;
        const quint16 port = peer.listenTcp();
        QVERIFY(port);
        // Created without a parent, because Qt does not move an object that has one into another
        // thread.
        auto *socket = new QTcpSocket;
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(socket->waitForConnected(10000));
        QVERIFY(peer.waitForClients(1, 10000));

        // Only what the test sends is wanted back.
        peer.scriptAlways(0x01, 0x02, SimResponse::silence());
        // Collects from before the handler is built, so that none of its traces is missed.
        TraceCollector traces;
        RecordingHandler handler(socket, QzatGlobal::DEVICE_TCP);
        QCOMPARE(handler.deviceName(), QStringLiteral("127.0.0.1:%1").arg(port));
        // 1 means that small packets are sent at once and not held back to be joined with later
        // ones, which suits short frames that wait for a reply.
        QCOMPARE(socket->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);

        QVERIFY(handler.send(QByteArray::fromHex("5a41540101020200044b")));
        QVERIFY(peer.waitForFrames(1, 10000));
        peer.sendRaw(QByteArray::fromHex("0102030405"));
        QTRY_COMPARE_WITH_TIMEOUT(handler.received(), QByteArray::fromHex("0102030405"), 10000);

        // The peer closing reports an error and a disconnection; one deviceClosed for both.
        QueuedSignalCounter closed(&handler, &QzatProtocolHandler::deviceClosed);
        peer.dropClient();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
        QVERIFY(traces.waitForContaining(QStringLiteral("ERROR: TCP: Got error: ")));
        // Counted again after the error trace has come, to catch a second deviceClosed for the
        // same loss.
        QCOMPARE(closed.count(), 1);
        QVERIFY(handler.deviceRemoved());
    }

    void localSocket()
    {
        SimReader peer;
        // The random part keeps the name from clashing with another run or with a socket left
        // behind.
        const QString name
                = QStringLiteral("zattest-") + QUuid::createUuid().toString(QUuid::Id128);
        QVERIFY(peer.listenLocal(name));
        auto *socket = new QLocalSocket;
        socket->connectToServer(name);
        QVERIFY(socket->waitForConnected(10000));
        QVERIFY(peer.waitForClients(1, 10000));

        const QString fullName = socket->fullServerName();
        RecordingHandler handler(socket, QzatGlobal::DEVICE_PIPE);
        QCOMPARE(handler.deviceName(), fullName);
        QVERIFY(handler.send("ping"));
        // "ping" is not a frame, so the simulated reader files it under rejected bytes, which is
        // enough to see that it arrived unchanged.
        QVERIFY(peer.waitForRejectedBytes(4, 10000));
        QCOMPARE(peer.rejectedBytes(), QByteArray("ping"));
        peer.sendRaw("pong");
        QTRY_COMPARE_WITH_TIMEOUT(handler.received(), QByteArray("pong"), 10000);

        QueuedSignalCounter closed(&handler, &QzatProtocolHandler::deviceClosed);
        peer.dropClient();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);
        QVERIFY(handler.deviceRemoved());
        QVERIFY(!handler.received().contains("x"));
    }

    void hidWritesReports()
    {
        auto *hid = new MemoryHidDevice(QStringLiteral("/dev/hidtest7"));
        QVERIFY(hid->open(QIODevice::ReadWrite));
        RecordingHandler handler(hid, QzatGlobal::DEVICE_HID);
        QCOMPARE(handler.deviceName(), QStringLiteral("/dev/hidtest7"));

        QByteArray data;
        // At 63 bytes of data per report, 130 bytes need three reports, with 63, 63 and 4. The
        // counting values show whether the cuts fall in the right places.
        for (int i = 0; i < 130; ++i)
            data.append(char(i + 1));
        QVERIFY(handler.send(data));
        QTRY_COMPARE_WITH_TIMEOUT(hid->writtenReports().size(), 3, 10000);
        const QList<QByteArray> reports = hid->writtenReports();
        QCOMPARE(reports.at(0), report(63, data.mid(0, 63)));
        QCOMPARE(reports.at(1), report(63, data.mid(63, 63)));
        QCOMPARE(reports.at(2), report(4, data.mid(126)));
        // Stale input is discarded before the request goes out, never after: a reply that
        // comes back quickly must not be flushed away.
        QCOMPARE(hid->flushesAtWrites(), QList<int>({1, 1, 1}));
        QCOMPARE(hid->flushCount(), 1);
    }

    void hidReadsReports_data()
    {
        QTest::addColumn<QByteArray>("reports");
        QTest::addColumn<QByteArray>("payload");
        const QByteArray ten = QByteArray::fromHex("0102030405060708090a");
        const QByteArray full = QByteArray(63, 'x');
        // Both reports are fed in at once. The count of 0 in the second one hides its ten bytes,
        // so only those of the first come through.
        QTest::newRow("counts 10 and 0") << report(10, ten) + report(0, ten) << ten;
        QTest::newRow("count above 63 takes 63") << report(64, full) << full;
        // 0xff is -1 as a signed byte. Like a count that is too large, it leads to all 63 data
        // bytes being taken.
        QTest::newRow("negative count takes 63") << report(0xff, full) << full;
    }

    void hidReadsReports()
    {
        QFETCH(QByteArray, reports);
        QFETCH(QByteArray, payload);
        auto *hid = new MemoryHidDevice;
        QVERIFY(hid->open(QIODevice::ReadWrite));
        RecordingHandler handler(hid, QzatGlobal::DEVICE_HID);
        hid->feedReports(reports);
        QTRY_COMPARE_WITH_TIMEOUT(handler.received(), payload, 10000);
    }

    void hidRefusesBrokenReportSizes()
    {
        TraceCollector traces;
        auto *hid = new MemoryHidDevice;
        QVERIFY(hid->open(QIODevice::ReadWrite));
        RecordingHandler handler(hid, QzatGlobal::DEVICE_HID);
        // 100 bytes are not a multiple of the 65-byte report. The exact "ok" further down shows
        // that none of them is passed on and none is left in front of the next report.
        hid->feedReports(QByteArray(100, '\x05'));
        QVERIFY(traces.waitForContaining(
                QStringLiteral("ERROR: Received unwknown HID packet size!")));
        hid->feedReports(report(2, "ok"));
        QTRY_COMPARE_WITH_TIMEOUT(handler.received(), QByteArray("ok"), 10000);
    }

    void bytesBeforeInitialisationAreDropped()
    {
        TraceCollector traces;
        auto *hid = new MemoryHidDevice;
        QVERIFY(hid->open(QIODevice::ReadWrite));
        RecordingHandler handler(hid, QzatGlobal::DEVICE_HID, false);
        hid->feedReports(report(3, "abc"));
        QVERIFY(traces.waitForContaining(
                QStringLiteral("WARNING: Read from device but class is not initialized")));
        // Only the warning proves that the first report has been dealt with. Setting the flag any
        // earlier could let "abc" through.
        handler.setReady();
        hid->feedReports(report(3, "def"));
        QTRY_COMPARE_WITH_TIMEOUT(handler.received(), QByteArray("def"), 10000);
    }

    // The worker makes virtual calls (the socket error handlers, computeData): it must not
    // run before the subclass part of the object exists.
    void workerStartsOnceTheObjectIsBuilt()
    {
        auto *hid = new MemoryHidDevice;
        QVERIFY(hid->open(QIODevice::ReadWrite));
        RecordingHandler handler(hid, QzatGlobal::DEVICE_HID);
        QVERIFY(!handler.workerRanWhileBuilt());
        QVERIFY(handler.isRunning());
        // The device now lives in the handler's thread, so its queued signals are handled there
        // and not in the test's thread.
        QCOMPARE(hid->thread(), static_cast<QThread *>(&handler));
    }

    void releaseDeletesTheDevice()
    {
        auto *hid = new MemoryHidDevice;
        QVERIFY(hid->open(QIODevice::ReadWrite));
        // A QPointer becomes null when its object is deleted, so the deletion can be checked
        // without touching the old pointer.
        QPointer<QIODevice> device(hid);
        RecordingHandler handler(hid, QzatGlobal::DEVICE_HID);
        QueuedSignalCounter closed(&handler, &QzatProtocolHandler::deviceClosed);
        handler.releaseDeviceImmediatly();
        // Checked without any waiting: the device has to be deleted by the time the release call
        // returns.
        QVERIFY(device.isNull());
        QVERIFY(handler.deviceRemoved());
        QVERIFY(!handler.send("late"));
        QCoreApplication::processEvents();
        // Releasing the device on purpose does not count as losing it. The events are processed
        // first, so that a signal still in the queue would show up here.
        QCOMPARE(closed.count(), 0);
    }

    // send() from another thread while the worker ends and deletes its send queue.
    void sendRacesTheWorkerEnding()
    {
        auto *hid = new MemoryHidDevice;
        QVERIFY(hid->open(QIODevice::ReadWrite));
        RecordingHandler handler(hid, QzatGlobal::DEVICE_HID);
        // Both variables are used by two threads at once, so they are atomic.
        std::atomic<bool> stop{false};
        std::atomic<int> refused{0};
        QThread *sender = QThread::create([&] {
            while (!stop) {
                if (!handler.send("x"))
                    ++refused;
            }
        });
        sender->start();
        // More than ten written reports show that the sender is in full swing when the release
        // comes.
        QTRY_VERIFY_WITH_TIMEOUT(hid->writtenReports().size() > 10, 10000);
        handler.releaseDeviceImmediatly();
        // Waits for a refused send, so the sender has certainly called send() at least once after
        // the queue stopped taking data.
        QTRY_VERIFY_WITH_TIMEOUT(refused > 0, 10000);
        stop = true;
        // The sender uses the handler and the counters by reference, so it has to finish before
        // they go out of scope.
        sender->wait();
        delete sender;
    }
};

QTEST_GUILESS_MAIN(TstProtocolHandler)
#include "tst_protocolhandler.moc"
