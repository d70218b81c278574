/*
 * Checks the simulated reader from the bytes up: encoding, decoding and stream parsing of frames,
 * the builders of scripted answers and interrupts, then whole exchanges over TCP, a local socket,
 * pseudo-terminals and the zatsim program. The exchange tests write a request and block in
 * readBytes() for an exact number of bytes, so the simulator has to answer without this thread's
 * event loop. Many expected frames are spelled out in hex, so that an encoder error cannot hide on
 * both sides of a comparison. To show that nothing was sent, tests ask a second command and
 * require its reply to be the next bytes.
 */
#include "ptypair.h"
#include "simframeparser.h"
#include "simreader.h"
#include "simtransport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// QVariant carries the table values of data-driven tests, so a type used with addColumn() and
// QFETCH has to be known to the meta-type system. The macro must stand outside any namespace and
// before the first such use.
Q_DECLARE_METATYPE(SimResponse)
Q_DECLARE_METATYPE(SimFrame)

namespace {

// Upper limit in milliseconds for a wait that is expected to succeed. It is no pause: a wait
// returns as soon as its condition holds, so a generous value costs time only when a test fails.
const int Timeout = 10000;

// fromHex() skips characters that are not hex digits, which lets the tables below put spaces
// between the items of a long string.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Reads exactly count bytes (fewer only when the time runs out), blocking without an event
// loop like the program's callers do.
QByteArray readBytes(QIODevice &device, int count, int timeoutMs = Timeout)
{
    // Bytes already buffered are taken before any wait, because waitForReadyRead() reports only
    // new data. The wait is kept at 1 ms or more even if the deadline passes between the loop test
    // and the call. read() is asked for no more than is still missing, so whatever follows stays
    // in the device for the next call.
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    while (got.size() < count && !deadline.hasExpired()) {
        if (device.bytesAvailable() == 0)
            device.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        got += device.read(count - got.size());
    }
    return got;
}

// A write to a Qt device may only fill its buffer, and no event loop runs here to empty it, so the
// loop pushes until nothing is left. A failed or timed-out wait ends it without a report; the test
// then notices by the answer that does not come.
void writeAll(QIODevice &device, const QByteArray &bytes)
{
    device.write(bytes);
    while (device.bytesToWrite() > 0 && device.waitForBytesWritten(Timeout)) { }
}

// A simulated reader on TCP with a plain socket connected to it.
struct TcpLink
{
    // Members are destroyed in reverse order, so the socket goes before the simulator it is
    // connected to.
    SimReader sim;
    QTcpSocket socket;
    quint16 port = 0;

    bool open()
    {
        // Port 0 lets the system choose a free port, so test runs do not collide on a fixed
        // number. A returned 0 means that listening failed.
        port = sim.listenTcp(0);
        if (port == 0)
            return false;
        socket.connectToHost(QHostAddress::LocalHost, port);
        // The system can complete a connection before the listening program has accepted it.
        // Waiting for the simulator's own count as well means that a frame sent or a client
        // dropped right after open() finds a client there.
        return socket.waitForConnected(Timeout) && sim.waitForClients(1, Timeout);
    }
    // Sends a request and returns the next count bytes the reader sends.
    QByteArray exchange(const QByteArray &request, int count)
    {
        writeAll(socket, request);
        return readBytes(socket, count);
    }
};

// Start 5a 41 54 01, the two command codes, 02 and the payload length 00, then 04 and the
// checksum. The checksum is the XOR of all bytes before it, 48 here. An empty payload has no 03
// marker, which makes this frame 10 bytes long.
const char *Request0101 = "5a415401010102000448";
// The same codes come back with length 01, the marker 03 and the one-byte payload 00, so the reply
// is 12 bytes long and its checksum becomes 4a. Tests that expect a plain success reply therefore
// read 12 bytes.
const char *Reply0101Ok = "5a415401010102010300044a";
// Two codes that no command family answers: the responder tests below see the simulator's
// own machinery (default reply, scripts, handlers) on them.
const char *Request0109 = "5a415401010902000440";
// The codes differ from the pair above only in the second byte, so a reply that belongs to the
// other request is told apart by that byte and the checksum.
const char *Request010A = "5a415401010a02000443";
const char *Reply0109Ok = "5a4154010109020103000442";
const char *Reply010AOk = "5a415401010a020103000441";

} // namespace

class tst_SimReader : public QObject
{
    Q_OBJECT

private slots:
    void encodesGoldenFrames_data();
    void encodesGoldenFrames();
    void framesLongestPayload();
    void decodeRejectsDamagedFrames_data();
    void decodeRejectsDamagedFrames();
    void parsesStream_data();
    void parsesStream();
    void buildsOutputs();
    void buildsInterrupts_data();
    void buildsInterrupts();
    void buildsTagEvents_data();
    void buildsTagEvents();

    void answersWithDefaultReply();
    void answersScriptedResponses_data();
    void answersScriptedResponses();
    void keepsSilence();
    void usesOneShotBeforePersistentScripts();
    void runsCommandHandlers();
    void sendsLateReplyWithoutHoldingOthers();
    void splitReplyTakesItsPauses();
    void recordsRejectedBytesAndDoesNotAnswerThem();
    void sendsInterruptsOnDemand();
    void sendsPeriodicInterruptsUntilStopped();
    void dropsClient();
    void dropsLateReplyOfAVanishedClient();
    void newClientReplacesOld();
    void stopsListening();
    void acceptedSocketSendsWithoutDelay();

    void servesLocalSocket();
    void servesSocatPty();
    void servesOwnPty();
    void ptyStaysWhileSocketClientIsServed();
    void zatsimServesTcp_data();
    void zatsimServesTcp();
    void zatsimPtyLinkGoesWithTheReader_data();
    void zatsimPtyLinkGoesWithTheReader();
};

