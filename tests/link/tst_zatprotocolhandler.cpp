/*
 * Checks QzatProtocolHandlerZAT by letting it talk to a scripted reader and comparing the exact
 * bytes, result codes, signals and trace lines. A Link holds both ends: `handler` sends the
 * commands, while `sim` records the frames it gets and plays back scripted or raw ones. Answers to
 * commands are collected by a blocking call on the handler, whereas interrupt frames come back as
 * signals that SignalLog turns into text. Those signals need the event loop to run, so tests wait
 * for them with the QTRY macros. Scripts have to be set before the command that they answer is
 * sent.
 */
#include "connectionfixture.h"
#include "ptypair.h"
#include "queuedsignalcounter.h"
#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "simreader.h"
#include "simresponse.h"
#include "tracecollector.h"

#include <QLocalSocket>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUuid>
#include <QtTest>

#include <type_traits>

#include <memory>

namespace {

// A GPIO interrupt that rows append to know that everything before it was parsed.
const QByteArray sentinel = QByteArray::fromHex("5a4154019009020403deadbeef04f4");
// The payload deadbeef of the sentinel frame as SignalLog writes it: 0xdeadbeef is 3735928559. No
// data row uses that value, so this text in the log can come from the sentinel alone.
const QString sentinelText = QStringLiteral("gpioValuesChanged(3735928559)");

// Every interrupt signal as text, with the thread it arrived in.
class SignalLog : public QObject
{
public:
    // The log is the context object of each connection, so the lambdas run in the thread the log
    // lives in and the connections end when the log is destroyed. Tests declare the log after the
    // Link, which means it goes first and the handler cannot call into a dead log.
    explicit SignalLog(QzatProtocolHandlerZAT *h)
    {
        connect(h, &QzatProtocolHandlerZAT::heartBeat, this, [this] { add("heartBeat()"); });
        // The event is stored through its toString(), so the expected texts in interrupts_data()
        // depend on that format too, for example "[aabbcc] (ANTENNA: 2)".
        connect(h, &QzatProtocolHandlerZAT::cyclicInventory, this,
                [this](QzatGlobal::TagEvent e) { add("cyclicInventory(" + e.toString() + ")"); });
        connect(h, &QzatProtocolHandlerZAT::stateChanged, this,
                [this](int s) { add(QStringLiteral("stateChanged(%1)").arg(s)); });
        connect(h, &QzatProtocolHandlerZAT::statusRegisterChanged, this,
                [this](qulonglong v) { add(QStringLiteral("statusRegisterChanged(%1)").arg(v)); });
        connect(h, &QzatProtocolHandlerZAT::bootUpFinished, this, [this](bool f) {
            add(QStringLiteral("bootUpFinished(%1)").arg(f ? "true" : "false"));
        });
        connect(h, &QzatProtocolHandlerZAT::notification, this, [this](uchar id, QByteArray d) {
            // The id is a uchar and arg() writes it as a decimal number; the data follows as hex.
            // Id 5 with the bytes aa bb gives "notification(5,aabb)", and no data leaves nothing
            // after the comma.
            add(QStringLiteral("notification(%1,%2)").arg(id).arg(QString(d.toHex())));
        });
        connect(h, &QzatProtocolHandlerZAT::applicationInterrupt, this,
                [this](QByteArray d) { add("applicationInterrupt(" + d.toHex() + ")"); });
        connect(h, &QzatProtocolHandlerZAT::gpioValuesChanged, this,
                [this](ulong v) { add(QStringLiteral("gpioValuesChanged(%1)").arg(v)); });
    }
    // Kept in order of arrival, so that a test can compare the whole list and notice an extra,
    // missing or swapped signal.
    QStringList entries;
    // Starts true and stays true with no signals at all, so it means something only once an entry
    // has been logged.
    bool allInOwnerThread = true;

private:
    void add(const QString &entry)
    {
        entries.append(entry);
        // The old value is part of the condition: one signal in a foreign thread makes the flag
        // false for good, and later correct ones cannot hide it.
        allInOwnerThread = allInOwnerThread && QThread::currentThread() == thread();
    }
};

using Link = ConnectionFixture;

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that need a connection open a Link of their own, for each row as
// well, so scripts, queued replies and lastSent() do not carry over.
class TstZatProtocolHandler : public QObject
{
    Q_OBJECT

private slots:
    // The worker runs until the destructor's first line: a subclass part would be gone
    // before it stops, so there may be none (tests set the timeouts through setters).
    void connectionCannotBeSubclassed()
    {
        QVERIFY(std::is_final<QzatProtocolHandlerZAT>::value);
        // The setters have to work before there is any device, hence the null pointer here.
        QzatProtocolHandlerZAT handler(nullptr, QzatGlobal::DEVICE_TCP);
        handler.setResponseTimeout(123);
        handler.setPendingTimeout(456);
        QCOMPARE(handler.responseTimeout(), 123);
        QCOMPARE(handler.pendingTimeout(), 456);
    }

