/*
 * Drives the reader manager through adding, refusing, losing and cleaning up readers, with
 * simulated readers behind TCP, pseudo-terminals and a fake HID device. A reader that is added
 * appears in activeReaders under its description. When it goes offline or asks for deletion it
 * moves to readersWaitingForDeletion, and it is deleted later from the event loop. That is why the
 * cases use spies for what happens at once and QTRY macros for deletions and network events. The
 * helpers supply the far end of each connection, and in each case they are declared before the
 * manager so that they outlive it.
 */
#include "fakehidpeer.h"
#include "ptypair.h"
#include "qzatdevicedetectorbase.h"
#include "qzatglobal.h"
#include "qzatreaderinterface.h"
#include "qzatreadermanager.h"
#include "simframe.h"
#include "simreader.h"
#include "simresponse.h"
#include "tracecollector.h"

#include <QPointer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

const quint8 identityGroup = 0x01;
const quint8 getReaderIdCmd = 0x01;
const quint8 getReaderTypeCmd = 0x02;

QString tcpAddress(quint16 port)
{
    return QStringLiteral("127.0.0.1:") + QString::number(port);
}

// The name a serial port gets from its device path ("/dev/pts/3" -> "pts/3").
QString portNameOf(const QString &devicePath)
{
    // The port is never opened. QSerialPort itself shortens the path, so the result matches the
    // name the manager gets from the same class.
    QSerialPort port;
    port.setPortName(devicePath);
    return port.portName();
}

// Counts by both command bytes and passes over recorded data that does not decode as a frame. The
// retry case uses it to see how often a query was repeated.
int requestsOf(const SimReader &sim, quint8 group, quint8 id)
{
    int count = 0;
    const auto frames = sim.receivedFrames();
    for (const QByteArray &wire : frames) {
        SimFrame frame;
        if (SimFrame::decode(wire, &frame) && frame.cmd1 == group && frame.cmd2 == id)
            ++count;
    }
    return count;
}

// A simulated reader on one end of a fresh pseudo-terminal pair; the manager opens the other.
struct SerialSim
{
    // Declared before the simulator and so destroyed after it: the simulator lets go of its end
    // while the pair still exists.
    PtyPair pair;
    SimReader sim;

    // If the pair does not start, the simulator is not opened, and the pair's errorString tells
    // why.
    bool start() { return pair.start() && sim.openSerial(pair.first()); }
    QString devicePath() const { return pair.second(); }
    QString portName() const { return portNameOf(pair.second()); }
};

// Carries the protocol's byte stream between a HID peer and a simulated reader on TCP, packing
// it into input reports (count byte, up to 63 bytes, zeros) as the reader's USB side does.
class HidBridge : public QThread
{
public:
    // The peer is held by reference and used from the thread, so it must be declared before the
    // bridge and outlive it.
    HidBridge(FakeHidPeer &peer, quint16 simPort)
        : m_peer(peer)
        , m_simPort(simPort)
    { }
    ~HidBridge() override
    {
        // The thread has to end before the members it uses go away. The waits in its loop are
        // short, so once connected it soon sees the flag.
        m_stop = true;
        wait();
    }

protected:
    void run() override
    {
        // Created inside run so that it belongs to this thread. A socket made in the constructor
        // would belong to the thread that built the bridge.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_simPort);
        if (!socket.waitForConnected(10000))
            return;
        while (!m_stop) {
            // A short wait, since the same loop must also look at the socket. Both directions take
            // turns in one thread.
            const QByteArray report = m_peer.receiveReport(5);
            if (report.size() >= 2) {
                // Byte 1 holds the count and the data starts at byte 2: with a count of 3, bytes 2
                // to 4 go out and the padding stays behind. The size check above makes reading
                // byte 1 valid, and mid() stops at the end of a report shorter than its count.
                socket.write(report.mid(2, quint8(report.at(1))));
                socket.waitForBytesWritten(1000);
            }
            // Buffered bytes are tested first, because waitForReadyRead waits for new data and
            // would not report what has already arrived.
            if (socket.bytesAvailable() || socket.waitForReadyRead(5)) {
                const QByteArray data = socket.readAll();
                // Cuts the data without regard to frame borders: 130 bytes become pieces of 63, 63
                // and 4. The receiver has to join the stream again.
                for (int offset = 0; offset < data.size(); offset += 63) {
                    const QByteArray piece = data.mid(offset, 63);
                    // The size is fixed at 64, one count byte and 63 data bytes. The replace swaps
                    // equal lengths, so a piece of 4 leaves 59 zeros behind it.
                    QByteArray payload(64, '\0');
                    payload[0] = char(piece.size());
                    payload.replace(1, piece.size(), piece);
                    m_peer.sendReport(payload);
                }
            }
        }
    }

private:
    FakeHidPeer &m_peer;
    quint16 m_simPort;
    // Atomic because the destructor sets it in one thread while run reads it in another.
    std::atomic<bool> m_stop{false};
};