void tst_SimReader::encodesGoldenFrames_data()
{
    QTest::addColumn<int>("cmd1");
    QTest::addColumn<int>("cmd2");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("wire");

    // An empty payload leaves out the 03 marker as well as the data.
    QTest::newRow("empty payload") << 0x01 << 0x01 << QByteArray() << hex(Request0101);
    QTest::newRow("one byte") << 0x01 << 0x07 << hex("10") << hex("5a415401010702010310045c");
    // The payload holds the start sequence and the 04 that otherwise comes before the checksum.
    // Neither is escaped: the length 05 alone says where the payload ends.
    QTest::newRow("start bytes in payload")
            << 0x50 << 0x03 << hex("5a41540104") << hex("5a41540150030205035a415401040457");
    // 300 is 0x012c and goes out high byte first.
    QTest::newRow("set attenuation 300")
            << 0x03 << 0x04 << hex("012c") << hex("5a4154010304020203012c0463");
    QTest::newRow("heartbeat interrupt")
            << 0x90 << 0x01 << hex("00") << hex("5a41540190010201030004db");
}

void tst_SimReader::encodesGoldenFrames()
{
    QFETCH(int, cmd1);
    QFETCH(int, cmd2);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, wire);

    // Both directions are checked against the fixed bytes. A round trip alone would pass if
    // encode() and decode() shared the same mistake.
    QCOMPARE(SimFrame::encode(quint8(cmd1), quint8(cmd2), payload), wire);

    SimFrame decoded;
    QVERIFY(SimFrame::decode(wire, &decoded));
    QCOMPARE(decoded, SimFrame(quint8(cmd1), quint8(cmd2), payload));
}

void tst_SimReader::framesLongestPayload()
{
    // The bytes run from 00 to ff, so each possible value also passes through the payload once,
    // the marker values and the start bytes among them.
    QByteArray payload(255, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i);
    const QByteArray wire = SimFrame::encode(0x03, 0xFF, payload);
    // 255 payload bytes and 11 around them: four start bytes, two codes, 02, the length, 03, 04
    // and the checksum.
    QCOMPARE(wire.size(), 266);
    // Offset 7 is the length byte, after the start, the codes and 02. It is read as unsigned
    // because a plain char may be signed, and ff would then compare as -1.
    QCOMPARE(quint8(wire.at(7)), quint8(0xFF));
    SimFrame decoded;
    QVERIFY(SimFrame::decode(wire, &decoded));
    QCOMPARE(decoded.payload, payload);

    // One byte more cannot be framed: a length byte of 0 would announce an empty payload.
    QVERIFY(SimFrame::encode(0x03, 0xFF, payload + 'x').isEmpty());
}

void tst_SimReader::decodeRejectsDamagedFrames_data()
{
    // Each row damages one place of a frame. decode() takes exactly one whole frame, so a missing
    // checksum byte and an extra byte behind it are refused just like a wrong marker. The right
    // checksum of the first row would be 48.
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("bad checksum") << hex("5a415401010102000449");
    QTest::newRow("wrong start") << hex("5b415401010102000448");
    QTest::newRow("no payload start") << hex("5a415401010702010410045c");
    QTest::newRow("no checksum start") << hex("5a415401010102000548");
    QTest::newRow("short") << hex("5a4154010101020004");
    QTest::newRow("trailing byte") << hex("5a41540101010200044800");
    QTest::newRow("empty") << QByteArray();
}

void tst_SimReader::decodeRejectsDamagedFrames()
{
    QFETCH(QByteArray, wire);
    SimFrame frame;
    QVERIFY(!SimFrame::decode(wire, &frame));
}

void tst_SimReader::parsesStream_data()
{
    // A row gives the input and the three things it must break up into: whole frames in order, the
    // rejected bytes joined together, and the unfinished rest that the parser still holds at the
    // end.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<QByteArray>("rejected");
    QTest::addColumn<QByteArray>("incomplete");

    const QByteArray f1 = hex(Request0101);
    const QByteArray f2 = hex("5a41540102010202030005044f");
    // The right sum is 48. All ten bytes have to come out as rejected, and the frame behind them
    // must still be found.
    const QByteArray f1BadSum = hex("5a415401010102000449");

    QTest::newRow("one frame") << f1 << QByteArrayList{f1} << QByteArray() << QByteArray();
    QTest::newRow("two frames") << f1 + f2 << QByteArrayList{f1, f2} << QByteArray()
                                << QByteArray();
    QTest::newRow("noise before") << hex("1122") + f1 << QByteArrayList{f1} << hex("1122")
                                  << QByteArray();
    // The second 5a does not continue the start sequence but begins a new one. A parser that threw
    // both away would miss the frame that follows.
    QTest::newRow("stray start byte")
            << hex("5a") + f1 << QByteArrayList{f1} << hex("5a") << QByteArray();
    QTest::newRow("broken start") << hex("5a41") + f1 << QByteArrayList{f1} << hex("5a41")
                                  << QByteArray();
    QTest::newRow("bad checksum") << f1BadSum + f2 << QByteArrayList{f2} << f1BadSum
                                  << QByteArray();
    // The ff stands where the length 02 calls for the marker 03. The nine bytes up to it are
    // rejected and the search goes on with the next start.
    QTest::newRow("no payload start") << hex("5a41540102010202ff") + f1 << QByteArrayList{f1}
                                      << hex("5a41540102010202ff") << QByteArray();
    // After the one payload byte ee a 04 is due, and 05 comes instead.
    QTest::newRow("no checksum start") << hex("5a4154010201020103ee05") + f1 << QByteArrayList{f1}
                                       << hex("5a4154010201020103ee05") << QByteArray();
    QTest::newRow("start bytes in payload")
            << hex("5a41540150030205035a415401040457")
            << QByteArrayList{hex("5a41540150030205035a415401040457")} << QByteArray()
            << QByteArray();
    // The six bytes end right after the command codes. They may still grow into a frame, so they
    // count as incomplete and not as rejected.
    QTest::newRow("half a frame") << f1 + f2.left(6) << QByteArrayList{f1} << QByteArray()
                                  << f2.left(6);
}