    void exchangeOverEveryTransport_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<int>("timeout");
        QTest::newRow("serial") << "serial" << 1000;
        QTest::newRow("tcp") << "tcp" << 2000;
        QTest::newRow("local") << "local" << 1000;
    }

    void exchangeOverEveryTransport()
    {
        QFETCH(QString, transport);
        QFETCH(int, timeout);
        Link link;
        QVERIFY(transport == "serial"        ? link.open(Link::Serial)
                        : transport == "tcp" ? link.open(Link::Tcp)
                                             : link.open(Link::Local));
        // The default wait for a reply depends on the transport: 2000 ms for TCP, 1000 ms for
        // serial and local. The wait for a pending result is 10000 ms on all three.
        QCOMPARE(link.handler->responseTimeout(), timeout);
        QCOMPARE(link.handler->pendingTimeout(), 10000);

        // The frames here carry group 01, id 02, then 02 and a length byte, then 03 and the
        // payload, then 04 and a checksum. The checksum is the XOR of all bytes before it:
        // 5a^41^54^01^01^02^02^01^03^00^04 gives 49. Changing any byte of a hand-written frame
        // means working out its last byte again.
        link.sim.scriptAlways(0x01, 0x02,
                              SimResponse::raw(QByteArray::fromHex("5a4154010102020103000449")));
        QByteArray reply;
        QCOMPARE(link.handler->sendCommandWaitForResponse(0x01, 0x02, QByteArray::fromHex("000001"),
                                                          10000, "Get Thing", reply),
                 int(RESULT_OK));
        QCOMPARE(reply, QByteArray::fromHex("00"));
        QCOMPARE(link.sim.receivedFrames(),
                 QList<QByteArray>{QByteArray::fromHex("5a4154010102020303000001044a")});
        QCOMPARE(link.handler->lastSent(), QByteArray::fromHex("5a4154010102020303000001044a"));
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("reply");

        // A frame without payload leaves out the 03 as well: length 00 is followed directly by 04.
        // The call still succeeds, so an empty reply is not a sign of failure.
        QTest::newRow("empty payload")
                << QByteArray::fromHex("5a41540101020200044b") << int(RESULT_OK) << QByteArray();
        QTest::newRow("one byte") << QByteArray::fromHex("5a4154010102020103000449")
                                  << int(RESULT_OK) << QByteArray::fromHex("00");
        // The payload runs from ff down to 38, so it holds no 04 that could pass for the end of
        // the frame. It does hold 5a, the first start byte, which must not begin a new frame in
        // the middle of a payload.
        QByteArray big;
        for (int i = 0; i < 200; ++i)
            big.append(char(0xff - i));
        QTest::newRow("200 bytes, no end byte")
                << QzatProtocolHandlerZAT::buildFrame(0x01, 0x02, big) << int(RESULT_OK) << big;
        // The bytes 00 and ff in front of the frame must be skipped until the start byte 5a turns
        // up, without costing the reply behind them.
        QTest::newRow("reply split by noise") << QByteArray::fromHex("00ff5a4154010102020103000449")
                                              << int(RESULT_OK) << QByteArray::fromHex("00");
        // A valid frame with another id (03 instead of 02) must not satisfy the waiting call,
        // which then runs into its timeout. The same holds for the interrupt in the next row.
        QTest::newRow("other command only") << QByteArray::fromHex("5a4154010103020103000448")
                                            << int(RESULT_NO_RESPONSE) << QByteArray();
        QTest::newRow("interrupt only") << QByteArray::fromHex("5a41540190010201030004db")
                                        << int(RESULT_NO_RESPONSE) << QByteArray();
    }

