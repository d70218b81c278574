/*
 * Tests the part of a ZAT reader that is common to the reader lines: identification, the state and
 * action machine, heartbeat supervision, release of the device, interrupts and forwarded commands.
 * A minimal subclass supplies the line-specific answers and opens the protected state functions to
 * the tests. Bench connects it to a simulated reader, whose state and scripts are set before
 * identification and whose recorded frames are compared afterwards. SignalLog turns reader signals
 * into text so that their order can be checked. Supervision and interrupts depend on the event
 * loop, so tests about them wait with QTRY macros or spies.
 */
#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "qzatzatreader.h"
#include "simclientdevice.h"
#include "simreader.h"
#include "tracecollector.h"

#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Upper limit in milliseconds for waits on the simulator or the event loop. Waits end as soon as
// their condition holds, so a generous value does not slow down a passing run.
const int Timeout = 10000;

// Builds a complete expected frame from its two command bytes and a payload in hex text. Left out,
// the payload is empty.
QByteArray frame(quint8 cmd1, quint8 cmd2, const char *payloadHex = "")
{
    return SimFrame::encode(cmd1, cmd2, QByteArray::fromHex(payloadHex));
}

// The smallest complete ZAT reader: a reader line that adds nothing, with switchable
// filters and a window on the protected state machine.
class TestReader : public QzatZatReader
{
public:
    using QzatReaderInterface::handleResult;
    using QzatReaderInterface::setAction;
    using QzatReaderInterface::setState;
    using QzatZatReader::QzatZatReader;

    // The counter tells whether identification got as far as the line-specific step: 1 after a
    // complete run, 0 if it stopped earlier.
    int initDeviceSpecific() override
    {
        ++specificCalls;
        return RESULT_OK;
    }
    void getRssiChildInfo(QStringList &, QList<int> &, QList<int> &, QStringList &) override { }
    QString notificationName(uchar) override { return QString(); }
    void applicationInterruptInfo(const QByteArray &,
                                  QMap<uint, QPair<QString, QString>> &) override
    { }
    QStringList additionalStatusInfo() override { return extraStatusLines; }
    // The fixed leading 0x64 makes it visible in a tag event that the raw RSSI went through this
    // conversion: 14 0a becomes 64 14 0a.
    QByteArray convertRssi(const QByteArray &, const QByteArray &rssi) override
    {
        return QByteArray(1, char(0x64)) + rssi;
    }
    QString triggerName(const QByteArray &, int trigger) override
    {
        return QStringLiteral("trigger %1").arg(trigger);
    }
    QString stateName(const QByteArray &, ushort state) override
    {
        return QStringLiteral("state %1").arg(state);
    }

    // The four filters share one switch. Tests turn it off after identification to see which
    // events are dropped and what goes on regardless.
    bool acceptHeartBeat() override { return accepting; }
    bool acceptCyclicInventory(const QzatGlobal::TagEvent &) override { return accepting; }
    bool acceptStatusRegister(qulonglong) override { return accepting; }
    bool acceptGpioValues(ulong) override { return accepting; }

    // Puts a name into the table that a reader line would normally fill. A bit without an entry is
    // listed with an empty name.
    void nameBit(uchar bit, const QString &name) { statusBitNames.insert(bit, name); }
    QTimer *supervisionTimer() const { return heartBeatTimer; }
    QString deviceName() const { return zatConnection->deviceName(); }

    int specificCalls = 0;
    bool accepting = true;
    QStringList extraStatusLines;
};

// Every reader signal as text, in order, with whether it came in the reader's thread.
class SignalLog : public QObject
{
public:
    explicit SignalLog(QzatReaderInterface *r)
    {
        // An entry is the signal's name, with the new state or action number in brackets where
        // there is one. A whole sequence can thus be compared with one string list.
        auto add = [this, r](const QString &entry) {
            entries << entry;
            inReaderThread = inReaderThread && QThread::currentThread() == r->thread();
        };
        connect(r, &QzatReaderInterface::changedState, this,
                [add](int s) { add(QStringLiteral("changedState(%1)").arg(s)); });
        connect(r, &QzatReaderInterface::changedAction, this,
                [add](int a) { add(QStringLiteral("changedAction(%1)").arg(a)); });
        connect(r, &QzatReaderInterface::inventoryStarted, this,
                [add] { add(QStringLiteral("inventoryStarted")); });
        connect(r, &QzatReaderInterface::inventoryStoped, this,
                [add] { add(QStringLiteral("inventoryStoped")); });
        connect(r, &QzatReaderInterface::lostConnection, this,
                [add] { add(QStringLiteral("lostConnection")); });
        connect(r, &QzatReaderInterface::requestForDelete, this,
                [add] { add(QStringLiteral("requestForDelete")); });
    }
    // Counts entries equal to the full text, so "changedState" without its number matches nothing.
    int count(const QString &entry) const { return entries.count(entry); }

    QStringList entries;
    bool inReaderThread = true;
};

// A ZAT reader object on a real connection to a simulated reader.
struct Bench
{
    // The simulator is declared before the owner and is therefore destroyed after it, so a reader
    // that sends its last frames or closes its device while being deleted still has its
    // counterpart.
    SimReader sim;
    // A plain alias of what owner holds, for short access in the tests. It dangles after
    // owner.reset().
    TestReader *reader = nullptr;
    std::unique_ptr<TestReader> owner;

    // Connects without sending a request, so a test can still connect spies before identification.
    // Simulated state that identification should read may be set before or after this call, but
    // before initDevice().
    bool open(const QString &transport = QStringLiteral("local"))
    {
        int type = 0;
        QIODevice *device = SimClientDevice::open(sim, transport, &type);
        if (!device)
            return false;
        owner.reset(new TestReader(new QzatProtocolHandlerZAT(device, type)));
        reader = owner.get();
        return true;
    }