// Whole or byte by byte, the same frames and rejected bytes come out.
void tst_SimReader::parsesStream()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, frames);
    QFETCH(QByteArray, rejected);
    QFETCH(QByteArray, incomplete);

    for (const bool byteByByte : {false, true}) {
        SimFrameParser parser;
        // Rejected bytes are joined before the comparison, because the number of chunks they
        // arrive in may depend on how the input was cut. Frames are kept apart, one list entry
        // each.
        QByteArrayList gotFrames;
        QByteArray gotRejected;
        // Taking the whole input as one step makes the loop run once. The parser is created anew
        // for each way of feeding, so no held bytes carry over.
        const int step = byteByByte ? 1 : input.size();
        for (int i = 0; i < input.size(); i += step) {
            for (const SimFrameParser::Chunk &chunk : parser.feed(input.mid(i, step))) {
                if (chunk.kind == SimFrameParser::Chunk::Frame)
                    gotFrames << chunk.bytes;
                else
                    gotRejected += chunk.bytes;
            }
        }
        QCOMPARE(gotFrames, frames);
        QCOMPARE(gotRejected, rejected);
        // Taken only after the last byte has been fed: until then a partial frame may still be
        // completed.
        QCOMPARE(parser.takeIncomplete(), incomplete);
    }
}

void tst_SimReader::buildsOutputs()
{
    const SimFrame request(0x01, 0x01);

    // The reply takes its codes from the request given to wirePieces(). Its 12 bytes in three
    // parts make 4 each, and joined they must be the unsplit reply.
    const SimResponse split = SimResponse::ok().split(3);
    const QList<QByteArray> pieces = split.outputs().first().wirePieces(request);
    QCOMPARE(pieces.size(), 3);
    QCOMPARE(pieces.at(0).size(), 4);
    QCOMPARE(pieces.at(2).size(), 4);
    QCOMPARE(pieces.join(), hex(Reply0101Ok));

    // More pieces than bytes: one byte each, never an empty write.
    QCOMPARE(SimResponse::raw(hex("aabb")).split(5).outputs().first().wirePieces().size(), 2);

    // The garbage goes in front of the frame and leaves its checksum alone. The bad checksum is
    // the right one with all bits flipped: 4a becomes b5.
    const SimResponse noisy = SimResponse::ok().withGarbageBefore(hex("1122")).withBadChecksum();
    QCOMPARE(noisy.outputs().first().wireBytes(request), hex("11225a41540101010201030004b5"));

    // One response with two outputs. The first answers the request with the payload 01 07, a
    // status byte and the id 7. The second is an interrupt 90-08 that carries the id again,
    // followed by the data.
    const SimResponse pending = SimResponse::pending(7, hex("00aabb"), 250).delayed(100);
    QCOMPARE(pending.outputs().size(), 2);
    QCOMPARE(pending.outputs().at(0).wireBytes(SimFrame(0x50, 0x03)),
             hex("5a41540150030202030107041c"));
    QCOMPARE(pending.outputs().at(0).delayMs, 100);
    // No request is passed, since an interrupt has codes of its own.
    QCOMPARE(pending.outputs().at(1).wireBytes(), hex("5a41540190080204030700aabb04c1"));
    // 100 + 250: the delay put on the whole response moves the second output too, so the distance
    // between the two stays 250 ms.
    QCOMPARE(pending.outputs().at(1).delayMs, 350);

    QVERIFY(SimResponse::silence().isSilent());
}

void tst_SimReader::buildsInterrupts_data()
{
    // An interrupt is a normal frame whose first code is 90 and whose second code is the id in
    // this table. Numbers wider than a byte go high byte first, such as the eight-byte status
    // register and the four-byte gpio value.
    QTest::addColumn<SimFrame>("frame");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("heartbeat") << SimInterrupt::heartBeat() << 0x01 << hex("00");
    QTest::newRow("tag event") << SimInterrupt::cyclicInventory(hex("0102aabb")) << 0x02
                               << hex("0102aabb");
    QTest::newRow("scanning") << SimInterrupt::readerState(0x10) << 0x03 << hex("10");
    QTest::newRow("status register") << SimInterrupt::statusRegister(0x0102030405060708ULL) << 0x04
                                     << hex("0102030405060708");
    QTest::newRow("boot-up finished") << SimInterrupt::bootUp(true) << 0x05 << hex("01");
    QTest::newRow("boot-up started") << SimInterrupt::bootUp(false) << 0x05 << hex("00");
    // The first argument becomes the first payload byte, and the data follows without a length of
    // its own. The operation result below puts its id in front in the same way.
    QTest::newRow("notification") << SimInterrupt::notification(1, hex("0d3a10")) << 0x06
                                  << hex("010d3a10");
    QTest::newRow("application") << SimInterrupt::application(hex("c0ffee")) << 0x07
                                 << hex("c0ffee");
    QTest::newRow("operation result")
            << SimInterrupt::operationResult(7, hex("00")) << 0x08 << hex("0700");
    QTest::newRow("gpio") << SimInterrupt::gpioValues(0x0000000C) << 0x09 << hex("0000000c");
}

void tst_SimReader::buildsInterrupts()
{
    QFETCH(SimFrame, frame);
    QFETCH(int, id);
    QFETCH(QByteArray, payload);
    QCOMPARE(frame.cmd1, quint8(0x90));
    QCOMPARE(int(frame.cmd2), id);
    QCOMPARE(frame.payload, payload);
}