    void replies()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, result);
        QFETCH(QByteArray, reply);
        Link link;
        QVERIFY(link.open(Link::Tcp));
        TraceCollector traces;
        link.sim.scriptAlways(0x01, 0x02, SimResponse::raw(answer));
        // Filled beforehand to show that the call overwrites the reply in every case: after a
        // timeout it must be empty and not hold old data.
        QByteArray got("untouched");
        // The 300 ms are spent in full by the rows that expect no response, so the value is kept
        // short.
        QCOMPARE(link.handler->sendCommandWaitForResponse(0x01, 0x02, QByteArray(), 300,
                                                          "Get Thing", got),
                 result);
        QCOMPARE(got, reply);
        QCOMPARE(link.sim.receivedFrames().at(0), QByteArray::fromHex("5a41540101020200044b"));
        QCOMPARE(traces.count("ERROR: Get Thing - NOK - Resp | Sent: 5a41540101020200044b"),
                 result == RESULT_NO_RESPONSE ? 1 : 0);
    }

    void lateReplyIsDroppedNotTaken()
    {
        Link link;
        QVERIFY(link.open(Link::Tcp));
        // Silence for one request makes A time out after 100 ms. Its answer is then sent by hand
        // below, when nobody is waiting for it.
        link.sim.scriptOnce(0x01, 0x02, SimResponse::silence());
        QByteArray reply;
        QCOMPARE(
                link.handler->sendCommandWaitForResponse(0x01, 0x02, QByteArray(), 100, "A", reply),
                int(RESULT_NO_RESPONSE));
        // The answer to A arrives late, before B is asked.
        link.sim.sendRaw(QByteArray::fromHex("5a4154010102020103000449"));
        link.sim.scriptAlways(0x01, 0x03,
                              SimResponse::raw(QByteArray::fromHex("5a4154010103020103000448")));
        // B gets its own reply although the one to A came in first. As the stream keeps its order,
        // B's reply also shows that the late frame has been parsed by the time A is asked again.
        QCOMPARE(link.handler->sendCommandWaitForResponse(0x01, 0x03, QByteArray(), 10000, "B",
                                                          reply),
                 int(RESULT_OK));
        QCOMPARE(reply, QByteArray::fromHex("00"));

        // Asking A again drops the stale answer and takes the new one.
        link.sim.scriptAlways(0x01, 0x02,
                              SimResponse::raw(QByteArray::fromHex("5a415401010202020300aa04e0")));
        QCOMPARE(link.handler->sendCommandWaitForResponse(0x01, 0x02, QByteArray(), 10000, "A",
                                                          reply),
                 int(RESULT_OK));
        QCOMPARE(reply, QByteArray::fromHex("00aa"));
    }

    void oversizedPayloadIsRefused()
    {
        Link link;
        QVERIFY(link.open(Link::Tcp));
        // Commands nobody waits for get no answer, which could race the end of the test.
        link.sim.scriptAlways(0x01, 0x02, SimResponse::silence());
        link.sim.scriptAlways(0x01, 0x03, SimResponse::silence());
        // The length byte of a frame can name at most 255, so 256 bytes is the first size that
        // does not fit. The plain send reports this as 1, the waiting call as RESULT_NOK.
        QCOMPARE(link.handler->sendCommand(0x01, 0x02, QByteArray(256, '\x11')), 1);
        QByteArray reply;
        QCOMPARE(link.handler->sendCommandWaitForResponse(0x01, 0x02, QByteArray(300, '\x11'), 100,
                                                          "Too Long", reply),
                 int(RESULT_NOK));
        QCOMPARE(link.handler->lastSent(), QByteArray());
        // A valid command after the refused ones marks the end of the stream: if any part of them
        // had been written, it would reach the simulator before this frame and show up in the two
        // checks below.
        QCOMPARE(link.handler->sendCommand(0x01, 0x03, QByteArray()), 0);
        QVERIFY(link.sim.waitForFrames(1, 10000));
        QCOMPARE(link.sim.receivedFrames(),
                 QList<QByteArray>{QByteArray::fromHex("5a41540101030200044a")});
        QCOMPARE(link.sim.rejectedBytes(), QByteArray());
    }

    void closedDevice()
    {
        Link link;
        QVERIFY(link.open(Link::Tcp));
        // Commands nobody waits for get no answer, which could race the end of the test.
        link.sim.scriptAlways(0x01, 0x02, SimResponse::silence());
        link.sim.scriptAlways(0x01, 0x03, SimResponse::silence());
        // Gives lastSent() a known value while the device is open. The end of the test expects the
        // same frame, because sends refused on a closed device must not replace it.
        QCOMPARE(link.handler->sendCommand(0x01, 0x02, QByteArray()), 0);
        // Connected before the client is dropped, so the signal cannot be missed.
        QueuedSignalCounter closed(link.handler.get(), &QzatProtocolHandler::deviceClosed);
        link.sim.dropClient();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 10000);

        TraceCollector traces;
        QByteArray reply;
        QCOMPARE(link.handler->sendCommandWaitForResponse(0x01, 0x03, QByteArray(), 1000,
                                                          "Get Thing", reply),
                 int(RESULT_DEVICE_CLOSED));
        QCOMPARE(link.handler->sendCommandWithoutResponse(0x01, 0x03, QByteArray(), "Reboot"),
                 int(RESULT_DEVICE_CLOSED));
        QCOMPARE(traces.count("ERROR: Get Thing - NOK - Send"), 1);
        QCOMPARE(traces.count("ERROR: Reboot - NOK - Send"), 1);
        QCOMPARE(link.handler->lastSent(), QByteArray::fromHex("5a41540101020200044b"));
    }

    // A caller blocked on a reply when the peer goes away returns and does not hang.
    void lossWhileWaiting()
    {
        Link link;
        QVERIFY(link.open(Link::Local));
        link.sim.scriptAlways(0x01, 0x02, SimResponse::silence());
        // The main thread is about to block, so a second one has to cut the connection. It waits
        // for the command frame first, which puts the loss after the send. The lambda captures
        // `link` by reference and must therefore finish before the test returns.
        QThread *closer = QThread::create([&] {
            link.sim.waitForFrames(1, 10000);
            link.sim.dropClient();
        });
        closer->start();
        QByteArray reply;
        const int result = link.handler->sendCommandWaitForResponse(0x01, 0x02, QByteArray(), 500,
                                                                    "Get Thing", reply);
        // Both codes are right, since it depends on timing whether the caller notices the closed
        // device or reaches its 500 ms first. What counts is that it returns.
        QVERIFY(result == RESULT_NO_RESPONSE || result == RESULT_DEVICE_CLOSED);
        // A QThread must not be deleted while it is still running.
        closer->wait();
        delete closer;
        // The blocked call may return before the loss has been handled in full, so the flag is
        // polled with the event loop running. After that the outcome is certain:
        // RESULT_DEVICE_CLOSED.
        QTRY_VERIFY_WITH_TIMEOUT(link.handler->deviceRemoved(), 10000);
        QCOMPARE(link.handler->sendCommandWaitForResponse(0x01, 0x02, QByteArray(), 500, "Again",
                                                          reply),
                 int(RESULT_DEVICE_CLOSED));
    }

    void parserErrorResend_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("resend");
        QTest::addColumn<QString>("errorLine");

        // The length says 03, but 05 follows where 03 should open the payload. The error line
        // lists the 8 bytes accepted before the offending one and leaves that byte out; the other
        // rows follow the same pattern.
        QTest::newRow("wrong payload start byte")
                << QByteArray::fromHex("5a415401010202030500") << true
                << "ERROR: Got a parser error in state "
                   "PAYLOAD_START_BYTE MSG: (8)  5a41540101020203";
        QTest::newRow("wrong end byte") << QByteArray::fromHex("5a41540101020201030005") << true
                                        << "ERROR: Got a parser error in state "
                                           "CHECKSUM_START_BYTE MSG: (10)  5a415401010202010300";
        // The XOR of the first nine bytes is 4b, so 4c fails. This is the row that also expects
        // the separate "CHECKSUM NOK!!" trace.
        QTest::newRow("checksum mismatch") << QByteArray::fromHex("5a41540101020200044c") << true
                                           << "ERROR: Got a parser error in state CHECKSUM MSG: "
                                              "(9)  5a4154010102020004";
        // An error this early causes no resend, even though group and id were already read. The
        // three rows above fail after the length byte, and those do resend.
        QTest::newRow("wrong length start byte")
                << QByteArray::fromHex("5a4154010102030004") << false
                << "ERROR: Got a parser error in state "
                   "LENGTH_START_BYTE MSG: (6)  5a4154010102";
        QTest::newRow("wrong second start byte")
                << QByteArray::fromHex("5a4254010102020004") << false
                << "ERROR: Got a parser error in state "
                   "START_BYTE_2 MSG: (1)  5a";
    }

    void parserErrorResend()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, resend);
        QFETCH(QString, errorLine);
        Link link;
        QVERIFY(link.open(Link::Tcp));
        link.sim.scriptAlways(0x01, 0x03, SimResponse::silence());
        SignalLog log(link.handler.get());
        TraceCollector traces;

        // Every copy of the command is answered with the same broken reply.
        link.sim.scriptAlways(0x01, 0x02, SimResponse::raw(answer + sentinel));
        QCOMPARE(link.handler->sendCommand(0x01, 0x02, QByteArray()), 0);
        // The resend is answered again, but resends only once.
        const int answers = resend ? 2 : 1;
        QTRY_COMPARE_WITH_TIMEOUT(log.entries.count(sentinelText), answers, 10000);
        // Sent as an end mark: a surplus resend would reach the simulator before this frame and
        // break the exact list compared below.
        QCOMPARE(link.handler->sendCommand(0x01, 0x03, QByteArray()), 0);
        QVERIFY(link.sim.waitForFrames(answers + 1, 10000));

        const QByteArray frame = QByteArray::fromHex("5a41540101020200044b");
        QList<QByteArray> expected{frame};
        if (resend)
            expected.append(frame);
        expected.append(QByteArray::fromHex("5a41540101030200044a"));
        QCOMPARE(link.sim.receivedFrames(), expected);
        QCOMPARE(traces.count(errorLine), answers);
        QCOMPARE(traces.count("WARNING: Trying to resend the last message of type 01-02  "
                              "5a41540101020200044b"),
                 resend ? 1 : 0);
        // The trailing space matters: it matches "state CHECKSUM MSG" but not "state
        // CHECKSUM_START_BYTE", which belongs to the wrong end byte.
        const bool checksum = errorLine.contains("state CHECKSUM ");
        QCOMPARE(traces.count("ERROR: CHECKSUM NOK!!"), checksum ? answers : 0);
        // The resend is no new command.
        QCOMPARE(traces.countContaining("Sending: 5a41540101020200044b"), 1);
    }

    void interrupts_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("expected");

        // A heartbeat counts only with a single payload byte 00. The value 01 and a payload of two
        // bytes, in the next two rows, are dropped without a signal.
        QTest::newRow("heartbeat")
                << QByteArray::fromHex("5a41540190010201030004db") << QStringList{"heartBeat()"};
        QTest::newRow("heartbeat 01")
                << QByteArray::fromHex("5a41540190010201030104da") << QStringList();
        QTest::newRow("heartbeat two bytes")
                << QByteArray::fromHex("5a4154019001020203000004d8") << QStringList();
        // The signal does not carry the raw byte: 10 becomes 1, 00 becomes 0 and 01 becomes 2.
        // Other values such as 02 give no signal.
        QTest::newRow("state 10") << QByteArray::fromHex("5a41540190030201031004c9")
                                  << QStringList{"stateChanged(1)"};
        QTest::newRow("state 00") << QByteArray::fromHex("5a41540190030201030004d9")
                                  << QStringList{"stateChanged(0)"};
        QTest::newRow("state 01") << QByteArray::fromHex("5a41540190030201030104d8")
                                  << QStringList{"stateChanged(2)"};
        QTest::newRow("state 02") << QByteArray::fromHex("5a41540190030201030204db")
                                  << QStringList();
        QTest::newRow("state two bytes")
                << QByteArray::fromHex("5a4154019003020203000004da") << QStringList();
        // Eight bytes, most significant first: 0x0102030405060708 is 72623859790382856. With seven
        // bytes there is no signal.
        QTest::newRow("status register")
                << QByteArray::fromHex("5a4154019004020803010203040506070804df")
                << QStringList{"statusRegisterChanged(72623859790382856)"};
        QTest::newRow("status register 7 bytes")
                << QByteArray::fromHex("5a41540190040207030102030405060704d8") << QStringList();
        QTest::newRow("boot-up 05") << QByteArray::fromHex("5a41540190050201030504da")
                                    << QStringList{"bootUpFinished(true)"};
        QTest::newRow("boot-up 00") << QByteArray::fromHex("5a41540190050201030004df")
                                    << QStringList{"bootUpFinished(false)"};
        // Without payload the id is taken as 0 and the data as empty, and the signal is still
        // sent. Otherwise the first byte is the id and the rest the data, so 05 aa bb gives id 5
        // with aabb.
        QTest::newRow("notification empty")
                << QByteArray::fromHex("5a4154019006020004de") << QStringList{"notification(0,)"};
        QTest::newRow("notification") << QByteArray::fromHex("5a415401900602030305aabb04ca")
                                      << QStringList{"notification(5,aabb)"};
        QTest::newRow("application") << QByteArray::fromHex("5a4154019007020203112204ed")
                                     << QStringList{"applicationInterrupt(1122)"};
        // Four bytes, most significant first: 0x0000ff01 is 255 * 256 + 1 = 65281.
        QTest::newRow("gpio") << QByteArray::fromHex("5a41540190090204030000ff010428")
                              << QStringList{"gpioValuesChanged(65281)"};
        QTest::newRow("gpio 3 bytes")
                << QByteArray::fromHex("5a415401900902030300ff01042f") << QStringList();
        QTest::newRow("cyclic inventory")
                << QByteArray::fromHex("5a41540190020207030103aabbcc05020406")
                << QStringList{"cyclicInventory([aabbcc] (ANTENNA: 2))"};
        // The second payload byte announces four id bytes, but only aa bb cc follow. The event is
        // dropped and not delivered with a shortened id.
        QTest::newRow("cyclic inventory, short id")
                << QByteArray::fromHex("5a41540190020205030104aabbcc0404") << QStringList();
        QTest::newRow("group 90 id 0 is a reply")
                << QByteArray::fromHex("5a41540190000201030004da") << QStringList();
        QTest::newRow("group 90 id 0a is a reply")
                << QByteArray::fromHex("5a415401900a0201030004d0") << QStringList();
        // Operation results give no signal. They are kept under their pending id until
        // waitForPendingResult() collects them, as operationResults() shows.
        QTest::newRow("operation result")
                << QByteArray::fromHex("5a4154019008020203070004d6") << QStringList();
    }

    void interrupts()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, expected);
        Link link;
        QVERIFY(link.open(Link::Tcp));
        SignalLog log(link.handler.get());
        link.sim.sendRaw(frame + sentinel);
        QTRY_VERIFY_WITH_TIMEOUT(log.entries.contains(sentinelText), 10000);
        // Comparing the whole list also covers the rows that expect nothing: there the sentinel
        // has to be the sole entry.
        QCOMPARE(log.entries, expected + QStringList{sentinelText});
        QVERIFY(log.allInOwnerThread);

        // Frames of group 90 outside 1 to 9 are filed as replies.
        const uchar id = uchar(frame.at(5));
        // Byte 4 of the frame is the group and byte 5 the id, and the reply key joins the two: id
        // 0a gives 0x900a. The sentinel has been seen by now, so the reply is already filed.
        if (id == 0 || id > 9)
            QCOMPARE(link.handler->takeReply(0x9000 | id, 0), QByteArray::fromHex("00"));
    }

    void interruptsWaitWhileTheCallerBlocks()
    {
        Link link;
        QVERIFY(link.open(Link::Tcp));
        SignalLog log(link.handler.get());
        // The heartbeat comes before the reply in the same answer, so it has been parsed by the
        // time the blocking call returns.
        link.sim.scriptAlways(0x01, 0x02,
                              SimResponse::raw(QByteArray::fromHex("5a41540190010201030004db"
                                                                   "5a4154010102020103000449")));
        QByteArray reply;
        QCOMPARE(link.handler->sendCommandWaitForResponse(0x01, 0x02, QByteArray(), 10000, "Get",
                                                          reply),
                 int(RESULT_OK));
        // The blocked call must not deliver signals from inside itself, or slots would run in the
        // middle of a caller's command. The heartbeat arrives once the event loop runs again.
        QVERIFY(log.entries.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(log.entries, QStringList{"heartBeat()"}, 10000);
    }

    void operationResults()
    {
        Link link;
        QVERIFY(link.open(Link::Tcp));
        // Commands nobody waits for get no answer, which could race the end of the test.
        link.sim.scriptAlways(0x01, 0x02, SimResponse::silence());
        link.sim.scriptAlways(0x01, 0x03, SimResponse::silence());
        TraceCollector traces;
        SignalLog log(link.handler.get());
        // One byte is too short and dropped; 07 00 files 00 under 7.
        link.sim.sendRaw(QByteArray::fromHex("5a41540190080201030704d5"
                                             "5a4154019008020203070004d6")
                         + sentinel);
        QTRY_VERIFY_WITH_TIMEOUT(log.entries.contains(sentinelText), 10000);
        // Both frames are traced, but just the one with a byte after its id is filed under 7.
        QCOMPARE(traces.count("Operation Result"), 2);
        QCOMPARE(traces.count("Operation Result for id 7"), 1);
        QByteArray result;
        QCOMPARE(link.handler->waitForPendingResult(7, 1000, "Read From Tag", result),
                 int(RESULT_OK));
        QCOMPARE(result, QByteArray::fromHex("00"));

        // Sent so that the error line below has a known "Sent:" part, which quotes the last
        // command.
        link.handler->sendCommand(0x01, 0x02, QByteArray());
        // The result was handed out by the first wait, so a second wait for the same id times out
        // and leaves `result` empty.
        QCOMPARE(link.handler->waitForPendingResult(7, 50, "Read From Tag", result),
                 int(RESULT_NO_RESPONSE));
        QCOMPARE(result, QByteArray());
        QCOMPARE(traces.count("ERROR: Read From Tag - NOK - Pending Resp | Sent: "
                              "5a41540101020200044b"),
                 1);
    }

    // A result that comes after its wait gave up belongs to nobody, not to the next operation
    // that is given the same pending id.
    void lateOperationResultIsNotHandedOn()
    {
        Link link;
        QVERIFY(link.open(Link::Tcp));
        const QByteArray accepted7 = QByteArray::fromHex("5a41540150030202030107041c");
        link.sim.scriptAlways(0x50, 0x03, SimResponse::raw(accepted7));
        QByteArray reply;
        QCOMPARE(link.handler->sendCommandWaitForResponse(0x50, 0x03, QByteArray(), 10000,
                                                          "Read From Tag", reply),
                 int(RESULT_OK));
        QCOMPARE(reply, QByteArray::fromHex("0107"));
        QByteArray result;
        QCOMPARE(link.handler->waitForPendingResult(7, 50, "Read From Tag", result),
                 int(RESULT_NO_RESPONSE));

        // The late result of the first read arrives before and after the next one is sent;
        // the next read's own result follows its acceptance in the same chunk.
        const QByteArray late = QByteArray::fromHex("5a41540190080203030700aa047d");
        link.sim.sendRaw(late);
        // The three frames fix the order that matters: 00aa comes before the acceptance of id 7
        // and must be dropped, 00bb comes after it and must be kept. Clearing the id only once the
        // caller wakes up could lose 00bb, which may have been parsed by then.
        link.sim.scriptAlways(
                0x50, 0x03,
                SimResponse::raw(late + accepted7
                                 + QByteArray::fromHex("5a41540190080203030700bb046c")));
        QCOMPARE(link.handler->sendCommandWaitForResponse(0x50, 0x03, QByteArray(), 10000,
                                                          "Read From Tag", reply),
                 int(RESULT_OK));
        QCOMPARE(link.handler->waitForPendingResult(7, 10000, "Read From Tag", result),
                 int(RESULT_OK));
        QCOMPARE(result, QByteArray::fromHex("00bb"));
        // Nothing may be left under 7: neither the late 00aa nor a second copy of 00bb.
        QCOMPARE(link.handler->waitForPendingResult(7, 50, "Read From Tag", result),
                 int(RESULT_NO_RESPONSE));
    }

    // The worker may still be parsing when the connection object goes away; the parser and
    // the queues must outlive it.
    void deletedWhileFramesStreamIn()
    {
        // 20000 heartbeats of 12 bytes make 240000 bytes, enough to keep the worker parsing while
        // the handler is destroyed. The outcome depends on timing, so the test repeats it ten
        // times.
        QByteArray burst;
        for (int i = 0; i < 20000; ++i)
            burst += QByteArray::fromHex("5a41540190010201030004db");
        for (int round = 0; round < 10; ++round) {
            Link link;
            QVERIFY(link.open(Link::Tcp));
            SignalLog log(link.handler.get());
            link.sim.sendRaw(burst);
            // The first heartbeats are through; the worker is still busy with the rest.
            QTRY_VERIFY_WITH_TIMEOUT(!log.entries.isEmpty(), 10000);
            // Destroys the handler in this thread while the log and the simulator still exist. The
            // test has no comparison after this; it passes if no round crashes or hangs.
            link.handler.reset();
        }
    }

    void withoutResponse()
    {
        Link link;
        QVERIFY(link.open(Link::Local));
        // Commands nobody waits for get no answer, which could race the end of the test.
        link.sim.scriptAlways(0x01, 0x02, SimResponse::silence());
        link.sim.scriptAlways(0x01, 0x03, SimResponse::silence());
        QCOMPARE(link.handler->sendCommandWithoutResponse(0x01, 0x03, QByteArray(), "Reboot"),
                 int(RESULT_OK));
        // RESULT_OK says only that the command was sent, so the test has to wait for the frame
        // before it reads the list.
        QVERIFY(link.sim.waitForFrames(1, 10000));
        QCOMPARE(link.sim.receivedFrames().at(0), QByteArray::fromHex("5a41540101030200044a"));
    }
};

// Provides the application object without a GUI, which the event loop and with it the queued
// signals need. The moc file is included below because the class with Q_OBJECT is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TstZatProtocolHandler)
#include "tst_zatprotocolhandler.moc"