// A detector whose signals the tests raise by hand.
class ManualDetector : public QzatDeviceDetectorBase
{
public:
    using QzatDeviceDetectorBase::QzatDeviceDetectorBase;
};

} // namespace

class TstReaderManager : public QObject
{
    Q_OBJECT

private slots:
    // Spies keep signal arguments as QVariants, so the pointer type must be registered before the
    // first spy on gotReader or lostReader.
    void initTestCase() { qRegisterMetaType<QzatReaderInterface *>(); }

    // --- TCP ----------------------------------------------------------------------------------

    void tcpReaderIsAddedUnderItsDescription()
    {
        SimReader sim;
        const quint16 port = sim.listenTcp();
        QVERIFY(port);
        // Heartbeats keep an added reader online. When they stop the reader is reported lost, as
        // the automatic attachment case shows.
        sim.startHeartBeats(100);
        QzatReaderManager manager;
        QSignalSpy got(&manager, &QzatReaderManager::gotReader);

        QCOMPARE(manager.addTcpReader(tcpAddress(port)), QzatReaderManager::ADD_OK);

        // No event loop has run since the call, so gotReader is emitted before addTcpReader
        // returns.
        QCOMPARE(got.count(), 1);
        auto *reader = got.first().first().value<QzatReaderInterface *>();
        QVERIFY(reader);
        // The manager becomes the parent, so readers still present are deleted with it.
        QCOMPARE(reader->parent(), &manager);
        QCOMPARE(manager.activeReaders().keys(), QStringList{reader->description()});
        QVERIFY(reader->description().endsWith(tcpAddress(port)));
        QVERIFY(manager.usedSerialPorts().isEmpty());
    }

    // An address without a port must reach 12345. The simulator needs exactly that port, so the
    // case is skipped when another program holds it.
    void tcpAddressWithoutPortUsesDefaultPort()
    {
        SimReader sim;
        if (sim.listenTcp(12345) != 12345)
            QSKIP("port 12345 is in use");
        sim.startHeartBeats(100);
        QzatReaderManager manager;
        QCOMPARE(manager.addTcpReader(QStringLiteral("127.0.0.1")), QzatReaderManager::ADD_OK);
        QVERIFY(manager.activeReaders().firstKey().endsWith(QStringLiteral("127.0.0.1:12345")));
    }