void tst_SimReader::buildsTagEvents_data()
{
    // The builder appends each item as a type byte and its value, in the order of the calls. Items
    // of variable size carry a length between the two: 01 03 aabbcc is an id of three bytes, while
    // 05 02 for the antenna needs none.
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("id and antenna") << SimTagEventBuilder().tagId(hex("aabbcc")).antenna(2).items()
                                    << hex("0103aabbcc0502");
    // An empty id is still written, as its type with the length 00, and not left out.
    QTest::newRow("empty id") << SimTagEventBuilder().tagId(QByteArray()).items() << hex("0100");
    QTest::newRow("frequency") << SimTagEventBuilder().readFrequency(0x010203).items()
                               << hex("06010203");
    // The value takes three bytes on the wire, so the top byte ff of the argument is dropped.
    QTest::newRow("frequency keeps 24 bits")
            << SimTagEventBuilder().readFrequency(0xFF0D3A10).items() << hex("060d3a10");
    // Type 03, then the first argument in one byte and the second in two, then the length of the
    // data in bytes, 02, and the data.
    QTest::newRow("memory") << SimTagEventBuilder().memory(1, 2, hex("1122")).items()
                            << hex("03010002021122");
    QTest::newRow("two-byte items") << SimTagEventBuilder()
                                               .rssi(32, 10)
                                               .handle(0x1234)
                                               .state(0x001A)
                                               .pc(0x3000)
                                               .rn16(0xBEEF)
                                               .nxpBrandId(0x0801)
                                               .items()
                                    << hex("0220 0a 071234 08001a 0a3000 0cbeef 0d0801");
    // Decimal 90 appears as 5a, which inside an item is plain data and not the beginning of a
    // frame.
    QTest::newRow("one-byte items")
            << SimTagEventBuilder().trigger(3).battery(90).messageId(7).items()
            << hex("0403095a0b07");
    QTest::newRow("application data last")
            << SimTagEventBuilder().tagId(hex("3000")).applicationData(hex("112233")).items()
            << hex("010230007003112233");
    // The third byte, 02, is the number of events. Each one follows behind its own length: 04 for
    // 0102aabb and 05 for 0101cc0501. With no events the count is 00 and nothing comes after it.
    QTest::newRow("single inventory frame") << SimTagEventBuilder::singleInventoryPayload(
            5, {hex("0102aabb"), SimTagEventBuilder().tagId(hex("cc")).antenna(1).items()})
                                            << hex("000502 040102aabb 050101cc0501");
    QTest::newRow("empty single inventory")
            << SimTagEventBuilder::singleInventoryPayload(0, {}) << hex("000000");
}

void tst_SimReader::buildsTagEvents()
{
    QFETCH(QByteArray, items);
    QFETCH(QByteArray, expected);
    QCOMPARE(items, expected);
}

void tst_SimReader::answersWithDefaultReply()
{
    TcpLink link;
    QVERIFY(link.open());
    // No script and no handler is set, so this is the answer of last resort: the codes of the
    // request with the one-byte payload 00.
    QCOMPARE(link.exchange(hex(Request0109), 12), hex(Reply0109Ok));
    QVERIFY(link.sim.waitForFrames(1, Timeout));
    QCOMPARE(link.sim.receivedFrames(), QByteArrayList{hex(Request0109)});
    QVERIFY(link.sim.rejectedBytes().isEmpty());

    // A reader does not answer reboot or the program's heartbeat; the next reply is 01-02's.
    writeAll(link.socket, hex("5a41540103010200044a") + hex("5a41540190010201030004db"));
    QCOMPARE(link.exchange(hex(Request010A), 12), hex(Reply010AOk));
    // The two unanswered frames are recorded like the others: 01-09, 03-01, 90-01 and 01-0a make
    // four. No wait is needed, because the reply to the last one shows that it has been received.
    QCOMPARE(link.sim.receivedFrameCount(), 4);
}

void tst_SimReader::answersScriptedResponses_data()
{
    // Each response is sent in answer to one request, and all bytes it puts on the line are
    // compared, garbage and later frames included. ok() puts the status 00 in front of its data,
    // so the data 0102 gives the payload 000102.
    QTest::addColumn<SimResponse>("response");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("ok with data") << SimResponse::ok(hex("0102")) << hex(Request0109)
                                  << hex("5a41540101090203030001020443");
    QTest::newRow("failure status")
            << SimResponse::failure(0x05) << hex(Request0109) << hex("5a4154010109020103050447");
    QTest::newRow("garbage before") << SimResponse::ok().withGarbageBefore(hex("ff5a00"))
                                    << hex(Request0109) << hex("ff5a00") + hex(Reply0109Ok);
    QTest::newRow("bad checksum") << SimResponse::ok().withBadChecksum() << hex(Request0109)
                                  << hex("5a41540101090201030004bd");
    // Cutting the reply into four writes must not change the bytes, only when they arrive.
    QTest::newRow("split") << SimResponse::ok(hex("11")).split(4, 10) << hex(Request0109)
                           << hex("5a415401010902020300110450");
    // The request carries other codes than the rest of the table. The immediate reply repeats
    // them, and the interrupt that follows 100 ms later does not.
    QTest::newRow("pending result")
            << SimResponse::pending(7, hex("00aabb"), 100) << hex("5a41540150030200041b")
            << hex("5a41540150030202030107041c") + hex("5a41540190080204030700aabb04c1");
    // A response need not match the request: frame() sends its own codes, and raw() adds bytes
    // that form no frame at all.
    QTest::newRow("other key and raw")
            << SimResponse::frame(SimInterrupt::heartBeat()).then(SimResponse::raw(hex("0000")))
            << hex(Request0109) << hex("5a41540190010201030004db0000");
}

void tst_SimReader::answersScriptedResponses()
{
    QFETCH(SimResponse, response);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);

    TcpLink link;
    QVERIFY(link.open());
    SimFrame command;
    // The script is filed under the two codes of the request, so they are taken from the frame
    // itself instead of from two more columns.
    QVERIFY(SimFrame::decode(request, &command));
    link.sim.scriptOnce(command.cmd1, command.cmd2, response);
    // The expected size covers all outputs of the response, so for the pending row this read also
    // waits for the delayed interrupt.
    QCOMPARE(link.exchange(request, expected.size()), expected);
}

void tst_SimReader::keepsSilence()
{
    TcpLink link;
    QVERIFY(link.open());
    // A silent script is still a script: it takes the place of the default reply. The request
    // stays in the recording, as the last check shows.
    link.sim.scriptOnce(0x01, 0x09, SimResponse::silence());
    writeAll(link.socket, hex(Request0109));
    QCOMPARE(link.exchange(hex(Request010A), 12), hex(Reply010AOk));
    QCOMPARE(link.sim.receivedFrames(), (QByteArrayList{hex(Request0109), hex(Request010A)}));
}