    // Identified, supervised, and with the frames of the identification forgotten.
    bool openIdentified(const QString &transport = QStringLiteral("local"))
    {
        // Returns false if the connection or the identification fails. The recording is cleared
        // just after success, so requests() then starts with the first command of the test itself.
        if (!open(transport) || reader->initDevice() != RESULT_OK)
            return false;
        sim.clearRecording();
        return true;
    }

    // The frames received, without the program's answers to heartbeats.
    QList<QByteArray> requests() const
    {
        // Answers to heartbeats are sent whenever a heartbeat comes in, at times a test cannot
        // predict. Leaving them out makes exact comparison of the other frames possible.
        QList<QByteArray> list;
        for (const QByteArray &f : sim.receivedFrames()) {
            if (!f.startsWith(QByteArray::fromHex("5a415401"
                                                  "9001")))
                list << f;
        }
        return list;
    }
};

} // namespace

class TstZatReader : public QObject
{
    Q_OBJECT

private slots:
    // --- identification ---------------------------------------------------------------------

    void identifiesInOrder_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("serial") << "serial";
        QTest::newRow("tcp") << "tcp";
    }

    void identifiesInOrder()
    {
        QFETCH(QString, transport);
        Bench b;
        b.sim.updateState([](SimReaderState &s) {
            s.readerId = 0x0012abcd;
            s.readerType = 0x82000001;
            s.hardwareRevision = 0x00010002;
            s.softwareRevision = 0x00000230;
            s.bootloaderRevision = 0x00000105;
            s.statusRegister = 0x10010;
            s.gpioValues = 0x5;
            s.antennaCount = 2;
            s.name = "Gate";
            s.location = "Hall";
            s.params.insert(0xFFF0, "MOX-9");
        });
        QVERIFY(b.open(transport));
        // Connected after opening and before initDevice(), so that it catches the change to online
        // that the first answer brings.
        QSignalSpy states(b.reader, &QzatReaderInterface::changedState);

        QCOMPARE(b.reader->initDevice(), int(RESULT_OK));

        // Heartbeats are set to type 0 first, and the supervised type 2 is requested only after
        // the basic reads. The bytes 00fa are the interval of 250 ms. The three reads of fff0 to
        // fff2 fill the information texts and come last, after supervision has been requested.
        const QList<QByteArray> expected{
                frame(0x03, 0x02, "0000fa"), // heartbeat type 0 while identifying
                frame(0x01, 0x01),           frame(0x01, 0x02),         frame(0x01, 0x03),
                frame(0x01, 0x04),           frame(0x01, 0x05),         frame(0x01, 0x06),
                frame(0x01, 0x07),           frame(0x01, 0x08),         frame(0x05, 0x04),
                frame(0x01, 0x10),           frame(0x03, 0x33),         frame(0x03, 0x35),
                frame(0x03, 0x02, "0200fa"), // supervised heartbeat, 250 ms
                frame(0x03, 0x31, "fff0"),   frame(0x03, 0x31, "fff1"), frame(0x03, 0x31, "fff2"),
        };
        QCOMPARE(b.requests(), expected);

        TestReader &r = *b.reader;
        QCOMPARE(quint32(r.readerID()), quint32(0x0012abcd));
        QCOMPARE(quint32(r.readerType()), quint32(0x82000001));
        QCOMPARE(r.identificationPending(), 0);
        // The text is compared with the output of the helper that formats it, so this checks that
        // the right number is used and does not fix the text format.
        QCOMPARE(r.readerIdText(), QzatGlobal::serialNumberToString(0x0012abcd));
        QCOMPARE(r.readerTypeText(), QzatGlobal::serialNumberToString(0x82000001));
        QCOMPARE(r.moduleName(), QzatTraceModule::padName("ReaderIf-0012abcd"));
        QCOMPARE(r.model(), 1);
        QCOMPARE(r.readerTagType(), 1);
        QCOMPARE(r.description(),
                 QzatGlobal::readerModelToString(1) + " - " + r.readerIdText() + " @ "
                         + r.deviceName());
        QCOMPARE(quint32(r.hardwareRevision()), quint32(0x00010002));
        QCOMPARE(quint32(r.softwareRevision()), quint32(0x230));
        QCOMPARE(quint32(r.bootloaderRevision()), quint32(0x105));
        QCOMPARE(r.softwareRevisionText(), QzatGlobal::softwareRevisionToString(0x230));
        QCOMPARE(r.currentSystemText(), QStringLiteral("Firmware"));
        QCOMPARE(r.currentSystem(), 1);
        QCOMPARE(r.statusRegister(), qulonglong(0x10010));
        QCOMPARE(quint32(r.gpioValues()), quint32(5));
        QCOMPARE(int(r.antennaCount()), 2);
        QCOMPARE(r.readerName(), QStringLiteral("Gate"));
        QCOMPARE(r.readerLocation(), QStringLiteral("Hall"));
        QCOMPARE(r.informationText(0), QStringLiteral("MOX-9"));
        QCOMPARE(r.informationText(1), QString()); // unknown parameter: refused, left as is
        QCOMPARE(r.currentState(), int(QzatReaderInterface::READER_STATE_ONLINE));
        // Many requests were answered, but the state signal came once: results that confirm the
        // current state emit nothing.
        QCOMPARE(states.count(), 1);
        QVERIFY(r.isInitialized());
        QCOMPARE(r.specificCalls, 1);
        QCOMPARE(r.heartBeatInterval(), 250);
        QVERIFY(r.supervisionTimer()->isActive());
        // The check period is four times the heartbeat interval, 4 * 250 = 1000 ms, so single late
        // heartbeats do not count as a loss.
        QCOMPARE(r.supervisionTimer()->interval(), 1000);
    }

    void typeDecidesModelTagTypeAndDescription_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("tagType");
        QTest::addColumn<bool>("idInDescription");
        // The top byte of the type decides. 80 and 81 give model 0, 82 gives model 1, and the
        // three share tag type 1. The low bytes differ between the rows without effect.
        QTest::newRow("80") << 0x80000001u << 0 << 1 << true;
        QTest::newRow("81") << 0x81000000u << 0 << 1 << true;
        QTest::newRow("82") << 0x82000014u << 1 << 1 << true;
        // For 83 and ff the model stays at 0 and the tag type at 3, the values used when the top
        // byte selects nothing else.
        QTest::newRow("83 keeps the defaults") << 0x83000001u << 0 << 3 << true;
        QTest::newRow("ff has no id part") << 0xFF000000u << 0 << 3 << false;
    }

    void typeDecidesModelTagTypeAndDescription()
    {
        QFETCH(uint, type);
        QFETCH(int, model);
        QFETCH(int, tagType);
        QFETCH(bool, idInDescription);
        Bench b;
        b.sim.updateState([type](SimReaderState &s) { s.readerType = type; });
        QVERIFY(b.open());
        QCOMPARE(b.reader->initDevice(), int(RESULT_OK));
        QCOMPARE(b.reader->model(), model);
        QCOMPARE(b.reader->readerTagType(), tagType);
        const QString device = b.reader->deviceName();
        const QString modelText = QzatGlobal::readerModelToString(model);
        // The usual description is model, reader id and device, joined as "model - id @ device".
        // For type ff the id part drops out together with its separator.
        QCOMPARE(b.reader->description(),
                 idInDescription ? modelText + " - " + b.reader->readerIdText() + " @ " + device
                                 : modelText + " @ " + device);
    }

    void readerThatDoesNotAnswer()
    {
        Bench b;
        b.sim.goSilent();
        QVERIFY(b.open());
        const QString moduleBefore = b.reader->moduleName();

        // The failed heartbeat request does not end identification; the failed read of the reader
        // id after it does. That explains the two recorded frames and why one identification
        // remains pending.
        QCOMPARE(b.reader->initDevice(), int(RESULT_NO_RESPONSE));

        QCOMPARE(b.reader->currentState(), int(QzatReaderInterface::READER_STATE_NOT_RESPONDING));
        // The module name is built from the reader id, so without an id it has to stay as it was.
        QCOMPARE(b.reader->moduleName(), moduleBefore);
        QCOMPARE(b.reader->description(), QStringLiteral("Unknown"));
        QCOMPARE(b.reader->identificationPending(), 1);
        QVERIFY(!b.reader->isInitialized());
        QCOMPARE(b.reader->specificCalls, 0);
        // Nothing after the failed reader ID read.
        QCOMPARE(b.requests(), QList<QByteArray>({frame(0x03, 0x02, "0000fa"), frame(0x01, 0x01)}));
    }

    void requiredReadFailureEndsIdentification_data()
    {
        QTest::addColumn<int>("cmd2");
        QTest::addColumn<int>("framesSent");
        // The heartbeat request goes out first and the reads follow from 01 01 upwards, so failing
        // at id n leaves n + 1 frames: 3 for id 2, 5 for id 4 and 7 for id 6.
        QTest::newRow("type") << 0x02 << 3;
        QTest::newRow("software revision") << 0x04 << 5;
        QTest::newRow("current system") << 0x06 << 7;
    }

    void requiredReadFailureEndsIdentification()
    {
        QFETCH(int, cmd2);
        QFETCH(int, framesSent);
        Bench b;
        // A reply the query cannot use: the reader answered, so it is online.
        b.sim.scriptAlways(0x01, quint8(cmd2), SimResponse::reply(QByteArray()));
        QVERIFY(b.open());
        QCOMPARE(b.reader->initDevice(), int(RESULT_NOK));
        QCOMPARE(b.reader->currentState(), int(QzatReaderInterface::READER_STATE_ONLINE));
        QCOMPARE(b.requests().size(), framesSent);
        QVERIFY(!b.reader->isInitialized());
        // Supervision starts after the required reads, so a failure among them must leave the
        // timer stopped.
        QVERIFY(!b.reader->supervisionTimer()->isActive());
    }

    void readerInItsBootLoaderIsNotSupervised()
    {
        Bench b;
        b.sim.updateState([](SimReaderState &s) { s.system = SimReaderState::Bootloader; });
        QVERIFY(b.open());
        QCOMPARE(b.reader->initDevice(), int(RESULT_OK));
        QCOMPARE(b.reader->currentSystem(), 0);
        QCOMPARE(b.reader->currentSystemText(), QStringLiteral("Bootloader"));
        QVERIFY(!b.reader->supervisionTimer()->isActive());
        // The supervised heartbeat is not requested from a boot loader. The simulator therefore
        // still has type 0, set by the first frame of the identification.
        QVERIFY(!b.requests().contains(frame(0x03, 0x02, "0200fa")));
        QCOMPARE(b.sim.state().heartbeatType, quint8(0));
    }

    void optionalReadsFallBack()
    {
        Bench b;
        b.sim.updateState([](SimReaderState &s) {
            s.name = "Gate";
            s.location = "Hall";
            s.antennaCount = 4;
        });
        // The four reads fail in different ways: an answer of unusable content, silence and two
        // refusals. None of them ends the identification, and the fields get default values:
        // status 0, one antenna and an empty location.
        b.sim.scriptAlways(0x01, 0x07, SimResponse::reply(QByteArray::fromHex("77")));
        b.sim.scriptAlways(0x01, 0x08, SimResponse::silence());
        b.sim.scriptAlways(0x01, 0x10, SimResponse::failure(0x01));
        b.sim.scriptAlways(0x03, 0x35, SimResponse::failure(0x01));
        QVERIFY(b.open());
        QSignalSpy actions(b.reader, &QzatReaderInterface::changedAction);

        QCOMPARE(b.reader->initDevice(), int(RESULT_OK));
        QCOMPARE(b.reader->statusRegister(), qulonglong(0));
        QCOMPARE(int(b.reader->antennaCount()), 1);
        QCOMPARE(b.reader->readerName(), QStringLiteral("Gate"));
        QCOMPARE(b.reader->readerLocation(), QString());
        // The action signal stays away as well, so the missed reads are not visible to listeners.
        QCOMPARE(actions.count(), 0);
        // A missed optional read moves no state: the reader stays online.
        QCOMPARE(b.reader->currentState(), int(QzatReaderInterface::READER_STATE_ONLINE));

        // One antenna: the antenna exchanges are skipped.
        b.sim.clearRecording();
        // Both calls report success although nothing is sent. A caller cannot tell from the result
        // whether the reader took part.
        QCOMPARE(b.reader->setAntennaSequence({{1, 100}, {2, 200}}), int(RESULT_OK));
        QCOMPARE(b.reader->setWorkingAntenna(2), int(RESULT_OK));
        QVERIFY(b.requests().isEmpty());
    }

    void softwareRevisionChoosesRfCommandCodes_data()
    {
        QTest::addColumn<uint>("revision");
        QTest::addColumn<QByteArray>("setAttenuation");
        // The payload 0005 is the attenuation as two bytes; the revision changes the two command
        // bytes in front of it. The switch lies between 0x107 and 0x108, with bit 0x8000 ignored.
        QTest::newRow("0x107 keeps the newer codes") << 0x107u << frame(0x03, 0x04, "0005");
        QTest::newRow("0x108 takes the older ones") << 0x108u << frame(0x02, 0x81, "0005");
        QTest::newRow("test build 0x8108 counts as 0x108") << 0x8108u << frame(0x02, 0x81, "0005");
        QTest::newRow("test build 0x8107") << 0x8107u << frame(0x03, 0x04, "0005");
    }

    void softwareRevisionChoosesRfCommandCodes()
    {
        QFETCH(uint, revision);
        QFETCH(QByteArray, setAttenuation);
        Bench b;
        b.sim.updateState([revision](SimReaderState &s) { s.softwareRevision = revision; });
        QVERIFY(b.openIdentified());
        // The result is not checked here, because the point is which command code leaves the
        // reader.
        b.reader->setAttenuation(5);
        QCOMPARE(b.requests(), QList<QByteArray>{setAttenuation});
    }

    // --- state, action and their signals ----------------------------------------------------

    void resultsMoveTheState_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("restartsSupervision");
        // States are written as numbers: 0 is online, 1 offline and 3 not responding. RESULT_OK
        // and RESULT_NOT_SUPPORTED bring the reader online and restart supervision; RESULT_NOK
        // brings it online without a restart.
        QTest::newRow("ok") << int(RESULT_OK) << 0 << true;
        QTest::newRow("not supported") << int(RESULT_NOT_SUPPORTED) << 0 << true;
        QTest::newRow("nok: the reader answered") << int(RESULT_NOK) << 0 << false;
        QTest::newRow("device closed") << int(RESULT_DEVICE_CLOSED) << 1 << false;
        QTest::newRow("no response") << int(RESULT_NO_RESPONSE) << 3 << false;
        QTest::newRow("tag error") << int(RESULT_TAG_ERROR_A2) << 0 << false;
    }

    void resultsMoveTheState()
    {
        QFETCH(int, result);
        QFETCH(int, state);
        QFETCH(bool, restartsSupervision);
        Bench b;
        QVERIFY(b.openIdentified());
        // Starting from not responding makes a move to online visible, which would be hidden if
        // the reader were online already.
        b.reader->setState(QzatReaderInterface::READER_STATE_NOT_RESPONDING);
        // A tag error tells about the tag and not about the connection, so the expected state for
        // that row is the one set just above.
        if (result == RESULT_TAG_ERROR_A2)
            state = QzatReaderInterface::READER_STATE_NOT_RESPONDING; // no change
        QSignalSpy restarts(b.reader, &QzatReaderInterface::resetHeartBeat);

        b.reader->handleResult(result);
        QCOMPARE(b.reader->currentState(), state);
        QCOMPARE(restarts.count(), restartsSupervision ? 1 : 0);
    }

    void goingOfflineWhileScanning()
    {
        // The state machine works without a protocol handler, so these signals can be tested
        // without a connection. State and action are set before the log is connected and leave no
        // entries.
        TestReader r(nullptr);
        r.setState(QzatReaderInterface::READER_STATE_ONLINE);
        r.setAction(QzatReaderInterface::READER_ACTION_SCANNING);
        SignalLog log(&r);

        r.setState(QzatReaderInterface::READER_STATE_OFFLINE);
        // The order is fixed: the new state first, then the end of the action, and lostConnection
        // last, so a listener to that signal already finds the reader offline and without an
        // action.
        QCOMPARE(log.entries,
                 QStringList({"changedState(1)", "inventoryStoped", "changedAction(0)",
                              "lostConnection"}));
        // Setting the state it already has emits nothing, so one loss is not reported twice.
        r.setState(QzatReaderInterface::READER_STATE_OFFLINE);
        QCOMPARE(log.entries.size(), 4);
    }

    void actionChanges_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("signalsEmitted");
        // Actions are numbers: 0 is none, 1 idle and 2 scanning. The inventory signal comes before
        // changedAction.
        QTest::newRow("idle to scanning")
                << 1 << 2 << QStringList{"inventoryStarted", "changedAction(2)"};
        QTest::newRow("scanning to idle")
                << 2 << 1 << QStringList{"inventoryStoped", "changedAction(1)"};
        QTest::newRow("scanning to none")
                << 2 << 0 << QStringList{"inventoryStoped", "changedAction(0)"};
        // Leaving idle for none also emits inventoryStoped, although no inventory was running.
        QTest::newRow("idle to none")
                << 1 << 0 << QStringList{"inventoryStoped", "changedAction(0)"};
        // From none, the step to scanning emits changedAction alone; inventoryStarted belongs to
        // the step from idle to scanning.
        QTest::newRow("none to scanning") << 0 << 2 << QStringList{"changedAction(2)"};
        QTest::newRow("none to idle") << 0 << 1 << QStringList{"changedAction(1)"};
        QTest::newRow("unchanged") << 2 << 2 << QStringList{};
    }

    void actionChanges()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, signalsEmitted);
        TestReader r(nullptr);
        // Brings the reader to the starting action before the log exists, so that the entries
        // belong to the second change.
        r.setAction(from);
        SignalLog log(&r);
        r.setAction(to);
        QCOMPARE(log.entries, signalsEmitted);
        QCOMPARE(r.currentAction(), to);
    }

    void readerReportsItsState()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        SignalLog log(b.reader);

        b.sim.sendFrame(SimInterrupt::readerState(0x10));
        QTRY_COMPARE_WITH_TIMEOUT(log.entries,
                                  QStringList({"inventoryStarted", "changedAction(2)"}), 30000);
        // The second report of scanning changes nothing. The total must therefore reach 4 and not
        // more when the following idle report has been handled.
        b.sim.sendFrame(SimInterrupt::readerState(0x10));
        b.sim.sendFrame(SimInterrupt::readerState(0x00));
        QTRY_COMPARE_WITH_TIMEOUT(log.entries.size(), 4, 30000);
        QCOMPARE(log.entries.mid(2), QStringList({"inventoryStoped", "changedAction(1)"}));
        b.sim.sendFrame(SimInterrupt::readerState(0x01));
        // A report of 0x01 takes the reader offline with the full loss sequence. At least eight
        // entries are awaited and the four after the idle report are compared.
        QTRY_VERIFY_WITH_TIMEOUT(log.entries.size() >= 8, 30000);
        QCOMPARE(log.entries.mid(4, 4),
                 QStringList({"changedState(1)", "inventoryStoped", "changedAction(0)",
                              "lostConnection"}));
        QVERIFY(log.inReaderThread);
    }

    void cyclicInventorySignalsOnce()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        SignalLog log(b.reader);

        QCOMPARE(b.reader->startCyclicInventory(1000), int(RESULT_OK));
        QCOMPARE(log.entries, QStringList({"inventoryStarted", "changedAction(2)"}));
        // The payload is 01 for start and the argument 1000 as four bytes, 000003e8.
        QCOMPARE(b.requests(), QList<QByteArray>{frame(0x50, 0x02, "01000003e8")});
        QCOMPARE(b.reader->stopCyclicInventory(), int(RESULT_OK));
        QCOMPARE(log.entries.mid(2), QStringList({"inventoryStoped", "changedAction(1)"}));

        // A refused start leaves the action idle, so the log keeps its four entries and listeners
        // are not told of an inventory that does not run.
        b.sim.scriptOnce(0x50, 0x02, SimResponse::failure(0x05));
        QCOMPARE(b.reader->startCyclicInventory(0), int(RESULT_NOK));
        QCOMPARE(log.entries.size(), 4);
    }

    // --- heartbeat supervision --------------------------------------------------------------

    void heartBeatsKeepTheReaderOnlineAndAreAnswered()
    {
        TraceCollector traces;
        Bench b;
        QVERIFY(b.openIdentified());
        SignalLog log(b.reader);
        QSignalSpy beats(b.reader, &QzatReaderInterface::heartBeat);

        // Waits for two passed checks. With a check every 1000 ms and a heartbeat every 250 ms, at
        // least four heartbeats must have come by then.
        QTRY_VERIFY_WITH_TIMEOUT(traces.count("HeartBeat Check OK") >= 2, Timeout);
        QVERIFY(beats.count() >= 4);
        QTRY_VERIFY_WITH_TIMEOUT(b.sim.state().heartBeatsReceived >= 4, Timeout);
        // 90 01 without a payload is the program's answer to a heartbeat.
        QVERIFY(b.sim.receivedFrames().contains(frame(0x90, 0x01)));
        QVERIFY(traces.countContaining("[E] Heartbeat - after ") >= 4);
        QCOMPARE(log.count("lostConnection"), 0);
        QCOMPARE(b.reader->currentState(), int(QzatReaderInterface::READER_STATE_ONLINE));
    }

    void filteredHeartBeatStillSupervises()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        b.reader->accepting = false;
        QSignalSpy beats(b.reader, &QzatReaderInterface::heartBeat);
        QSignalSpy lost(b.reader, &QzatReaderInterface::lostConnection);
        // Five answered heartbeats take about 1250 ms, longer than one check period of 1000 ms.
        // The filter thus suppresses the signal but neither the answer nor the supervision.
        QTRY_VERIFY_WITH_TIMEOUT(b.sim.state().heartBeatsReceived >= 5, Timeout);
        QCOMPARE(beats.count(), 0);
        QCOMPARE(lost.count(), 0);
    }

    void silentReaderGoesOfflineOnce_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("serial") << "serial";
        QTest::newRow("tcp") << "tcp";
    }

    void silentReaderGoesOfflineOnce()
    {
        QFETCH(QString, transport);
        TraceCollector traces;
        Bench b;
        QVERIFY(b.openIdentified(transport));
        // Supervision has to be seen working before the reader falls silent; otherwise the loss
        // could be blamed on a check that had no heartbeats yet.
        QTRY_VERIFY_WITH_TIMEOUT(traces.count("HeartBeat Check OK") >= 1, Timeout);
        SignalLog log(b.reader);

        b.sim.goSilent();
        QTRY_COMPARE_WITH_TIMEOUT(log.count("lostConnection"), 1, Timeout);
        // Entering offline ends the action, idle included.
        QCOMPARE(log.entries,
                 QStringList({"changedState(1)", "inventoryStoped", "changedAction(0)",
                              "lostConnection"}));
        QCOMPARE(traces.count("WARNING: HeartBeat Check ERROR"), 1);
        QCOMPARE(traces.countContaining(b.reader->description()
                                        + " - Did not receive heartbeat for "),
                 1);
        QCOMPARE(traces.countContaining("ms -> going offline"), 1);

        // The device is released: nothing is sent any more, and the loss is not told again.
        QCOMPARE(b.reader->setAttenuation(3), int(RESULT_DEVICE_CLOSED));
        b.reader->deviceWasRemoved();
        QCoreApplication::processEvents();
        QCOMPARE(log.count("lostConnection"), 1);
        QCOMPARE(b.reader->currentState(), int(QzatReaderInterface::READER_STATE_OFFLINE));
    }

    void heartBeatAfterReleaseIsIgnored()
    {
        TraceCollector traces;
        Bench b;
        QVERIFY(b.openIdentified());
        b.reader->destroy();
        QCOMPARE(b.reader->currentState(), int(QzatReaderInterface::READER_STATE_OFFLINE));
        // Traces of the release itself are dropped, so the count of NOK below covers just the late
        // heartbeat and the deletion.
        traces.clear();

        // One the worker queued just before it stopped, delivered now.
        QVERIFY(QMetaObject::invokeMethod(b.reader, "heartBeatSlot"));
        QCOMPARE(b.reader->currentState(), int(QzatReaderInterface::READER_STATE_OFFLINE));
        b.owner.reset();
        QCOMPARE(traces.countContaining("NOK"), 0);
    }

    void readerFallsSilentDuringABlockingCommand()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        SignalLog log(b.reader);

        b.sim.goSilent();
        ushort maximum = 0;
        QCOMPARE(b.reader->getMaxAttenuation(maximum), int(RESULT_NO_RESPONSE));
        // A missing answer moves the state to not responding and nothing more. The loss is left to
        // the supervision, which reports it when its check finds no heartbeat.
        QCOMPARE(log.entries, QStringList{"changedState(3)"});

        // A heartbeat still on its way may bring it online once more before the loss.
        QTRY_COMPARE_WITH_TIMEOUT(log.count("lostConnection"), 1, Timeout);
        // A late heartbeat can add entries in between, so the last four are compared instead of
        // the whole log.
        QCOMPARE(log.entries.mid(log.entries.size() - 4),
                 QStringList({"changedState(1)", "inventoryStoped", "changedAction(0)",
                              "lostConnection"}));
        QCOMPARE(b.reader->currentState(), int(QzatReaderInterface::READER_STATE_OFFLINE));
        QVERIFY(log.inReaderThread);
    }

    void longCommandWithHeartBeatsStaysOnline()
    {
        TraceCollector traces;
        Bench b;
        QVERIFY(b.openIdentified());
        SignalLog log(b.reader);
        // Longer than a supervision period; the heartbeats wait in the event queue meanwhile.
        b.sim.scriptOnce(0x03, 0xFF, SimResponse::ok().delayed(1300));

        QByteArray reply;
        QCOMPARE(b.reader->bootloaderCommand(reply, QByteArray::fromHex("55")), int(RESULT_OK));
        // Counted after the command returns, so the wait below needs a check that ran after the
        // blocking time and not one from before it.
        const int checks = traces.count("HeartBeat Check OK");
        // The overdue check right after the command finds the heartbeats that waited.
        QTRY_VERIFY_WITH_TIMEOUT(traces.count("HeartBeat Check OK") > checks, Timeout);
        QCOMPARE(log.count("lostConnection"), 0);
    }

    void supervisionTimeoutBeforeIdentificationDoesNothing()
    {
        Bench b;
        QVERIFY(b.open());
        SignalLog log(b.reader);
        // Called directly, as if the timer had run out. Without a finished identification the
        // missing heartbeats must not count as a loss, and the timer must not be started.
        b.reader->heartBeatTimeOut();
        QVERIFY(log.entries.isEmpty());
        QVERIFY(!b.reader->supervisionTimer()->isActive());
    }

    void switchingSupervisionOffStaysOff()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        QCOMPARE(b.reader->setHeartBeat(false, 250), int(RESULT_OK));
        // The frame is the same as for supervision switched on: the reader goes on sending
        // heartbeats every 250 ms, and false stops the check on the program's side.
        QCOMPARE(b.requests(), QList<QByteArray>{frame(0x03, 0x02, "0200fa")});
        // The restart that the successful command queued must not switch it on again.
        QCoreApplication::processEvents();
        QVERIFY(!b.reader->supervisionTimer()->isActive());
    }

    void restoringFactorySettingsSetsTheSlowHeartBeat()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        // The refusal comes first to show that the heartbeat request depends on success: no second
        // frame is sent and the interval stays at 250 ms.
        b.sim.scriptOnce(0x03, 0x20, SimResponse::failure(0x01));
        QCOMPARE(b.reader->restoreFactorySettings(), int(RESULT_NOK));
        QCOMPARE(b.requests(), QList<QByteArray>{frame(0x03, 0x20)});
        QCOMPARE(b.reader->heartBeatInterval(), 250);

        b.sim.clearRecording();
        QCOMPARE(b.reader->restoreFactorySettings(), int(RESULT_OK));
        // 0203e8 is heartbeat type 2 with an interval of 1000 ms. The check period follows it to 4
        // * 1000 = 4000 ms.
        QCOMPARE(b.requests(), QList<QByteArray>({frame(0x03, 0x20), frame(0x03, 0x02, "0203e8")}));
        QCOMPARE(b.reader->heartBeatInterval(), 1000);
        QCOMPARE(b.reader->supervisionTimer()->interval(), 4000);
        QVERIFY(b.reader->supervisionTimer()->isActive());
    }

    // --- losing and releasing the device ----------------------------------------------------

    void lostDeviceIsHandledInTheReaderThread_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("serial") << "serial";
        QTest::newRow("tcp") << "tcp";
    }

    void lostDeviceIsHandledInTheReaderThread()
    {
        QFETCH(QString, transport);
        Bench b;
        QVERIFY(b.openIdentified(transport));
        // Scanning is set locally, without a request, so that the loss has a running action to
        // end.
        b.reader->setAction(QzatReaderInterface::READER_ACTION_SCANNING);
        SignalLog log(b.reader);

        b.sim.dropClient();
        QTRY_COMPARE_WITH_TIMEOUT(log.count("lostConnection"), 1, Timeout);
        QCOMPARE(log.entries,
                 QStringList({"changedState(1)", "inventoryStoped", "changedAction(0)",
                              "lostConnection"}));
        QVERIFY(log.inReaderThread);
        // A command after the loss returns at once with the closed result and does not wait for a
        // timeout.
        QCOMPARE(b.reader->reboot(), int(RESULT_DEVICE_CLOSED));
    }

    void destroyReleasesWithoutLoss()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        SignalLog log(b.reader);

        b.reader->destroy();
        // The second call asks for deletion again but does not repeat the state and action
        // signals, as the reader is already offline and without an action. A deliberate release
        // does not emit lostConnection.
        b.reader->destroy();
        QCOMPARE(log.entries,
                 QStringList({"changedState(1)", "inventoryStoped", "changedAction(0)",
                              "requestForDelete", "requestForDelete"}));
        QVERIFY(b.sim.waitForNoClient(Timeout));
        QCOMPARE(b.reader->switchSystem(), int(RESULT_DEVICE_CLOSED));
        QCOMPARE(b.reader->reboot(), int(RESULT_DEVICE_CLOSED));
        // Gives events left over from closing the device a chance to run before the absence of
        // lostConnection is checked.
        QCoreApplication::processEvents();
        QCOMPARE(log.count("lostConnection"), 0);
    }

    void rebootAndSwitchSystemReturnOnceQueued()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        SignalLog log(b.reader);
        QCOMPARE(b.reader->reboot(), int(RESULT_OK));
        QCOMPARE(b.reader->switchSystem(), int(RESULT_OK));
        // Both calls return without waiting for an answer, so the simulator may not have received
        // the frames yet when they are done.
        QVERIFY(b.sim.waitForFrames(2, Timeout));
        QCOMPARE(b.requests(), QList<QByteArray>({frame(0x03, 0x01), frame(0x03, 0xFE)}));
        QVERIFY(!log.entries.contains("changedState(1)"));
    }

    void deletingAnOnlineReaderTakesItOffline()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        SignalLog log(b.reader);
        // The log outlives the reader and so records what the destructor emits. Unlike destroy(),
        // deletion while online reports lostConnection. The alias in Bench must not be used from
        // here on.
        b.owner.reset();
        QCOMPARE(log.entries,
                 QStringList({"changedState(1)", "inventoryStoped", "changedAction(0)",
                              "lostConnection"}));
        QVERIFY(b.sim.waitForNoClient(Timeout));
    }

    // --- interrupts -------------------------------------------------------------------------

    void interruptsBecomeReaderSignals()
    {
        TraceCollector traces;
        Bench b;
        QVERIFY(b.openIdentified());
        QSignalSpy status(b.reader, &QzatReaderInterface::changedStatusRegister);
        QSignalSpy gpio(b.reader, &QzatReaderInterface::changedGpioValues);
        QSignalSpy tags(b.reader, &QzatReaderInterface::cyclicInventory);

        // The value needs more than 32 bits, which shows that the upper half survives the signal,
        // the stored register and the 16-digit trace.
        b.sim.sendFrame(SimInterrupt::statusRegister(0x0000000100010010ULL));
        QVERIFY(status.wait(Timeout));
        QCOMPARE(status.at(0).at(0).toULongLong(), 0x0000000100010010ULL);
        QCOMPARE(b.reader->statusRegister(), qulonglong(0x0000000100010010ULL));
        QCOMPARE(traces.count("[E] StatusRegisterChanged 0000000100010010"), 1);

        b.sim.sendFrame(SimInterrupt::gpioValues(0xA));
        QVERIFY(gpio.wait(Timeout));
        QCOMPARE(quint32(b.reader->gpioValues()), quint32(0xA));
        QCOMPARE(traces.count("[E] GpioValuesChanged 0000000a"), 1);

        // The tag event combines several sources: the id as text with dashes, the tag type from
        // the reader, the converted RSSI and the name that the line gives to trigger 2. RSSI 20
        // and 10 are 14 0a in hex.
        b.sim.sendFrame(SimInterrupt::cyclicInventory(SimTagEventBuilder()
                                                              .tagId(QByteArray::fromHex("3000aa"))
                                                              .rssi(20, 10)
                                                              .trigger(2)
                                                              .items()));
        QVERIFY(tags.wait(Timeout));
        const auto tag = tags.at(0).at(0).value<QzatGlobal::TagReadEvent>();
        QCOMPARE(tag.tagIdText, QStringLiteral("30-00-AA"));
        QCOMPARE(tag.tagType, b.reader->readerTagType());
        QCOMPARE(tag.rssi, QByteArray::fromHex("64140a"));
        QCOMPARE(tag.triggerName, QStringLiteral("trigger 2"));
        QCOMPARE(traces.countContaining("[E] CyclicInventory [3000aa]"), 1);

        b.sim.sendFrame(SimInterrupt::notification(0x04, QByteArray::fromHex("0a0b")));
        b.sim.sendFrame(SimInterrupt::application(QByteArray::fromHex("c0de")));
        b.sim.sendFrame(SimInterrupt::bootUp(true));
        // Boot-up was sent last of the three, so once its trace exists the other two have been
        // handled and can be counted without another wait.
        QTRY_COMPARE_WITH_TIMEOUT(traces.count("[E] bootUp Finished"), 1, Timeout);
        QCOMPARE(traces.count("[E] Notification [04] 0a0b"), 1);
        QCOMPARE(traces.count("[E] Application Interrupt c0de"), 1);
    }

    void exclusiveReceiverTakesTheTags()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        QSignalSpy shared(b.reader, &QzatReaderInterface::cyclicInventory);
        // Connecting this spy is what makes the difference: with a receiver on the exclusive
        // signal, the shared one no longer gets the tags.
        QSignalSpy exclusive(b.reader, &QzatReaderInterface::exclusive_cyclicInventory);
        b.sim.sendFrame(SimInterrupt::cyclicInventory(SimTagEventBuilder().tagId("\x01").items()));
        QVERIFY(exclusive.wait(Timeout));
        QCOMPARE(shared.count(), 0);
    }

    void filtersDropEvents()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        // Switched off after identification, so that the values read there are already in place.
        b.reader->accepting = false;
        QSignalSpy status(b.reader, &QzatReaderInterface::changedStatusRegister);
        QSignalSpy gpio(b.reader, &QzatReaderInterface::changedGpioValues);
        QSignalSpy tags(b.reader, &QzatReaderInterface::cyclicInventory);
        QSignalSpy state(b.reader, &QzatReaderInterface::changedAction);

        b.sim.sendFrame(SimInterrupt::statusRegister(1));
        b.sim.sendFrame(SimInterrupt::gpioValues(1));
        b.sim.sendFrame(SimInterrupt::cyclicInventory(SimTagEventBuilder().tagId("\x01").items()));
        // A state report is not filtered; once it has arrived, so have the ones before it.
        b.sim.sendFrame(SimInterrupt::readerState(0x10));
        QVERIFY(state.wait(Timeout));
        QCOMPARE(status.count() + gpio.count() + tags.count(), 0);
        // The dropped report did not reach the stored register either; it still holds the 0 read
        // at identification.
        QCOMPARE(b.reader->statusRegister(), qulonglong(0));
    }

    // --- status register texts --------------------------------------------------------------

    void statusRegisterBitNames()
    {
        Bench b;
        // 0x100010011 has bits 0, 4, 16 and 32 set. They are listed in ascending order, with
        // unnamed bits shown by number alone, and the extra lines of the reader line follow at the
        // end.
        b.sim.updateState([](SimReaderState &s) { s.statusRegister = 0x100010011ULL; });
        QVERIFY(b.openIdentified());
        b.reader->nameBit(4, "EEPROM_STATUS_BIT");
        b.reader->nameBit(16, "AS399X_STATUS_BIT");
        b.reader->extraStatusLines = QStringList{"0 resets"};
        QCOMPARE(b.reader->statusRegisterBitNames(),
                 QStringList({"Bit #00 = ", "Bit #04 = EEPROM_STATUS_BIT",
                              "Bit #16 = AS399X_STATUS_BIT", "Bit #32 = ", "0 resets"}));

        // With no bits set there is nothing to list but the extra lines, and no connection is
        // needed for that.
        TestReader idle(nullptr);
        idle.extraStatusLines = QStringList{"only this"};
        QCOMPARE(idle.statusRegisterBitNames(), QStringList{"only this"});
    }

    // --- forwarding -------------------------------------------------------------------------

    void forwardsAndKeepsWhatSucceeded()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        QSignalSpy names(b.reader, &QzatReaderInterface::changedReaderName);

        QCOMPARE(b.reader->setReaderName("Dock 3"), int(RESULT_OK));
        QCOMPARE(b.reader->readerName(), QStringLiteral("Dock 3"));
        QCOMPARE(names.count(), 1);
        QCOMPARE(b.sim.state().name, QStringLiteral("Dock 3"));

        // After the refusal, both the name held by the reader and the number of signals must be as
        // they were after the first call. The name is taken over on success only.
        b.sim.scriptOnce(0x03, 0x32, SimResponse::failure(0x01));
        QCOMPARE(b.reader->setReaderName("Dock 4"), int(RESULT_NOK));
        QCOMPARE(b.reader->readerName(), QStringLiteral("Dock 3"));
        QCOMPARE(names.count(), 1);

        QCOMPARE(b.reader->unsupportedOperation(7), int(RESULT_NOT_SUPPORTED));

        ulong mask = 0, output = 0, input = 0;
        QCOMPARE(b.reader->getGPIOCaps(mask, output, input), int(RESULT_OK));
        // Compared with the simulator's own value, so the test does not depend on a particular pin
        // mask.
        QCOMPARE(quint32(mask), b.sim.state().gpioMask);
        QCOMPARE(b.reader->setGPIO(0x4), int(RESULT_OK));
        QCOMPARE(b.reader->switchCommInterface(1), int(RESULT_OK));
        QCOMPARE(b.sim.state().commInterface, quint8(1));
    }

    void singleInventoryGivesTagReadEvents()
    {
        Bench b;
        QVERIFY(b.openIdentified());
        const QList<QByteArray> events{SimTagEventBuilder().tagId("\xaa").items(),
                                       SimTagEventBuilder().tagId("\xbb").antenna(2).items()};
        b.sim.scriptOnce(0x50, 0x01,
                         SimResponse::reply(SimTagEventBuilder::singleInventoryPayload(2, events)));
        QList<QzatGlobal::TagReadEvent> tags;
        // A leftover entry is put into the list first. The final size of 2 instead of 3 shows that
        // the call replaces the contents and does not append.
        tags.append(QzatGlobal::TagReadEvent());
        QCOMPARE(b.reader->doSingleInventory(tags), int(RESULT_OK));
        QCOMPARE(tags.size(), 2);
        QCOMPARE(tags.at(0).tagIdText, QStringLiteral("AA"));
        QCOMPARE(tags.at(1).tagIdText, QStringLiteral("BB"));
        // The antenna was given for the second event alone, and the flag tells that the field was
        // part of the answer.
        QVERIFY(tags.at(1).hasAntenna);
    }
};

// Runs with a core application, which provides the event loop for timers and queued signals
// without a GUI.
QTEST_GUILESS_MAIN(TstZatReader)
#include "tst_zatreader.moc"