    // An empty traced column means that the address is turned down before an open is tried. The
    // other rows do get that far and leave one line, which names the host without its port.
    void tcpAddressRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("traced");
        QTest::newRow("host name") << "localhost" << QString();
        QTest::newRow("host name with port") << "reader.example:4001" << QString();
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("port not a number") << "127.0.0.1:40x1"
                                           << "Could not open 127.0.0.1.";
        QTest::newRow("port out of range") << "127.0.0.1:70000"
                                           << "Could not open 127.0.0.1.";
        // The asterisk stands for a port that the test can only choose while it runs.
        QTest::newRow("nobody listens") << "*"
                                        << "Could not open 127.0.0.1.";
    }

    void tcpAddressRefused()
    {
        QFETCH(QString, address);
        QFETCH(QString, traced);
        // A port bound here and never listened on: nobody answers there, and no other test can
        // take it meanwhile, as it could a port given up.
        QTcpSocket held;
        if (address == QLatin1String("*")) {
            // Port 0 lets the system pick a free one, which localPort() then reports.
            QVERIFY(held.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
            address = tcpAddress(held.localPort());
        }
        TraceCollector traces(3);
        QzatReaderManager manager;
        QSignalSpy got(&manager, &QzatReaderManager::gotReader);

        QCOMPARE(manager.addTcpReader(address), QzatReaderManager::ADD_NOT_OPENED);

        QCOMPARE(got.count(), 0);
        QVERIFY(manager.activeReaders().isEmpty());
        // The first count catches an open line with a different text, which the exact count
        // further down would miss.
        QCOMPARE(traces.countContaining(QStringLiteral("Could not open")),
                 traced.isEmpty() ? 0 : 1);
        if (!traced.isEmpty())
            QCOMPARE(traces.count(traced), 1);
    }

    // --- De-duplication -----------------------------------------------------------------------

    void secondReaderOfSameIdentityIsRefusedWhileFirstIsOnline()
    {
        SimReader sim;
        const quint16 port = sim.listenTcp();
        QVERIFY(port);
        sim.startHeartBeats(100);
        QzatReaderManager manager;
        QSignalSpy got(&manager, &QzatReaderManager::gotReader);
        QCOMPARE(manager.addTcpReader(tcpAddress(port)), QzatReaderManager::ADD_OK);
        // Guarded, so that the later checks can tell a living reader from one that was deleted.
        QPointer<QzatReaderInterface> first = manager.activeReaders().first();

        // The simulator serves one client at a time: the first connection is dropped, but
        // the first reader cannot know before the event loop runs again.
        QCOMPARE(manager.addTcpReader(tcpAddress(port)), QzatReaderManager::ADD_DUPLICATE);
        // The refused reader let go of its connection at once, not only when it is deleted.
        QVERIFY(sim.waitForNoClient(5000));

        QCOMPARE(got.count(), 1);
        QCOMPARE(manager.activeReaders().size(), 1);
        QCOMPARE(manager.activeReaders().first(), first.data());
        // The refused reader goes; the first one stays a child until it is cleaned up.
        QTRY_COMPARE_WITH_TIMEOUT(manager.findChildren<QzatReaderInterface *>().size(), 1, 30000);
        QCOMPARE(manager.findChildren<QzatReaderInterface *>().first(), first.data());
    }

    // The same identity is refused only while its holder is online. Here the holder is offline
    // though still listed, so the new reader gets its place.
    void offlineReaderOfSameIdentityIsReplaced()
    {
        SimReader sim;
        const quint16 port = sim.listenTcp();
        QVERIFY(port);
        sim.startHeartBeats(100);
        QzatReaderManager manager;
        QCOMPARE(manager.addTcpReader(tcpAddress(port)), QzatReaderManager::ADD_OK);
        QPointer<QzatReaderInterface> first = manager.activeReaders().first();
        // Offline without telling anybody.
        first->blockSignals(true);
        first->destroy();
        first->blockSignals(false);
        QCOMPARE(first->currentState(), int(QzatReaderInterface::READER_STATE_OFFLINE));

        QCOMPARE(manager.addTcpReader(tcpAddress(port)), QzatReaderManager::ADD_OK);

        QCOMPARE(manager.activeReaders().size(), 1);
        QVERIFY(manager.activeReaders().first() != first.data());
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 30000);
        // Looked at again after the deletion: the end of the old reader must not remove the entry
        // that the new one now has under the same key.
        QCOMPARE(manager.activeReaders().size(), 1);
    }

    // --- Serial -------------------------------------------------------------------------------

    void serialReaderRecordsItsPort()
    {
        SerialSim serial;
        QVERIFY2(serial.start(), qPrintable(serial.pair.errorString()));
        serial.sim.startHeartBeats(100);
        TraceCollector traces(3);
        QzatReaderManager manager;

        QCOMPARE(manager.addSerialReader(serial.devicePath()), QzatReaderManager::ADD_OK);

        const QString key = manager.activeReaders().firstKey();
        // The port is recorded under the same key as the reader, which lets both be found
        // together.
        QCOMPARE(manager.usedSerialPorts(), (QMap<QString, QString>{{key, serial.portName()}}));
        QCOMPARE(traces.count(QStringLiteral("Insert port: ") + serial.portName()
                              + QStringLiteral(" from reader: ") + key),
                 1);

        // A delete request takes the reader out but keeps its port taken.
        QSignalSpy lost(&manager, &QzatReaderManager::lostReader);
        QzatReaderInterface *reader = manager.activeReaders().first();
        reader->destroy();
        // Counted without running the event loop, so the reader moves over within the destroy
        // call.
        QCOMPARE(lost.count(), 1);
        QVERIFY(manager.activeReaders().isEmpty());
        QCOMPARE(manager.readersWaitingForDeletion().value(key), reader);
        QCOMPARE(manager.usedSerialPorts().value(key), serial.portName());
    }

    // The first reader lets go of the port before the second attempt, which can then open it.
    void serialReaderThatDoesNotInitialiseIsTriedTwice()
    {
        SerialSim serial;
        QVERIFY2(serial.start(), qPrintable(serial.pair.errorString()));
        // Only the identity query gets an empty answer. The type query still works, so a reader is
        // made and fails when it is initialised.
        serial.sim.scriptAlways(identityGroup, getReaderIdCmd, SimResponse::reply(QByteArray()));
        TraceCollector traces(3);
        QzatReaderManager manager;

        QCOMPARE(manager.addSerialReader(serial.devicePath()), QzatReaderManager::ADD_NO_READER);

        // Each attempt opens the port once and sends one type and one identity query, which makes
        // two of each.
        QCOMPARE(traces.count(serial.portName() + QStringLiteral(" opened.")), 2);
        QCOMPARE(traces.countContaining(QStringLiteral("Could not open")), 0);
        QCOMPARE(requestsOf(serial.sim, identityGroup, getReaderTypeCmd), 2);
        QCOMPARE(requestsOf(serial.sim, identityGroup, getReaderIdCmd), 2);
        QVERIFY(manager.activeReaders().isEmpty());
        QVERIFY(manager.usedSerialPorts().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(manager.findChildren<QzatReaderInterface *>().isEmpty(), 30000);

        // Nothing holds the port any more.
        QSerialPort port(serial.devicePath());
        QVERIFY(port.open(QIODevice::ReadWrite));
    }

    // The second attempt is for a port that opened but gave no reader. When the open itself fails
    // there is no retry, hence a single line.
    void serialPortThatDoesNotOpenIsTriedOnce()
    {
        TraceCollector traces(3);
        QzatReaderManager manager;
        QCOMPARE(manager.addSerialReader(QStringLiteral("/nonexistent/ttyZAT0")),
                 QzatReaderManager::ADD_NOT_OPENED);
        QCOMPARE(traces.countContaining(QStringLiteral("Could not open")), 1);
        QCOMPARE(traces.countContaining(QStringLiteral(" opened.")), 0);
    }

    // --- Dispatch -----------------------------------------------------------------------------

    void addReaderDispatchesOnType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("result");
        QTest::newRow("tcp") << int(QzatGlobal::DEVICE_TCP) << int(QzatReaderManager::ADD_OK);
        // Pipe and stream are known types that addReader does not serve, and they give the same 1
        // as an unknown number.
        QTest::newRow("pipe") << int(QzatGlobal::DEVICE_PIPE) << 1;
        QTest::newRow("stream") << int(QzatGlobal::DEVICE_STREAM) << 1;
        // No type has the number 6, and it still lies within the range of the type's values.
        QTest::newRow("unknown") << 6 << 1;
    }

    // Tries both ways of naming a device, the record and the pair of type and address. They must
    // agree for each type, apart from the duplicate the second call meets when the first has
    // succeeded.
    void addReaderDispatchesOnType()
    {
        QFETCH(int, type);
        QFETCH(int, result);
        SimReader sim;
        const quint16 port = sim.listenTcp();
        QVERIFY(port);
        sim.startHeartBeats(100);
        QzatReaderManager manager;
        const QzatReaderDeviceInformation info(type, QStringLiteral("reader"), tcpAddress(port));

        QCOMPARE(manager.addReader(info), result);
        QCOMPARE(manager.activeReaders().size(), result == 0 ? 1 : 0);
        // Cleaning up leaves active readers alone, so the TCP reader is still there to make the
        // next call a duplicate.
        manager.cleanUp();
        QCOMPARE(manager.addReader(QzatGlobal::DeviceType(type), tcpAddress(port)),
                 result == 0 ? int(QzatReaderManager::ADD_DUPLICATE) : result);
        // A type that is not served must not have opened a connection to the address.
        QVERIFY(!sim.isClientConnected() || result == 0);
    }

    void deviceThatIsNotOpenIsRefused()
    {
        QzatReaderManager manager;
        // The cast turns the null into a device pointer, which selects the overload for devices
        // that are already open.
        QCOMPARE(manager.addReader(static_cast<QIODevice *>(nullptr), QzatGlobal::DEVICE_TCP),
                 QzatReaderManager::ADD_NOT_OPENED);
        // The socket lives on the stack, so a refused device must stay with the caller. Deleting
        // it here would destroy it twice.
        QTcpSocket closed;
        QCOMPARE(manager.addReader(&closed, QzatGlobal::DEVICE_TCP),
                 QzatReaderManager::ADD_NOT_OPENED);
    }

    // --- Lost and deleted readers -------------------------------------------------------------

    void lostReadersWaitForCleanUp()
    {
        SimReader simA, simB;
        const quint16 portA = simA.listenTcp();
        const quint16 portB = simB.listenTcp();
        QVERIFY(portA && portB);
        simA.startHeartBeats(100);
        simB.startHeartBeats(100);
        QzatReaderManager manager;
        QSignalSpy lost(&manager, &QzatReaderManager::lostReader);
        QCOMPARE(manager.addTcpReader(tcpAddress(portA)), QzatReaderManager::ADD_OK);
        QCOMPARE(manager.addTcpReader(tcpAddress(portB)), QzatReaderManager::ADD_OK);
        // The keys come sorted and not in the order of adding, so a may belong to either
        // simulator. Both are lost in the end, so it makes no difference.
        const auto keys = manager.activeReaders().keys();
        QPointer<QzatReaderInterface> a = manager.activeReaders().value(keys.at(0));
        QPointer<QzatReaderInterface> b = manager.activeReaders().value(keys.at(1));

        simA.dropClient();
        QVERIFY(lost.wait(10000));
        simB.dropClient();
        // Passes at once if the second signal has already arrived, where another wait() would hold
        // out for one more.
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 2, 10000);

        QVERIFY(manager.activeReaders().isEmpty());
        QCOMPARE(manager.readersWaitingForDeletion().size(), 2);
        // Lost readers are only set aside. Other code may still hold the pointer it got from
        // gotReader, so they live on until cleanUp.
        QVERIFY(a && b);

        manager.cleanUp();
        // The map is empty at once, but the objects go later from the event loop, so their end is
        // awaited separately.
        QVERIFY(manager.readersWaitingForDeletion().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(a.isNull() && b.isNull(), 30000);
    }

    // A reader lost again under the same identity takes the place of the first one, which is
    // not kept until the manager goes.
    void readerLostTwiceUnderOneKeyDoesNotLinger()
    {
        SimReader sim;
        const quint16 port = sim.listenTcp();
        QVERIFY(port);
        sim.startHeartBeats(100);
        QzatReaderManager manager;
        QSignalSpy lost(&manager, &QzatReaderManager::lostReader);

        QCOMPARE(manager.addTcpReader(tcpAddress(port)), QzatReaderManager::ADD_OK);
        QPointer<QzatReaderInterface> first = manager.activeReaders().first();
        sim.dropClient();
        QVERIFY(lost.wait(10000));
        // The simulator serves one client at a time, so the old connection has to be gone before
        // the next one is made.
        QVERIFY(sim.waitForNoClient(10000));

        QCOMPARE(manager.addTcpReader(tcpAddress(port)), QzatReaderManager::ADD_OK);
        QPointer<QzatReaderInterface> second = manager.activeReaders().first();
        // Equal descriptions mean equal keys, and it is this clash in the waiting map that the
        // case is about.
        QCOMPARE(second->description(), first->description());
        sim.dropClient();
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 2, 10000);

        QCOMPARE(manager.readersWaitingForDeletion().size(), 1);
        QCOMPARE(manager.readersWaitingForDeletion().first(), second.data());
        // No cleanUp is called here: being replaced in the map is enough to get the first reader
        // deleted.
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 30000);
        QVERIFY(second);
    }

    // Readers may also be deleted directly by their users. The manager then has to drop its
    // pointer from whichever map holds it, and leave the other map as it is.
    void destroyedReaderIsForgotten()
    {
        SimReader simA, simB;
        const quint16 portA = simA.listenTcp();
        const quint16 portB = simB.listenTcp();
        QVERIFY(portA && portB);
        simA.startHeartBeats(100);
        simB.startHeartBeats(100);
        QzatReaderManager manager;
        QCOMPARE(manager.addTcpReader(tcpAddress(portA)), QzatReaderManager::ADD_OK);
        QCOMPARE(manager.addTcpReader(tcpAddress(portB)), QzatReaderManager::ADD_OK);
        QzatReaderInterface *active = manager.activeReaders().first();
        QzatReaderInterface *waiting = manager.activeReaders().last();
        waiting->destroy(); // asks to be deleted
        QCOMPARE(manager.readersWaitingForDeletion().size(), 1);

        delete active;
        QCOMPARE(manager.activeReaders().size(), 0);
        QCOMPARE(manager.readersWaitingForDeletion().size(), 1);
        delete waiting;
        QCOMPARE(manager.readersWaitingForDeletion().size(), 0);
    }

    // --- Automatic attachment -----------------------------------------------------------------

    void automaticAttachmentTakesFreeReaderPorts()
    {
        SerialSim serial;
        QVERIFY2(serial.start(), qPrintable(serial.pair.errorString()));
        serial.sim.startHeartBeats(100);
        TraceCollector traces(3);
        QzatReaderManager manager;
        // The provider runs again at every check and refers to the serial pair, which is declared
        // before the manager and so outlives it.
        manager.setPortListProvider([&] {
            return QList<QzatSerialPortEntry>{
                    {QStringLiteral("ttyS0"), QStringLiteral("Serial"), 0, 0},
                    {QStringLiteral("ttyUSB7"), QStringLiteral("Other USB"), 0x1325, 0xC02B},
                    {serial.portName(), QStringLiteral("MOX"), 0x1325, 0xC02A}};
        });
        QSignalSpy got(&manager, &QzatReaderManager::gotReader);
        QSignalSpy lost(&manager, &QzatReaderManager::lostReader);
        manager.attachUsbReaderAutomatically(true);

        manager.checkForNewDevice();
        QCOMPARE(got.count(), 1);
        // ttyS0 has no USB ids, and ttyUSB7 has the right vendor but product 0xC02B in place of
        // 0xC02A. Both ids must match, so two ports are passed over and one is added.
        QCOMPARE(traces.count(QStringLiteral("  -> Port ntz suitable")), 2);
        QCOMPARE(traces.count(QStringLiteral("  -> Add port")), 1);
        QCOMPARE(manager.usedSerialPorts().values(), QStringList{serial.portName()});

        traces.clear();
        manager.checkForNewDevice();
        QCOMPARE(got.count(), 1);
        // The port is recognised by its name in usedSerialPorts, so it is not opened again under
        // the running reader.
        QCOMPARE(traces.count(QStringLiteral("  -> Port already used")), 1);
        QCOMPARE(traces.count(QStringLiteral(" Port ") + serial.portName()), 1);

        // Without heartbeats the reader is lost, and its port is free again.
        serial.sim.stopAllPeriodic();
        QVERIFY(lost.wait(10000));
        // A lost reader frees its port at once, without cleanUp. One that asked for its own
        // deletion keeps it, as serialReaderRecordsItsPort shows.
        QVERIFY(manager.usedSerialPorts().isEmpty());
        // Started again before the check, so that the reader added next stays online.
        serial.sim.startHeartBeats(100);
        traces.clear();
        manager.checkForNewDevice();
        QCOMPARE(traces.count(QStringLiteral("  -> Add port")), 1);
        QCOMPARE(got.count(), 2);
    }

    // Attachment is off in a new manager, and switching it on and off again leaves no check
    // behind. The counter shows that the ports are not even listed.
    void automaticAttachmentOffDoesNothing()
    {
        TraceCollector traces(20);
        QzatReaderManager manager;
        int listed = 0;
        manager.setPortListProvider([&] {
            ++listed;
            return QList<QzatSerialPortEntry>{
                    {QStringLiteral("ttyUSB0"), QStringLiteral("MOX"), 0x1325, 0xC02A}};
        });
        manager.checkForNewDevice();
        manager.attachUsbReaderAutomatically(true);
        manager.attachUsbReaderAutomatically(false);
        // Switching may write lines of its own, so only those of the second check are looked at.
        traces.clear();
        manager.checkForNewDevice();
        QCOMPARE(listed, 0);
        QVERIFY(traces.lines().isEmpty());
    }

    // An attached port leads to a delayed check and not to one inside the signal. The empty
    // provider keeps the real ports of the machine out of it.
    void portChangesTriggerACheck()
    {
        TraceCollector traces(3);
        QzatReaderManager manager;
        ManualDetector detector;
        manager.watchDevices(&detector);
        manager.setPortListProvider([] { return QList<QzatSerialPortEntry>(); });
        manager.attachUsbReaderAutomatically(true);

        emit detector.serialPortAttached(QStringLiteral("ttyUSB0"));
        QCOMPARE(traces.count(QStringLiteral("Checking available ports...")), 0); // not yet
        QTRY_COMPARE_WITH_TIMEOUT(traces.count(QStringLiteral("Checking available ports...")), 1,
                                  30000);
    }

    // The list for display keeps the provider's order and does not filter by USB ids: the entry
    // with ids 1 and 2 is there too, though automatic attachment would pass it over.
    void availablePortListFollowsTheProvider()
    {
        QzatReaderManager manager;
        manager.setPortListProvider([] {
            return QList<QzatSerialPortEntry>{
                    {QStringLiteral("ttyUSB1"), QStringLiteral("B"), 1, 2},
                    {QStringLiteral("ttyACM0"), QStringLiteral("A"), 0x1325, 0xC02A}};
        });
        const auto list = manager.availablePortList();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).description, QStringLiteral("B (ttyUSB1)"));
        QCOMPARE(list.at(1).deviceName, QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(list.at(1).type, int(QzatGlobal::DEVICE_SERIAL));
    }

    // --- HID ----------------------------------------------------------------------------------

    void hidAttachmentIsAnnounced()
    {
        // The path is this peer's own, and its factory is the manager's only way to HID devices
        // here, so no real device is touched.
        FakeHidPeer peer(QStringLiteral("/dev/fake-hid3"));
        QzatReaderManager manager;
        manager.setHidBackendFactory(peer.factory());
        ManualDetector detector;
        manager.watchDevices(&detector);
        QSignalSpy detected(&manager, &QzatReaderManager::newReaderDeviceDetected);

        // Neither pair of ids is that of the MOX reader, and both devices are still announced. The
        // signal only announces, it adds no reader.
        emit detector.hidDeviceAttached(peer.path(), 0x1111, 0x2222);
        emit detector.hidDeviceAttached(QStringLiteral("/dev/unknown-hid"), 0, 0);

        QCOMPARE(detected.count(), 2);
        const auto known = detected.at(0).first().value<QzatReaderDeviceInformation>();
        QCOMPARE(known.type, int(QzatGlobal::DEVICE_HID));
        QCOMPARE(known.description, QStringLiteral("HID-Reader SN-4711"));
        QCOMPARE(known.deviceName, peer.path());
        QCOMPARE(known.extra.toString(), peer.path());
        const auto unknown = detected.at(1).first().value<QzatReaderDeviceInformation>();
        // No serial number can be read at this path, so the text "HID" takes its place in the
        // description.
        QCOMPARE(unknown.description, QStringLiteral("HID-Reader HID"));
        // Asking for the number leaves no handle open.
        QCOMPARE(peer.openBackends.load(), 0);
    }

    // The bytes pass from the manager through the fake HID peer and the bridge to a simulator on
    // TCP. Leaving the case, the manager goes first, while the bridge still carries its last
    // exchanges, then the bridge, and the peer and simulator after it.
    void hidReaderIsAdded()
    {
        SimReader sim;
        const quint16 port = sim.listenTcp();
        QVERIFY(port);
        FakeHidPeer peer(QStringLiteral("/dev/fake-hid5"));
        HidBridge bridge(peer, port);
        bridge.start();
        // The bridge connects from its own thread. Without this wait the manager's first queries
        // could run out of time before anyone is there to answer.
        QVERIFY(sim.waitForClients(1, 10000));
        QzatReaderManager manager;
        manager.setHidBackendFactory(peer.factory());

        QCOMPARE(manager.addReader(
                         QzatReaderDeviceInformation::fromHidDevice(peer.path(), peer.serial)),
                 QzatReaderManager::ADD_OK);
        // The description ends with the device path, as it ends with the address for TCP, and a
        // HID reader takes no serial port.
        QVERIFY(manager.activeReaders().firstKey().endsWith(peer.path()));
        QVERIFY(manager.usedSerialPorts().isEmpty());
    }

    // The path is not the peer's, so opening fails. The result is the same whether addHidReader is
    // called directly or reached through a record's type.
    void hidDeviceThatDoesNotOpenIsRefused()
    {
        FakeHidPeer peer;
        TraceCollector traces(3);
        QzatReaderManager manager;
        manager.setHidBackendFactory(peer.factory());
        QCOMPARE(manager.addHidReader(QStringLiteral("/dev/no-such-hid")),
                 QzatReaderManager::ADD_NOT_OPENED);
        QCOMPARE(traces.count(QStringLiteral("Could not open /dev/no-such-hid.")), 1);
        QCOMPARE(manager.addReader(QzatReaderDeviceInformation::fromHidDevice(
                         QStringLiteral("/dev/no-such-hid"), QStringLiteral("HID"))),
                 QzatReaderManager::ADD_NOT_OPENED);
    }
};

QTEST_MAIN(TstReaderManager)
#include "tst_readermanager.moc"