void tst_SimReader::usesOneShotBeforePersistentScripts()
{
    TcpLink link;
    QVERIFY(link.open());
    // The lasting script is set first on purpose: one-shot scripts added later must still come
    // before it.
    link.sim.scriptAlways(0x01, 0x09, SimResponse::failure(0x05));
    link.sim.scriptOnce(0x01, 0x09, SimResponse::ok(hex("11")));
    link.sim.scriptOnce(0x01, 0x09, SimResponse::ok(hex("22")));

    const QByteArray request = hex(Request0109);
    // One-shot scripts are used up in the order they were added, 11 and then 22. With one data
    // byte behind the status these replies are 13 bytes long.
    QCOMPARE(link.exchange(request, 13), hex("5a415401010902020300110450"));
    // Offset 9 is where the payload starts, behind four start bytes, two codes, 02, the length and
    // 03. The two bytes are the status 00 and the data 22.
    QCOMPARE(link.exchange(request, 13).mid(9, 2), hex("0022"));
    // Asked twice, because the lasting script must not be used up by its first answer.
    QCOMPARE(link.exchange(request, 12), hex("5a4154010109020103050447"));
    QCOMPARE(link.exchange(request, 12), hex("5a4154010109020103050447"));
    // Other commands are untouched by the script.
    QCOMPARE(link.exchange(hex(Request010A), 12), hex(Reply010AOk));

    // With the script gone the command falls back to the default reply.
    link.sim.clearScript(0x01, 0x09);
    QCOMPARE(link.exchange(request, 12), hex(Reply0109Ok));
}

void tst_SimReader::runsCommandHandlers()
{
    TcpLink link;
    QVERIFY(link.open());
    // Set Attenuation changes the state; a query answers from it.
    link.sim.setHandler(0x03, 0x04, [](const SimFrame &request, SimReaderContext &context) {
        if (request.payload.size() != 2)
            return SimResponse::failure(0x01);
        // The casts to unsigned keep a byte of 80 or more from being sign-extended and spoiling
        // the high half. The payload 01 2c gives 1 * 256 + 44 = 300.
        context.state().attenuation
                = quint16(quint8(request.payload.at(0)) << 8 | quint8(request.payload.at(1)));
        return SimResponse::ok();
    });
    link.sim.setHandler(0x02, 0x01, [](const SimFrame &, SimReaderContext &context) {
        const quint16 current = context.state().attenuation;
        // Four bytes behind the status that ok() adds: two zeros, then the value high byte first.
        // For 300 the payload becomes 00 00 00 01 2c, five bytes in a frame of 16.
        return SimResponse::ok(QByteArray(2, '\0') + char(current >> 8) + char(current & 0xFF));
    });

    QCOMPARE(link.exchange(hex("5a4154010304020203012c0463"), 12), hex("5a415401030402010300044d"));
    QCOMPARE(link.sim.state().attenuation, quint16(300));
    QCOMPARE(link.exchange(SimFrame::encode(0x02, 0x01, QByteArray()), 16),
             SimFrame::encode(0x02, 0x01, hex("000000012c")));

    // A script still overrides the handler.
    link.sim.scriptOnce(0x03, 0x04, SimResponse::failure(0x09));
    // The request asks for 000a, which is 10. The state still reading 300 afterwards shows that
    // the handler was not run behind the script's answer.
    QCOMPARE(link.exchange(hex("5a4154010304020203000a0444"), 12),
             SimFrame::encode(0x03, 0x04, hex("09")));
    QCOMPARE(link.sim.state().attenuation, quint16(300));
}

void tst_SimReader::sendsLateReplyWithoutHoldingOthers()
{
    TcpLink link;
    QVERIFY(link.open());
    // Both requests leave in one write, so the order of the replies comes from the delay alone. A
    // simulator that slept before answering would send 01-09 first.
    link.sim.scriptOnce(0x01, 0x09, SimResponse::ok().delayed(800));

    QElapsedTimer clock;
    // Started before the request is written, so the measured time is never shorter than the delay,
    // however late this thread wakes up.
    clock.start();
    writeAll(link.socket, hex(Request0109) + hex(Request010A));
    QCOMPARE(readBytes(link.socket, 12), hex(Reply010AOk));
    QCOMPARE(readBytes(link.socket, 12), hex(Reply0109Ok));
    QVERIFY(clock.elapsed() >= 800);
}

void tst_SimReader::splitReplyTakesItsPauses()
{
    TcpLink link;
    QVERIFY(link.open());
    link.sim.scriptOnce(0x01, 0x09, SimResponse::ok().split(4, 60));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(link.exchange(hex(Request0109), 12), hex(Reply0109Ok));
    // Four pieces have three gaps between them, so the whole reply takes at least 180 ms.
    QVERIFY(clock.elapsed() >= 3 * 60);
}

void tst_SimReader::recordsRejectedBytesAndDoesNotAnswerThem()
{
    TcpLink link;
    QVERIFY(link.open());
    // The request 01-09 with the checksum 41 instead of 40.
    const QByteArray badSum = hex("5a415401010902000441");
    writeAll(link.socket, hex("aabb") + hex(Request0109) + badSum);
    QCOMPARE(readBytes(link.socket, 12), hex(Reply0109Ok));
    // Input is handled in order, so a reply to this later request means that the damaged frame
    // before it has been dealt with. Only then is the list of rejected bytes complete.
    QCOMPARE(link.exchange(hex(Request010A), 12), hex(Reply010AOk));
    QCOMPARE(link.sim.receivedFrames(), (QByteArrayList{hex(Request0109), hex(Request010A)}));
    QCOMPARE(link.sim.rejectedBytes(), hex("aabb") + badSum);

    // Half a frame left when the client goes is rejected too.
    writeAll(link.socket, hex("5a415401"));
    link.socket.disconnectFromHost();
    // The count runs from the start of the recording: 2 noise bytes, 10 of the damaged frame and
    // the 4 of the half frame. Those four are rejected only when the line closes, because until
    // then they could still become a frame.
    QVERIFY(link.sim.waitForRejectedBytes(16, Timeout));
    QCOMPARE(link.sim.rejectedBytes().right(4), hex("5a415401"));

    link.sim.clearRecording();
    QVERIFY(link.sim.receivedFrames().isEmpty());
    // The count starts again from zero, so the earlier frames no longer satisfy the wait. It is
    // meant to run out, hence the short limit.
    QVERIFY(!link.sim.waitForFrames(1, 10));
}

void tst_SimReader::sendsInterruptsOnDemand()
{
    TcpLink link;
    QVERIFY(link.open());
    // No request is needed for these four; they must arrive in the order of the calls. The frames
    // have 11 bytes around their payload, which gives 12, 19 and 15, with the 4 raw bytes between
    // them. The last checksum is da with all bits flipped, 25.
    link.sim.sendFrame(SimInterrupt::heartBeat());
    link.sim.sendFrame(SimInterrupt::statusRegister(0x0102030405060708ULL));
    link.sim.sendRaw(hex("deadbeef"));
    link.sim.send(SimResponse::frame(SimInterrupt::gpioValues(0x0C)).withBadChecksum());
    QCOMPARE(readBytes(link.socket, 12 + 19 + 4 + 15),
             hex("5a41540190010201030004db") + hex("5a4154019004020803010203040506070804df")
                     + hex("deadbeef") + hex("5a41540190090204030000000c0425"));
}

void tst_SimReader::sendsPeriodicInterruptsUntilStopped()
{
    TcpLink link;
    QVERIFY(link.open());
    // The returned number identifies this one timer, so that stopPeriodic() can end it and leave
    // the other running.
    const int beats = link.sim.startHeartBeats(20);
    link.sim.startPeriodic(SimInterrupt::readerState(0x10), 30);
    const QByteArray heartBeat = hex("5a41540190010201030004db");
    const QByteArray state = SimInterrupt::readerState(0x10).encoded();

    // Both kinds of frame are 12 bytes long, but a read that times out can end in the middle of
    // one. Counting in everything gathered so far makes the cut points irrelevant.
    QByteArray seen;
    QDeadlineTimer deadline(Timeout);
    while ((seen.count(heartBeat) < 3 || seen.count(state) < 2) && !deadline.hasExpired())
        seen += readBytes(link.socket, 12, 100);
    QVERIFY(seen.count(heartBeat) >= 3);
    QVERIFY(seen.count(state) >= 2);

    link.sim.stopPeriodic(beats);
    link.sim.stopAllPeriodic(); // the reader states
    // Whatever was sent before the stop arrives before the first reply; nothing after it.
    writeAll(link.socket, hex(Request0109));
    // Read one byte at a time so that nothing behind the reply is taken by accident. Interrupts
    // sent before the stop may stand in front of it, so the reply is looked for at the end of the
    // bytes. The exchange after it then requires a line with no more interrupts.
    QByteArray tail;
    while (!tail.endsWith(hex(Reply0109Ok)) && !deadline.hasExpired())
        tail += readBytes(link.socket, 1, 100);
    QVERIFY(tail.endsWith(hex(Reply0109Ok)));
    QCOMPARE(link.exchange(hex(Request010A), 12), hex(Reply010AOk));
}

void tst_SimReader::dropsClient()
{
    TcpLink link;
    QVERIFY(link.open());
    QVERIFY(link.sim.isClientConnected());
    link.sim.dropClient();
    QVERIFY(!link.sim.isClientConnected());
    // The socket may have noticed the end already, and waitForDisconnected() returns false on an
    // unconnected socket. The state is therefore looked at first.
    QVERIFY(link.socket.state() == QAbstractSocket::UnconnectedState
            || link.socket.waitForDisconnected(Timeout));

    // The server still listens: the program may reconnect.
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, link.port);
    QVERIFY(again.waitForConnected(Timeout));
    // Connections are counted over the simulator's lifetime, so the second one makes two even
    // though the first is gone.
    QVERIFY(link.sim.waitForClients(2, Timeout));
    writeAll(again, hex(Request0109));
    QCOMPARE(readBytes(again, 12), hex(Reply0109Ok));
}

void tst_SimReader::dropsLateReplyOfAVanishedClient()
{
    TcpLink link;
    QVERIFY(link.open());
    link.sim.scriptOnce(0x01, 0x09, SimResponse::ok().delayed(300));
    writeAll(link.socket, hex(Request0109));
    // The client is dropped only after its request has been received. Dropped earlier, the request
    // could be lost with the line, and there would be no late reply to test.
    QVERIFY(link.sim.waitForFrames(1, Timeout));
    link.sim.dropClient();

    QTcpSocket next;
    next.connectToHost(QHostAddress::LocalHost, link.port);
    QVERIFY(next.waitForConnected(Timeout));
    QVERIFY(link.sim.waitForClients(2, Timeout));
    // Due well after the stale reply would have been: it must be the first thing to arrive.
    link.sim.scriptOnce(0x01, 0x0A, SimResponse::ok().delayed(600));
    writeAll(next, hex(Request010A));
    QCOMPARE(readBytes(next, 12), hex(Reply010AOk));
}

void tst_SimReader::newClientReplacesOld()
{
    TcpLink link;
    QVERIFY(link.open());
    // The simulator serves one client at a time. The first socket is not closed here, so its
    // disconnection has to come from the other side.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, link.port);
    QVERIFY(second.waitForConnected(Timeout));
    QVERIFY(link.sim.waitForClients(2, Timeout));
    QVERIFY(link.socket.waitForDisconnected(Timeout));
    writeAll(second, hex(Request0109));
    QCOMPARE(readBytes(second, 12), hex(Reply0109Ok));
}

void tst_SimReader::stopsListening()
{
    TcpLink link;
    QVERIFY(link.open());
    // Only the listening end is closed. The exchange shows that the accepted connection is
    // separate from it, and the refused attempt that the port is really given up.
    link.sim.stopListening();
    // The connected client keeps its line.
    QCOMPARE(link.exchange(hex(Request0109), 12), hex(Reply0109Ok));

    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, link.port);
    QVERIFY(!refused.waitForConnected(Timeout));
    QCOMPARE(refused.error(), QAbstractSocket::ConnectionRefusedError);
}

// Small frames written back to back (an interrupt, then a reply) leave at once instead of the
// second waiting for the client's delayed acknowledgement of the first.
void tst_SimReader::acceptedSocketSendsWithoutDelay()
{
    SimTransport transport;
    const quint16 port = transport.listenTcp(0);
    QVERIFY(port != 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(Timeout));
    // The transport is used directly here and accepts its client from this thread's event loop,
    // which the macro runs while it waits. The blocking connect above can finish earlier because
    // the system completes the connection by itself.
    QTRY_VERIFY_WITH_TIMEOUT(transport.client() != nullptr, Timeout);
    auto *accepted = qobject_cast<QTcpSocket *>(transport.client());
    QVERIFY(accepted);
    QCOMPARE(accepted->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
}

void tst_SimReader::servesLocalSocket()
{
    SimReader sim;
    // The process id in the name keeps test runs at the same time from meeting on one local
    // socket.
    const QString name = QStringLiteral("tst_simreader_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(sim.listenLocal(name));
    QLocalSocket socket;
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(Timeout));
    QVERIFY(sim.waitForClients(1, Timeout));

    // reply() sends its bytes as the whole payload, without the status 00 that ok() would put in
    // front.
    sim.scriptOnce(0x01, 0x07, SimResponse::reply(hex("10")));
    writeAll(socket, SimFrame::encode(0x01, 0x07, QByteArray()));
    QCOMPARE(readBytes(socket, 12), hex("5a415401010702010310045c"));
    QCOMPARE(sim.receivedFrames(), QByteArrayList{SimFrame::encode(0x01, 0x07, QByteArray())});

    sim.dropClient();
    QVERIFY(socket.state() == QLocalSocket::UnconnectedState
            || socket.waitForDisconnected(Timeout));
}

void tst_SimReader::servesSocatPty()
{
    PtyPair pair;
    QVERIFY2(pair.start(), qPrintable(pair.errorString()));
    SimReader sim;
    // A device that cannot be opened is reported by the return value, and the same simulator must
    // still be able to open another one afterwards.
    QVERIFY(!sim.openSerial(QStringLiteral("/dev/no-such-serial-device")));
    QVERIFY(sim.openSerial(pair.first()));
    // A serial line has nobody to accept, so the open device itself counts as the client right
    // away.
    QVERIFY(sim.isClientConnected());

    QSerialPort port;
    port.setPortName(pair.second());
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    port.setBaudRate(115200);

    writeAll(port, hex(Request0109));
    QCOMPARE(readBytes(port, 12), hex(Reply0109Ok));
    QVERIFY(sim.waitForFrames(1, Timeout));
    QCOMPARE(sim.receivedFrames(), QByteArrayList{hex(Request0109)});

    sim.sendFrame(SimInterrupt::heartBeat());
    QCOMPARE(readBytes(port, 12), hex("5a41540190010201030004db"));

    // The line vanishes under the simulator: it lets go of the device.
    port.close();
    pair.stop();
    // The stopped pair takes the device away without any call to the simulator, so the change has
    // to be waited for.
    QVERIFY(sim.waitForNoClient(Timeout));
}

void tst_SimReader::servesOwnPty()
{
    SimReader sim;
    const QString path = sim.openPty();
    QVERIFY(path.startsWith(QLatin1String("/dev/")));

    QSerialPort port;
    port.setPortName(path);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));

    sim.scriptOnce(0x01, 0x09, SimResponse::ok().split(3, 10));
    writeAll(port, hex(Request0109));
    QCOMPARE(readBytes(port, 12), hex(Reply0109Ok));
    QCOMPARE(sim.receivedFrames(), QByteArrayList{hex(Request0109)});
    // Nothing echoed back by the line.
    QCOMPARE(readBytes(port, 1, 50), QByteArray());
    QVERIFY(sim.rejectedBytes().isEmpty());

    // Dropping the line takes the pty away: the client's reads fail (Qt calls it a ReadError
    // on Linux, ResourceError elsewhere).
    sim.dropClient();
    QVERIFY(!sim.isClientConnected());
    QDeadlineTimer deadline(Timeout);
    port.clearError();
    // Each wait that runs out leaves a TimeoutError, which says nothing about the line, so it is
    // passed over like no error at all. The deadline ends the loop if no real error ever comes.
    while ((port.error() == QSerialPort::NoError || port.error() == QSerialPort::TimeoutError)
           && !deadline.hasExpired())
        port.waitForReadyRead(100);
    QVERIFY(port.error() == QSerialPort::ReadError || port.error() == QSerialPort::ResourceError);
}

void tst_SimReader::zatsimServesTcp_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("lateMs"); // the answer comes no earlier

    QTest::newRow("default") << QStringList() << 0;
    QTest::newRow("slow reader") << QStringList{"--reply-delay", "300"} << 300;
}

void tst_SimReader::zatsimServesTcp()
{
    QFETCH(QStringList, options);
    QFETCH(int, lateMs);
    QProcess zatsim;
    zatsim.start(QStringLiteral(TOOLS_BIN_DIR "/zatsim"),
                 QStringList{QStringLiteral("--tcp"), QStringLiteral("0")} + options);
    QVERIFY2(zatsim.waitForStarted(Timeout), qPrintable(zatsim.errorString()));
    QByteArray out;
    QDeadlineTimer deadline(Timeout);
    // The program prints its address once it listens, and output may arrive in parts, so reading
    // goes on until a whole line is there. A program that ends early makes the wait return false
    // and stops the loop.
    while (!out.contains('\n') && !deadline.hasExpired() && zatsim.waitForReadyRead(Timeout))
        out += zatsim.readAllStandardOutput();
    // Port 0 was asked for, so the number to connect to is known only from this line.
    const QRegularExpression line(QStringLiteral("^tcp 127\\.0\\.0\\.1:(\\d+)\\n"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(out));
    QVERIFY2(match.hasMatch(), out.constData());

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(match.captured(1).toUInt()));
    QVERIFY(socket.waitForConnected(Timeout));
    QElapsedTimer clock;
    clock.start();
    writeAll(socket, hex(Request0109));
    QCOMPARE(readBytes(socket, 12), hex(Reply0109Ok));
    // Only a lower bound is checked, so a slow machine cannot fail the test. With a limit of 0 the
    // check always holds.
    QVERIFY(clock.elapsed() >= lateMs);

    zatsim.kill();
    QVERIFY(zatsim.waitForFinished(Timeout));
}

// A COM link to the reader's pseudo-terminal goes when the reader ends, stopped or unplugged,
// as a device's node goes with the device: left behind, it would name whatever
// pseudo-terminal is given that number next.
void tst_SimReader::zatsimPtyLinkGoesWithTheReader_data()
{
    QTest::addColumn<bool>("vanishes");
    QTest::addColumn<bool>("madeFirst"); // the file is made, seen, and only then written
    QTest::newRow("stopped") << false << false;
    QTest::newRow("unplugged") << true << false;
    // As a shell's "echo 2 > vanish" does it: the count is the number written, not the empty
    // file's.
    QTest::newRow("unplugged, the file made before its number") << true << true;
}

void tst_SimReader::zatsimPtyLinkGoesWithTheReader()
{
    QFETCH(bool, vanishes);
    QFETCH(bool, madeFirst);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("COM1"));
    const QString vanish = dir.filePath(QStringLiteral("vanish"));
    QProcess zatsim;
    zatsim.start(QStringLiteral(TOOLS_BIN_DIR "/zatsim"),
                 {QStringLiteral("--pty"), QStringLiteral("--link"), link,
                  QStringLiteral("--vanish"), vanish});
    QVERIFY2(zatsim.waitForStarted(Timeout), qPrintable(zatsim.errorString()));
    QByteArray out;
    QDeadlineTimer deadline(Timeout);
    // All output stays in one buffer and the whole of it is searched, so text that came along with
    // an earlier read is still found. All calls share one deadline. The newline in front of the
    // searched texts ties them to the beginning of a line.
    const auto readUntil = [&](const QByteArray &text) {
        while (!out.contains(text) && !deadline.hasExpired() && zatsim.waitForReadyRead(Timeout))
            out += zatsim.readAllStandardOutput();
        return out.contains(text);
    };
    // The pty line comes first and is matched from the start of the output, so once the id line
    // has begun it is complete.
    QVERIFY2(readUntil("\nid "), out.constData());
    const QRegularExpressionMatch pty
            = QRegularExpression(QStringLiteral("^pty (\\S+)\n")).match(QString::fromLatin1(out));
    QVERIFY2(pty.hasMatch(), out.constData());
    QCOMPARE(QFileInfo(link).symLinkTarget(), pty.captured(1));

    // Opened through the link and not the real path, as a program that knows only the port name
    // would do it.
    QSerialPort port(link);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    writeAll(port, hex(Request0109));
    QCOMPARE(readBytes(port, 12), hex(Reply0109Ok));
    if (vanishes) {
        QFile file(vanish);
        // Unbuffered, so that each write reaches the file at once. With a buffer the number and
        // its newline would arrive together, and the step in between would not be tested.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        if (madeFirst) {
            QVERIFY2(readUntil("\nvanish file found, waiting for its line\n"), out.constData());
            // For a moment the file holds a number without its newline. The program has to wait
            // for the end of the line before it takes the count.
            QCOMPARE(file.write("2"), qint64(1));
            QCOMPARE(file.write("\n"), qint64(1));
        } else {
            QCOMPARE(file.write("1\n"), qint64(2));
        }
        file.close();
        const int count = madeFirst ? 2 : 1;
        // The requests may be sent only after this line. A frame handled before the count was
        // armed would not be counted, and the program would then go on waiting.
        QVERIFY2(readUntil(QByteArray("\narmed: ") + QByteArray::number(count)
                           + " frames from now"),
                 out.constData());
        for (int i = 0; i < count; ++i)
            writeAll(port, hex(Request0109));
    } else {
        zatsim.terminate();
    }
    QVERIFY(zatsim.waitForFinished(Timeout));
    // Fetches what was printed between the last read and the end, which is where the vanished line
    // is to be expected.
    out += zatsim.readAllStandardOutput();
    QCOMPARE(out.contains("\nvanished at frame "), vanishes);
    // The pseudo-terminal is gone as well, so exists() would be false even for a link left behind.
    // isSymLink() looks at the link itself.
    QVERIFY(!QFileInfo(link).isSymLink());
}

void tst_SimReader::ptyStaysWhileSocketClientIsServed()
{
    // A reader with a serial port and a network port: the program moves from one to the
    // other and back, run after run.
    SimReader sim;
    // One simulator offers both lines at the same time. The path is taken only once, so the second
    // round also shows that the pseudo-terminal has outlived the changes of client.
    const QString path = sim.openPty();
    const quint16 tcpPort = sim.listenTcp();
    QVERIFY(!path.isEmpty() && tcpPort != 0);

    // The second round starts from the state the first one leaves, with the serial line as the
    // last one served and the network port still listening.
    for (int round = 0; round < 2; ++round) {
        QSerialPort port;
        port.setPortName(path);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        writeAll(port, hex(Request0109));
        QCOMPARE(readBytes(port, 12), hex(Reply0109Ok));
        // Closing this end must not count as the end of the pseudo-terminal: the same path is
        // opened again below.
        port.close();

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, tcpPort);
        QVERIFY(socket.waitForConnected(Timeout));
        writeAll(socket, hex(Request0109));
        QCOMPARE(readBytes(socket, 12), hex(Reply0109Ok));

        // The serial line speaks while the socket is connected: the newest talker is served.
        QVERIFY(port.open(QIODevice::ReadWrite));
        writeAll(port, hex(Request010A));
        QCOMPARE(readBytes(port, 12), hex(Reply010AOk));
        // Being served on the serial line costs the socket its connection. It may have noticed
        // already, so its state is checked before the wait.
        QVERIFY(socket.state() == QAbstractSocket::UnconnectedState
                || socket.waitForDisconnected(Timeout));
    }
}

QTEST_GUILESS_MAIN(tst_SimReader)
#include "tst_simreader.moc"
