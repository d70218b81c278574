/*
 * Runs the tag, inventory, notification and application commands of the protocol handler against a
 * simulated reader and checks the whole exchange. Most tests are tables: Qt Test calls the _data
 * slot first, then its namesake once per row, which opens a new Link, scripts an answer for a pair
 * of command bytes and runs the command. The row then fixes the result, lastReturnCode, the frames
 * the reader received and the trace texts. Script and TraceCollector must be in place before the
 * command, since answer and traces come during the call. The closing tests script nothing and let
 * the simulator answer from its state.
 */
#include "connectionfixture.h"
#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "qzatzatpasswordmask.h"
#include "simreader.h"
#include "tracecollector.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Command = std::function<int(QzatProtocolHandlerZAT &)>;

// QByteArray::fromHex skips characters that are not hex digits without reporting them, so a typing
// slip in a constant gives other or fewer bytes and shows up later as a failed comparison.
QByteArray hexBytes(const char *text)
{
    return QByteArray::fromHex(text);
}

// Frames and trace texts below spell these bytes out as aabb and c0ffee42, so a new value has to
// be carried through all of them. The last byte of a frame then changes too: it is the XOR of the
// bytes before it. For singleInventoryRequest, 5a^41^54^01^50^01^02^00^04 gives 19.
const QByteArray tag = hexBytes("aabb");
// Four bytes is the length the commands accept; refusedBeforeSending_data() has rows with three,
// five and no bytes that are turned down before sending.
const QByteArray password = hexBytes("c0ffee42");

// The frames the commands below send, as the simulated reader records them.
const QByteArray readRequest = hexBytes("5a4154015003020b0302aabb030002c0ffee42040496");
// The length byte 0d counts the 13 payload bytes after the following 03: 02 aabb for the tag, 03
// for the bank, 0002 for the address, c0ffee42, then 02 1122 for the data. Without the two data
// bytes that is 11, the figure behind the oversized write row further down.
const QByteArray writeRequest = hexBytes("5a4154015004020d0302aabb030002c0ffee4202112204a2");
const QByteArray readMultipleRequest
        = hexBytes("5a415401502002130302aabb030002c0ffee4202010010c0ffee42010428");
// The payload is the application command itself, a1b2 with length 02. It carries no password, so
// traces show this frame in full.
const QByteArray applicationRequest = hexBytes("5a4154017001020203a1b2042b");
// With no payload the length is 00 and the 03 that introduces a payload in the other frames is
// left out.
const QByteArray singleInventoryRequest = hexBytes("5a415401500102000419");

// A connection over a local socket (the fastest transport) to a simulated reader.
using Link = ConnectionFixture;

// The reply, then the operation result (pending id first) when there is one.
SimResponse answer(const QByteArray &reply, const QByteArray &operationResult = QByteArray())
{
    // An empty operationResult means that no second frame is sent. In the rows that have one, its
    // first byte repeats the id from the reply: the reply 0107 goes with 070002aabb.
    SimResponse response = SimResponse::reply(reply);
    if (!operationResult.isEmpty())
        response.then(SimResponse::frame(
                SimInterrupt::make(SimInterrupt::OperationResult, operationResult)));
    return response;
}

// Rows hold the message text alone, so every stored line goes through TraceCollector::textOf
// before it is compared.
QStringList texts(const TraceCollector &traces)
{
    QStringList result;
    for (const QString &line : traces.lines())
        result.append(TraceCollector::textOf(line));
    return result;
}

// Counts lines, not occurrences: a line that holds the piece twice still adds one.
int countContaining(const QStringList &lines, const QString &piece)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.contains(piece) ? 1 : 0;
    return n;
}

// Rebuilds the form in which the write command traces its data, with a space after the last byte
// as well: 11 22 becomes "0x11 0x22 ". The cast to quint8 matters where char is signed; without it
// a byte such as ff would be widened to ffffffff.
QString byteDump(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes)
        text += QStringLiteral("0x%1 ").arg(uint(quint8(c)), 2, 16, QLatin1Char('0'));
    return text;
}

QStringList hexList(const QList<QByteArray> &list)
{
    QStringList result;
    for (const QByteArray &bytes : list)
        result.append(QString::fromLatin1(bytes.toHex()));
    return result;
}

} // namespace

// Test table columns travel as QVariant, so the type has to be known to the meta type system
// before the first addColumn<Command>. The macro specialises a Qt template and therefore stands
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Command)

class TstZatInventoryCommands : public QObject
{
    Q_OBJECT

private slots:
    // Commands whose reply is a status byte (and for the custom command, data after it).
    void statusCommands_data()
    {
        // Every row has to supply its values in this column order. Qt Test compares the types at
        // run time, which is why the result codes are passed as int(...).
        QTest::addColumn<Command>("command");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("lastReturnCode");
        QTest::addColumn<QString>("line");

        const Command activate
                = [](QzatProtocolHandlerZAT &h) { return h.activateNotification(5); };
        // The lambda captures nothing because tag and password have static storage. Locals of a
        // _data slot need a capture by value, since the row runs after that slot has returned.
        const Command lock
                = [](QzatProtocolHandlerZAT &h) { return h.lockTag(tag, 1, 2, password); };
        const Command custom = [](QzatProtocolHandlerZAT &h) {
            QByteArray result;
            return h.customTagCommand(0x0a, hexBytes("1122"), result);
        };
        const QByteArray activateRequest = hexBytes("5a415401100102010305045e");
        // Nine payload bytes: 02 aabb for the tag, the mode 01, the memory 02 and the four
        // password bytes.
        const QByteArray lockRequest = hexBytes("5a415401500502090302aabb0102c0ffee420494");
        // The command byte 0a opens the payload and the data 1122 follows without a length of its
        // own; the frame length 03 is enough to find its end.
        const QByteArray customRequest = hexBytes("5a41540150100203030a11220431");

        QTest::newRow("activate notification")
                << activate << activateRequest << hexBytes("00") << int(RESULT_OK) << 0
                << "Activate Notfication - OK";
        // The reader's status byte a3 ends up in lastReturnCode, while the call itself reports the
        // general RESULT_NOK.
        QTest::newRow("activate notification rejected")
                << activate << activateRequest << hexBytes("a3") << int(RESULT_NOK) << 0xa3
                << "WARNING: Activate Notfication - NOK - Payl";
        // An empty reply has no status byte to keep, so lastReturnCode is 0 although the command
        // failed. Callers have to look at the result first.
        QTest::newRow("activate notification, empty reply")
                << activate << activateRequest << QByteArray() << int(RESULT_NOK) << 0
                << "WARNING: Activate Notfication - NOK - Payl";
        QTest::newRow("deactivate notification")
                << Command([](QzatProtocolHandlerZAT &h) { return h.deactivateNotification(5); })
                << hexBytes("5a415401100202010305045d") << hexBytes("00") << int(RESULT_OK) << 0
                << "Deactivate Notfication - OK";
        // A time of 0 is left out of the frame: the payload is the single byte 01.
        QTest::newRow("cyclic on, reader's own time")
                << Command([](QzatProtocolHandlerZAT &h) { return h.setCyclicInventory(true, 0); })
                << hexBytes("5a4154015002020103010419") << hexBytes("00") << int(RESULT_OK) << 0
                << "Cyclic Inventory - OK";
        // A time other than 0 is appended as four bytes, high byte first. 1000 is 000003e8, which
        // raises the payload length from 01 to 05.
        QTest::newRow("cyclic on for 1000 ms") << Command([](QzatProtocolHandlerZAT &h) {
            return h.setCyclicInventory(true, 1000);
        }) << hexBytes("5a415401500202050301000003e804f6")
                                               << hexBytes("00") << int(RESULT_OK) << 0
                                               << "Cyclic Inventory - OK";
        QTest::newRow("cyclic off sends no time") << Command([](QzatProtocolHandlerZAT &h) {
            return h.setCyclicInventory(false, 1000);
        }) << hexBytes("5a4154015002020103000418") << hexBytes("00")
                                                  << int(RESULT_OK) << 0 << "Cyclic Inventory - OK";
        // The same bytes 0107 announce an operation result for a tag read. Here 1 counts as a
        // plain failure status and is kept in lastReturnCode, with no wait for a further frame.
        QTest::newRow("cyclic: status 1 is no pending result here")
                << Command([](QzatProtocolHandlerZAT &h) { return h.setCyclicInventory(true, 0); })
                << hexBytes("5a4154015002020103010419") << hexBytes("0107") << int(RESULT_NOK) << 1
                << "WARNING: Cyclic Inventory - NOK - Payl";
        QTest::newRow("lock tag") << lock << lockRequest << hexBytes("00") << int(RESULT_OK) << 0
                                  << "Lock Tag - OK";
        QTest::newRow("lock tag rejected")
                << lock << lockRequest << hexBytes("a1") << int(RESULT_NOK) << 0xa1
                << "WARNING: Lock Tag - NOK - Payl";
        // The two arguments share one byte: rfu moves up four bits and recom gives its low four. 1
        // becomes 10, 12 gives 2, and together they make the 12 in front of the password.
        QTest::newRow("kill tag: rfu 1, recom 0x12 give 0x12")
                << Command([](QzatProtocolHandlerZAT &h) {
                       return h.killTag(tag, 1, 0x12, password);
                   })
                << hexBytes("5a415401500602080302aabb12c0ffee420487") << hexBytes("00")
                << int(RESULT_OK) << 0 << "Kill Tag - OK";
        // An rfu of 0x10 moved up four bits is 0x100, of which the low eight bits are 0. The low
        // half of 0xff adds 0f, so the frame carries 0f.
        QTest::newRow("kill tag keeps the low eight bits")
                << Command([](QzatProtocolHandlerZAT &h) {
                       return h.killTag(tag, 0x10, 0xff, password);
                   })
                << hexBytes("5a415401500602080302aabb0fc0ffee42049a") << hexBytes("00")
                << int(RESULT_OK) << 0 << "Kill Tag - OK";
        // The status byte 00 is taken off before the result is traced, which leaves 3344.
        QTest::newRow("custom tag command")
                << custom << customRequest << hexBytes("003344") << int(RESULT_OK) << 0
                << "Custom Tag Command 0a - OK : Result data: 3344";
        QTest::newRow("custom tag command rejected")
                << custom << customRequest << hexBytes("05") << int(RESULT_NOK) << 5
                << "WARNING: Custom Tag Command 0a - NOK - Payl";
    }

    void statusCommands()
    {
        QFETCH(Command, command);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QFETCH(int, lastReturnCode);
        QFETCH(QString, line);
        Link link;
        QVERIFY(link.open());
        TraceCollector traces;
        // Bytes 4 and 5 of a frame are its command pair, 50 05 for the lock request. Taking them
        // from the expected request ties the script to the row: if the handler sent another pair,
        // this answer would stay unused.
        link.sim.scriptOnce(quint8(request.at(4)), quint8(request.at(5)), answer(reply));

        QCOMPARE(command(*link.handler), result);
        QCOMPARE(link.handler->lastReturnCode(), lastReturnCode);
        // Comparing the whole list also shows that one request went out and that a rejected
        // command was not repeated.
        QCOMPARE(link.sim.receivedFrames(), QList<QByteArray>{request});
        const QStringList lines = texts(traces);
        QCOMPARE(lines.count(line), 1);
        // The received bytes are dumped for failures alone. With an empty reply the piece looked
        // for ends after the colon, and the failing line still contains it.
        QCOMPARE(countContaining(lines, " | Recvd: " + reply.toHex()),
                 result == RESULT_NOK ? 1 : 0);
    }

    // Read From Tag and Write To Tag, answered at once or through an operation result.
    void tagMemory_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("operationResult");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("lastReturnCode");
        QTest::addColumn<QStringList>("lines");

        // The value tagMemory() puts into the output argument before the call. Finding it again
        // after a failed read shows that the handler left the caller's data alone.
        const QByteArray untouched("untouched");
        const QString readOk = QStringLiteral("Read From Tag - OK : Read the data from the tag: ");
        const QString readPayl = QStringLiteral("WARNING: Read From Tag - NOK - Payl");
        const QString readPending = QStringLiteral("WARNING: Read From Tag - OK - Result Pending");
        // Two stars stand for each password byte, so c0ffee42 shows as eight. The frame that
        // reaches the reader is compared with the real bytes in tagMemory().
        const QString readShown
                = QStringLiteral("WARNING:  Sent: 5a4154015003020b0302aabb030002********040496");

        // A read reply is the status 00, a count and the data: 02 announces aa bb.
        QTest::newRow("read") << false << hexBytes("0002aabb") << QByteArray() << int(RESULT_OK)
                              << hexBytes("aabb") << 0 << QStringList{readOk + "aabb"};
        // A lone 00 has no count either and is taken as a successful read of nothing. The output
        // becomes empty, in contrast to the failures, which keep its old content.
        QTest::newRow("read, status byte alone")
                << false << hexBytes("00") << QByteArray() << int(RESULT_OK) << QByteArray() << 0
                << QStringList{readOk};
        // The count decides how much is taken: with 01 the data is aa, and the bb behind it is
        // ignored without an error.
        QTest::newRow("read takes only its count")
                << false << hexBytes("0001aabb") << QByteArray() << int(RESULT_OK) << hexBytes("aa")
                << 0 << QStringList{readOk + "aa"};
        // The count asks for three bytes and two are there. The reader's status was 00, so
        // lastReturnCode stays 0 although the result is RESULT_NOK.
        QTest::newRow("read shorter than its count")
                << false << hexBytes("0003aabb") << QByteArray() << int(RESULT_NOK) << untouched
                << 0 << QStringList{readPayl, readShown + " | Recvd: 0003aabb"};
        QTest::newRow("read rejected")
                << false << hexBytes("a2") << QByteArray() << int(RESULT_NOK) << untouched << 0xa2
                << QStringList{readPayl, readShown + " | Recvd: a2"};
        QTest::newRow("read, empty reply")
                << false << QByteArray() << QByteArray() << int(RESULT_NOK) << untouched << 0
                << QStringList{readPayl, readShown + " | Recvd: "};
        // Status 1 with an id makes the handler wait for the operation result with that id. Behind
        // the 07 comes an ordinary read reply, 00 02 aabb, and it sets the final result and
        // lastReturnCode.
        QTest::newRow("read pending")
                << false << hexBytes("0107") << hexBytes("070002aabb") << int(RESULT_OK)
                << hexBytes("aabb") << 0 << QStringList{readPending, readOk + "aabb"};
        // The final status a1 replaces the 1 of the first reply in lastReturnCode. The failure
        // line shows both answers, the second one without its leading id 07.
        QTest::newRow("read pending, result rejected")
                << false << hexBytes("0107") << hexBytes("07a1") << int(RESULT_NOK) << untouched
                << 0xa1
                << QStringList{readPending, readPayl, readShown + " | Recvd: 0107 | Recvd: a1"};
        // The count check also applies to an operation result: after the id 07 and the status 00,
        // the count 05 has just one byte behind it.
        QTest::newRow("read pending, result shorter than its count")
                << false << hexBytes("0107") << hexBytes("070005aa") << int(RESULT_NOK) << untouched
                << 0 << QStringList{readPayl, readShown + " | Recvd: 0107 | Recvd: 0005aa"};
        // Status 1 alone is enough for the pending line, but without an id there is nothing to
        // wait for. The command ends with RESULT_NOK at once and 1 stays in lastReturnCode.
        QTest::newRow("read, status 1 without id")
                << false << hexBytes("01") << QByteArray() << int(RESULT_NOK) << untouched << 1
                << QStringList{readPending, readPayl, readShown + " | Recvd: 01"};
        // A pending reply has exactly two bytes, the status and the id. With a third byte it is
        // handled as a failed reply.
        QTest::newRow("read, status 1 with a byte too many")
                << false << hexBytes("010700") << QByteArray() << int(RESULT_NOK) << untouched << 1
                << QStringList{readPayl, readShown + " | Recvd: 010700"};

        const QString writeOk = QStringLiteral("Write To Tag - OK");
        // Write rows leave the data column empty; tagMemory() compares it for reads alone.
        QTest::newRow("write") << true << hexBytes("00") << QByteArray() << int(RESULT_OK)
                               << QByteArray() << 0 << QStringList{writeOk};
        QTest::newRow("write pending")
                << true << hexBytes("0109") << hexBytes("0900") << int(RESULT_OK) << QByteArray()
                << 0 << QStringList{"WARNING: Write To Tag - OK - Result Pending", writeOk};
        QTest::newRow("write pending, result rejected")
                << true << hexBytes("0109") << hexBytes("09a3") << int(RESULT_NOK) << QByteArray()
                << 0xa3
                << QStringList{"WARNING: Write To Tag - NOK - Payl",
                               "WARNING:  Sent: 5a4154015004020d0302aabb030002********02112204a2 "
                               "| Recvd: 0109 | Recvd: a3"};
        QTest::newRow("write rejected")
                << true << hexBytes("a4") << QByteArray() << int(RESULT_NOK) << QByteArray() << 0xa4
                << QStringList{"WARNING: Write To Tag - NOK - Payl"};
    }

    void tagMemory()
    {
        QFETCH(bool, write);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, operationResult);
        QFETCH(int, result);
        QFETCH(QByteArray, data);
        QFETCH(int, lastReturnCode);
        QFETCH(QStringList, lines);
        Link link;
        QVERIFY(link.open());
        TraceCollector traces;
        // 04 and 03 are the sixth bytes of writeRequest and readRequest, so the script answers the
        // one command this row sends.
        link.sim.scriptOnce(0x50, write ? 0x04 : 0x03, answer(reply, operationResult));

        QByteArray read("untouched");
        // The read asks for 4 bytes, yet the rows succeed with two, one or none. The handler goes
        // by the count in the reply and does not hold it against the requested one.
        QCOMPARE(write ? link.handler->writeToTag(tag, 3, 2, password, hexBytes("1122"))
                       : link.handler->readFromTag(tag, 3, 2, password, 4, read),
                 result);
        QCOMPARE(link.handler->lastReturnCode(), lastReturnCode);
        QCOMPARE(link.sim.receivedFrames(), QList<QByteArray>{write ? writeRequest : readRequest});
        if (!write)
            QCOMPARE(read, data);
        const QStringList traced = texts(traces);
        // Rows list the lines that matter and not the whole trace. Each listed line has to appear
        // exactly once; further lines are allowed.
        for (const QString &line : lines)
            QVERIFY2(traced.count(line) == 1, qPrintable(line));
    }

    void singleInventory_data()
    {
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("tagIds");
        QTest::addColumn<int>("lastReturnCode");

        // After the status 00 come the total number of tags, 05, and the number in this frame, 03.
        // Each entry starts with its own length: 04 covers 01 02 aa01, an item 01 of two bytes
        // that holds the tag id.
        const QByteArray firstThree = hexBytes("000503040102aa01040102aa02040102aa03");
        QTest::newRow("no tags") << QList<QByteArray>{hexBytes("000000")} << int(RESULT_OK)
                                 << QStringList() << 0;
        // The total of 5 is repeated in both frames. After the first three tags the handler goes
        // on waiting, and the two tags of the second frame complete the list.
        QTest::newRow("five tags in frames of three and two")
                << QList<QByteArray>{firstThree, hexBytes("000502040102aa04040102aa05")}
                << int(RESULT_OK) << QStringList{"aa01", "aa02", "aa03", "aa04", "aa05"} << 0;
        // The entry length 06 covers two items: 01 02 3000 for the tag id and 05 02, from which
        // the event gets antenna 2.
        QTest::newRow("one frame with an antenna item")
                << QList<QByteArray>{hexBytes("00010106010230000502")} << int(RESULT_OK)
                << QStringList{"3000"} << 0;
        // Tags already received stay in the caller's list when a later frame does not come, so a
        // result other than RESULT_OK does not imply an empty list.
        QTest::newRow("second frame missing")
                << QList<QByteArray>{firstThree} << int(RESULT_NO_RESPONSE)
                << QStringList{"aa01", "aa02", "aa03"} << 0;
        QTest::newRow("rejected") << QList<QByteArray>{hexBytes("a0")} << int(RESULT_NOK)
                                  << QStringList() << 0xa0;
        // The total 05 is there but the number of entries in this frame is missing.
        QTest::newRow("too short for its counts")
                << QList<QByteArray>{hexBytes("0005")} << int(RESULT_NOK) << QStringList() << 0;
        // The entry claims six bytes and four are left. It is the first entry, so no tag is
        // reported.
        QTest::newRow("entry runs past the end") << QList<QByteArray>{hexBytes("000101060102aa01")}
                                                 << int(RESULT_NOK) << QStringList() << 0;
        // Two entries are announced and the frame ends after one. The complete entry before the
        // gap is kept.
        QTest::newRow("fewer entries than announced")
                << QList<QByteArray>{hexBytes("000202040102aa01")} << int(RESULT_NOK)
                << QStringList{"aa01"} << 0;
        // The second entry has its three bytes, but the item inside claims four and one is left.
        // The length of an entry and the lengths inside it are thus both checked.
        QTest::newRow("entry that does not parse")
                << QList<QByteArray>{hexBytes("000202040102aa01030104aa")} << int(RESULT_NOK)
                << QStringList{"aa01"} << 0;
    }

    void singleInventory()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(int, result);
        QFETCH(QStringList, tagIds);
        QFETCH(int, lastReturnCode);
        Link link;
        QVERIFY(link.open());
        TraceCollector traces;
        SimResponse response;
        // All replies are queued in one response, because the handler sends a single request and
        // then takes further frames until the announced total is reached.
        for (const QByteArray &reply : replies)
            response.then(SimResponse::reply(reply));
        link.sim.scriptOnce(0x50, 0x01, response);

        // The list starts with one default event. It has to be gone afterwards even for a rejected
        // command; otherwise its empty id would come first in the comparison.
        QList<QzatGlobal::TagEvent> tags{QzatGlobal::TagEvent()};
        QCOMPARE(link.handler->doSingleInventory(tags), result);
        QStringList ids;
        for (const QzatGlobal::TagEvent &event : tags)
            ids.append(QString::fromLatin1(event.tagId.toHex()));
        QCOMPARE(ids, tagIds);
        QCOMPARE(link.handler->lastReturnCode(), lastReturnCode);
        QCOMPARE(link.sim.receivedFrames(), QList<QByteArray>{singleInventoryRequest});
        // Success and a missing frame have a trace text of their own here. For rows with
        // RESULT_NOK both counts have to be 0.
        QCOMPARE(traces.count("Single Inventory - OK"), result == RESULT_OK ? 1 : 0);
        QCOMPARE(traces.count("ERROR: Single Inventory - NOK - Resp | Sent: 5a415401500102000419"),
                 result == RESULT_NO_RESPONSE ? 1 : 0);
        // The tag id 3000 occurs in one row, the one with an antenna item, and so selects the row
        // for these checks.
        if (tagIds == QStringList{"3000"}) {
            QVERIFY(tags.at(0).hasAntenna);
            QCOMPARE(int(tags.at(0).antennaId), 2);
        }
    }

    void readMultiple_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("data");
        QTest::addColumn<int>("lastReturnCode");

        // The hex form of the list that readMultiple() passes in. Unlike the inventory, this
        // command hands out nothing from a reply that breaks off, not even the entries before the
        // fault.
        const QStringList untouched{QString::fromLatin1(QByteArray("untouched").toHex())};
        QByteArray long130;
        for (int i = 0; i < 130; ++i)
            long130.append(char(i));
        // Behind the status each entry is a length and its data: 02 1122, then 01 33. The entries
        // carry no bank or address, so their order is what links them to the request.
        QTest::newRow("two entries")
                << hexBytes("000211220133") << int(RESULT_OK) << QStringList{"1122", "33"} << 0;
        QTest::newRow("status byte alone")
                << hexBytes("00") << int(RESULT_OK) << QStringList() << 0;
        // 130 is 82 in hex, above the range of a signed char. The entry 01 33 behind it shows that
        // the length was read as unsigned and that parsing went on at the right place.
        QTest::newRow("entry of 130 bytes")
                << (hexBytes("0082") + long130 + hexBytes("0133")) << int(RESULT_OK)
                << QStringList{QString::fromLatin1(long130.toHex()), "33"} << 0;
        QTest::newRow("entry runs past the end")
                << hexBytes("000211") << int(RESULT_NOK) << untouched << 0;
        // The first entry, 01 33, is complete and the second length, 02, has no data behind it.
        // The whole reply is refused and the caller's list stays as it was.
        QTest::newRow("length byte without its data")
                << hexBytes("00013302") << int(RESULT_NOK) << untouched << 0;
        QTest::newRow("rejected") << hexBytes("a4") << int(RESULT_NOK) << untouched << 0xa4;
        QTest::newRow("empty reply") << QByteArray() << int(RESULT_NOK) << untouched << 0;
    }

    void readMultiple()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QFETCH(QStringList, data);
        QFETCH(int, lastReturnCode);
        Link link;
        QVERIFY(link.open());
        TraceCollector traces;
        link.sim.scriptOnce(0x50, 0x20, answer(reply));

        QList<QByteArray> read{QByteArray("untouched")};
        // The four lists are read in parallel, one position per area. An area takes eight bytes,
        // such as 03 0002 c0ffee42 02, so two areas and the three bytes of 02 aabb make the 19, or
        // 13 in hex, of the length byte.
        QCOMPARE(link.handler->readMultipleFromTag(tag, {3, 1}, {2, 0x10}, {password, password},
                                                   {2, 1}, read),
                 result);
        QCOMPARE(hexList(read), data);
        QCOMPARE(link.handler->lastReturnCode(), lastReturnCode);
        QCOMPARE(link.sim.receivedFrames(), QList<QByteArray>{readMultipleRequest});

        const QStringList lines = texts(traces);
        // These three lines are written before the request goes out, so they are the same for rows
        // that succeed and rows that fail.
        QCOMPARE(lines.mid(0, 3),
                 (QStringList{"Read Multiple From Tag - Trying to read from tag aabb",
                              "     From memory bank 3 and address 2 the count 2",
                              "     From memory bank 1 and address 16 the count 1"}));
        if (result == RESULT_OK) {
            QStringList okLines{"Read Multiple From Tag - OK : Read the data from the tag:"};
            for (const QString &entry : data)
                okLines.append("     -> " + entry);
            // The success block has to be the end of the trace, one line per entry in reply order.
            // With the status byte alone it is just the heading.
            QCOMPARE(lines.mid(lines.size() - okLines.size()), okLines);
        } else {
            QCOMPARE(lines.count("WARNING: Read Multiple From Tag - NOK - Payl"), 1);
        }
    }

    void applicationCommand_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("operationResult");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("lastReturnCode");
        QTest::addColumn<QStringList>("lines");

        const QByteArray untouched("untouched");
        const QString payl = QStringLiteral("WARNING: App Command - NOK - Payl");
        const QString pending = QStringLiteral("WARNING: App Command - OK - Result Pending");
        const QString shown
                = QStringLiteral("WARNING:  Sent: 5a4154017001020203a1b2042b | Recvd: ");
        // An application reply has no count: everything behind the status byte is the result, here
        // aa.
        QTest::newRow("immediate") << hexBytes("00aa") << QByteArray() << int(RESULT_OK)
                                   << hexBytes("aa") << 0 << QStringList{"App Command - OK"};
        QTest::newRow("status byte alone") << hexBytes("00") << QByteArray() << int(RESULT_OK)
                                           << QByteArray() << 0 << QStringList{"App Command - OK"};
        // After the id 05 the operation result has the same form as an immediate reply, the status
        // 00 and then bb.
        QTest::newRow("pending") << hexBytes("0105") << hexBytes("0500bb") << int(RESULT_OK)
                                 << hexBytes("bb") << 0 << QStringList{pending, "App Command - OK"};
        QTest::newRow("pending, result rejected")
                << hexBytes("0105") << hexBytes("05a2") << int(RESULT_NOK) << untouched << 0xa2
                << QStringList{pending, payl, shown + "0105 | Recvd: a2"};
        // Of the first replies here, just 1 with an id leads to a wait. A 2 ends the command at
        // once and is kept in lastReturnCode.
        QTest::newRow("rejected") << hexBytes("02") << QByteArray() << int(RESULT_NOK) << untouched
                                  << 2 << QStringList{payl, shown + "02"};
        QTest::newRow("status 1 without id")
                << hexBytes("01") << QByteArray() << int(RESULT_NOK) << untouched << 1
                << QStringList{pending, payl, shown + "01"};
        QTest::newRow("empty reply") << QByteArray() << QByteArray() << int(RESULT_NOK) << untouched
                                     << 0 << QStringList{payl, shown};
    }

    void applicationCommand()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, operationResult);
        QFETCH(int, result);
        QFETCH(QByteArray, data);
        QFETCH(int, lastReturnCode);
        QFETCH(QStringList, lines);
        Link link;
        QVERIFY(link.open());
        TraceCollector traces;
        link.sim.scriptOnce(0x70, 0x01, answer(reply, operationResult));

        QByteArray got("untouched");
        QCOMPARE(link.handler->applicationCommand(hexBytes("a1b2"), got), result);
        QCOMPARE(got, data);
        QCOMPARE(link.handler->lastReturnCode(), lastReturnCode);
        QCOMPARE(link.sim.receivedFrames(), QList<QByteArray>{applicationRequest});
        const QStringList traced = texts(traces);
        // value(0) gives an empty string if nothing was traced, so the comparison fails cleanly
        // where at(0) would stop the program.
        QCOMPARE(traced.value(0), QString("App Command - Trying to send application command a1b2"));
        for (const QString &line : lines)
            QVERIFY2(traced.count(line) == 1, qPrintable(line));
    }

    // Wrong arguments and payloads too long for a frame: nothing goes out and the last frame
    // stays. Wrong arguments keep lastReturnCode; a refused frame is an exchange that was
    // started, which clears it.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("lastReturnCode");

        // The arguments are traced before the password length is looked at, so this line also
        // comes out for a read that is refused.
        const QString readTrying = QStringLiteral(
                "Read From Tag - Trying to read from tag aabb from memory bank 3 and address 2 "
                "the count 4");
        // The expected a5 is not set by this command. It is what the notification at the start of
        // refusedBeforeSending() left behind, and its survival shows that no exchange was started.
        QTest::newRow("read, password of 3 bytes") << Command([](QzatProtocolHandlerZAT &h) {
            QByteArray data;
            return h.readFromTag(tag, 3, 2, hexBytes("c0ffee"), 4, data);
        }) << QStringList{readTrying, "ERROR: Read From Tag - NOK - Data"}
                                                   << 0xa5;
        QTest::newRow("write, password of 5 bytes")
                << Command([](QzatProtocolHandlerZAT &h) {
                       return h.writeToTag(tag, 3, 2, hexBytes("c0ffee4201"), hexBytes("1122"));
                   })
                << QStringList{"Write To Tag - Trying to write to tag aabb at bank 3 and address 2 "
                               "the bytes  2 Bytes: 0x11 0x22 ",
                               "Write To Tag - NOK - Data"}
                << 0xa5;
        // A missing password is refused like one of the wrong length; it is not sent as an empty
        // field.
        QTest::newRow("lock, no password")
                << Command([](QzatProtocolHandlerZAT &h) {
                       return h.lockTag(tag, 1, 2, QByteArray());
                   })
                << QStringList{"Lock Tag - Trying to lock tag aabb with the mode 1 the memory 2",
                               "ERROR: Lock Tag - NOK - Data"}
                << 0xa5;
        QTest::newRow("kill, password of 3 bytes")
                << Command([](QzatProtocolHandlerZAT &h) {
                       return h.killTag(tag, 1, 0x12, hexBytes("c0ffee"));
                   })
                << QStringList{"Kill Tag - Trying to kill tag aabb with the rfu 1 the recom 18",
                               "ERROR: Kill Tag - NOK - Data"}
                << 0xa5;
        // The list sizes are compared before anything else, so there is no line about trying. In
        // the next row the sizes agree, the areas are traced, and the short second password stops
        // the command afterwards.
        QTest::newRow("read multiple, lists of 2 and 1") << Command([](QzatProtocolHandlerZAT &h) {
            QList<QByteArray> data;
            return h.readMultipleFromTag(tag, {3, 1}, {2}, {password, password}, {2, 1}, data);
        }) << QStringList{"ERROR: Read Multiple From Tag - NOK - Data"}
                                                         << 0xa5;
        QTest::newRow("read multiple, second password of 3 bytes")
                << Command([](QzatProtocolHandlerZAT &h) {
                       QList<QByteArray> data;
                       return h.readMultipleFromTag(tag, {3, 1}, {2, 16},
                                                    {password, hexBytes("c0ffee")}, {2, 1}, data);
                   })
                << QStringList{"Read Multiple From Tag - Trying to read from tag aabb",
                               "     From memory bank 3 and address 2 the count 2",
                               "     From memory bank 1 and address 16 the count 1",
                               "Read Multiple From Tag - NOK - Data"}
                << 0xa5;

        // The payload is the 11 bytes around the data, as in writeRequest, plus 247, which makes
        // 258. The length byte of a frame can state 255 at most.
        const QByteArray data247(247, char(0x5a));
        // data247 is a local of this slot and is captured by value, because the table keeps the
        // command until after the slot has returned.
        QTest::newRow("write of 247 data bytes")
                << Command([data247](QzatProtocolHandlerZAT &h) {
                       return h.writeToTag(tag, 3, 2, password, data247);
                   })
                << QStringList{"Write To Tag - Trying to write to tag aabb at bank 3 and address 2 "
                               "the bytes  247 Bytes: "
                                       + byteDump(data247),
                               "ERROR: Payload of 258 bytes does not fit into one frame",
                               "ERROR: Write To Tag - NOK - Send"}
                << 0;
        // The id alone is longer than a length byte can state. With its own length, bank, address,
        // password and count the payload is 1+256+1+2+4+1, or 265 bytes.
        const QByteArray id256(256, char(0x30));
        QTest::newRow("read with a tag id of 256 bytes")
                << Command([id256](QzatProtocolHandlerZAT &h) {
                       QByteArray data;
                       return h.readFromTag(id256, 3, 2, password, 4, data);
                   })
                << QStringList{"Read From Tag - Trying to read from tag " + id256.toHex()
                                       + " from memory bank 3 and address 2 the count 4",
                               "ERROR: Payload of 265 bytes does not fit into one frame",
                               "ERROR: Read From Tag - NOK - Send"}
                << 0;
        // The command byte 0a in front of the data makes 256, one more than fits. The data alone
        // would have fitted.
        const QByteArray data255(255, char(0x11));
        QTest::newRow("custom command of 255 data bytes")
                << Command([data255](QzatProtocolHandlerZAT &h) {
                       QByteArray result;
                       return h.customTagCommand(0x0a, data255, result);
                   })
                << QStringList{"Custom Tag Command 0a - Trying to execute custom tag command 10 "
                               "with data "
                                       + data255.toHex(),
                               "ERROR: Payload of 256 bytes does not fit into one frame",
                               "ERROR: Custom Tag Command0a - NOK - Send"}
                << 0;
        const QByteArray command256(256, char(0x22));
        QTest::newRow("application command of 256 bytes")
                << Command([command256](QzatProtocolHandlerZAT &h) {
                       return h.applicationCommandNoResult(command256);
                   })
                << QStringList{"App Command - Trying to send application command "
                                       + command256.toHex(),
                               "ERROR: Payload of 256 bytes does not fit into one frame",
                               "ERROR: App Command - NOK - Send"}
                << 0;
        // 32 areas of eight bytes and three bytes for the tag make 259. With 31 areas it would be
        // 251, which still fits, so 32 is the smallest count that is refused for this tag.
        QStringList readMultipleLines{"Read Multiple From Tag - Trying to read from tag aabb"};
        for (int i = 0; i < 32; ++i)
            readMultipleLines.append(
                    QStringLiteral("     From memory bank 3 and address %1 the count 1").arg(i));
        readMultipleLines << "ERROR: Payload of 259 bytes does not fit into one frame"
                          << "ERROR: Read Multiple From Tag - NOK - Send";
        // Bank, password and count are the same in all areas and the address is the loop index,
        // which gives the addresses 0 to 31 of the expected lines.
        QTest::newRow("read multiple of 32 entries") << Command([](QzatProtocolHandlerZAT &h) {
            QList<uchar> banks;
            QList<ushort> addresses;
            QList<QByteArray> passwords;
            QList<uchar> counts;
            for (int i = 0; i < 32; ++i) {
                banks << 3;
                addresses << ushort(i);
                passwords << password;
                counts << 1;
            }
            QList<QByteArray> data;
            return h.readMultipleFromTag(tag, banks, addresses, passwords, counts, data);
        }) << readMultipleLines << 0;
    }

    void refusedBeforeSending()
    {
        QFETCH(Command, command);
        QFETCH(QStringList, lines);
        QFETCH(int, lastReturnCode);
        Link link;
        QVERIFY(link.open());
        const QByteArray activate = hexBytes("5a415401100102010305045e");
        // The script is permanent because the notification is sent twice, once before and once
        // after the refused command.
        link.sim.scriptAlways(0x10, 0x01, SimResponse::failure(0xa5));
        // This exchange gives lastReturnCode and lastSent known values. Without it, a value kept
        // could not be told from a value cleared to 0.
        QCOMPARE(link.handler->activateNotification(5), int(RESULT_NOK));
        QCOMPARE(link.handler->lastReturnCode(), 0xa5);

        // Created after the first notification so that its lines are not collected; the next check
        // compares the complete trace, with its order, double spaces and trailing spaces.
        TraceCollector traces;
        QCOMPARE(command(*link.handler), int(RESULT_NOK));
        QCOMPARE(texts(traces), lines);
        QCOMPARE(link.handler->lastReturnCode(), lastReturnCode);
        // A frame that is too long does not replace the last sent frame, so this is still the
        // notification even in the rows that clear lastReturnCode.
        QCOMPARE(link.handler->lastSent(), activate);

        // Whatever was queued would arrive before this second frame.
        QCOMPARE(link.handler->activateNotification(5), int(RESULT_NOK));
        // The outer parentheses keep the comma inside the braces from splitting the macro
        // argument.
        QCOMPARE(link.sim.receivedFrames(), (QList<QByteArray>{activate, activate}));
    }

    // One command per timeout multiple; the timeouts count in units of the connection's T.
    void timeouts_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<int>("multiple");
        QTest::addColumn<QString>("error");

        QTest::newRow("notification: T")
                << Command([](QzatProtocolHandlerZAT &h) { return h.activateNotification(5); }) << 1
                << "ERROR: Activate Notfication - NOK - Resp | Sent: 5a415401100102010305045e";
        // The time limit applies to each awaited frame. Here the first one is already missing, so
        // the call ends after one T.
        QTest::newRow("single inventory: T per frame") << Command([](QzatProtocolHandlerZAT &h) {
            QList<QzatGlobal::TagEvent> tags;
            return h.doSingleInventory(tags);
        }) << 1 << "ERROR: Single Inventory - NOK - Resp | Sent: 5a415401500102000419";
        QTest::newRow("lock: 2 T") << Command([](QzatProtocolHandlerZAT &h) {
            return h.lockTag(tag, 1, 2, password);
        }) << 2 << "ERROR: Lock Tag - NOK - Resp | Sent: 5a415401500502090302aabb0102********0494";
        QTest::newRow("read: 4 T") << Command([](QzatProtocolHandlerZAT &h) {
            QByteArray data;
            return h.readFromTag(tag, 3, 2, password, 4, data);
        }) << 4
                                   << "ERROR: Read From Tag - NOK - Resp | Sent: "
                                      "5a4154015003020b0302aabb030002********040496";
    }

    void timeouts()
    {
        QFETCH(Command, command);
        QFETCH(int, multiple);
        QFETCH(QString, error);
        Link link;
        QVERIFY(link.open());
        // Pins the default of 1000 ms before the test replaces it with a shorter value.
        QCOMPARE(link.handler->responseTimeout(), 1000);
        const int t = 400;
        link.handler->setResponseTimeout(t);
        // All four commands of the table are silenced, so one setup serves every row. An
        // unscripted command would be answered from the simulator's state.
        link.sim.scriptAlways(0x10, 0x01, SimResponse::silence());
        link.sim.scriptAlways(0x50, 0x01, SimResponse::silence());
        link.sim.scriptAlways(0x50, 0x03, SimResponse::silence());
        link.sim.scriptAlways(0x50, 0x05, SimResponse::silence());
        TraceCollector traces;

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(command(*link.handler), int(RESULT_NO_RESPONSE));
        const qint64 elapsed = clock.elapsed();
        // For the read row the window runs from 4*400-5 = 1595 ms to just under 2000 ms. The 5 ms
        // allow for a timer that fires slightly early, and the upper limit rules out a further T
        // or a second attempt.
        QVERIFY2(elapsed >= multiple * t - 5, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < (multiple + 1) * t, qPrintable(QString::number(elapsed)));
        QCOMPARE(traces.count(error), 1);
    }

    void pendingResultMissing_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<quint8>("cmd1");
        QTest::addColumn<quint8>("cmd2");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("read")
                << Command([](QzatProtocolHandlerZAT &h) {
                       QByteArray data;
                       return h.readFromTag(tag, 3, 2, password, 4, data);
                   })
                << quint8(0x50) << quint8(0x03)
                << QStringList{"WARNING: Read From Tag - OK - Result Pending",
                               "ERROR: Read From Tag - NOK - Pending Resp | Sent: "
                               "5a4154015003020b0302aabb030002********040496",
                               "WARNING:  Sent: 5a4154015003020b0302aabb030002********040496 "
                               "| Recvd: 0107"};
        QTest::newRow("write")
                << Command([](QzatProtocolHandlerZAT &h) {
                       return h.writeToTag(tag, 3, 2, password, hexBytes("1122"));
                   })
                << quint8(0x50) << quint8(0x04)
                << QStringList{"WARNING: Write To Tag - OK - Result Pending",
                               "ERROR: Write To Tag - NOK - Pending Resp | Sent: "
                               "5a4154015004020d0302aabb030002********02112204a2",
                               "WARNING:  Sent: 5a4154015004020d0302aabb030002********02112204a2 "
                               "| Recvd: 0107"};
        // For this command the missing result is traced as a warning without the sent frame, while
        // read and write report an error that includes it.
        QTest::newRow("application")
                << Command([](QzatProtocolHandlerZAT &h) {
                       QByteArray result;
                       return h.applicationCommand(hexBytes("a1b2"), result);
                   })
                << quint8(0x70) << quint8(0x01)
                << QStringList{"WARNING: App Command - OK - Result Pending",
                               "WARNING: App Command - NOK - Pending Resp",
                               "WARNING:  Sent: 5a4154017001020203a1b2042b | Recvd: 0107"};
    }

    void pendingResultMissing()
    {
        QFETCH(Command, command);
        QFETCH(quint8, cmd1);
        QFETCH(quint8, cmd2);
        QFETCH(QStringList, lines);
        Link link;
        QVERIFY(link.open());
        // Waiting for an operation result has a limit of its own, 10000 ms by default. It is
        // shortened to 300 so that a row does not take ten seconds; the response timeout is left
        // alone.
        QCOMPARE(link.handler->pendingTimeout(), 10000);
        link.handler->setPendingTimeout(300);
        // The reply promises a result with the id 07 and nothing follows it, so the wait runs into
        // its limit.
        link.sim.scriptOnce(cmd1, cmd2, SimResponse::reply(hexBytes("0107")));
        TraceCollector traces;

        QCOMPARE(command(*link.handler), int(RESULT_NO_RESPONSE));
        const QStringList traced = texts(traces);
        // The expected lines have to close the trace in this order; whatever was traced before
        // them is not compared.
        QCOMPARE(traced.mid(traced.size() - lines.size()), lines);
        // The status 1 of an accepted pending reply is not kept as a return code. Where the reply
        // has status 1 but no id, it is.
        QCOMPARE(link.handler->lastReturnCode(), 0);
    }

    // Passwords reach the reader unchanged but no trace line: the frame dumps, the failure
    // texts and the resend after a parser error show them masked.
    void passwordsNeverTraced()
    {
        Link link;
        QVERIFY(link.open());
        link.handler->setResponseTimeout(300);
        TraceCollector traces;

        // A reply with a bad checksum makes the handler resend the lock frame; the simulated
        // reader then answers it from its state: no such tag.
        link.sim.scriptOnce(0x50, 0x05, SimResponse::ok().withBadChecksum());
        QCOMPARE(link.handler->lockTag(tag, 1, 2, password), int(RESULT_NOK));
        QCOMPARE(link.handler->lastReturnCode(), 0xa0);
        // Silence leads to the text for a missing response, which prints the sent frame and so has
        // a password to hide. The rejected read below does the same for the text that shows sent
        // and received bytes.
        link.sim.scriptOnce(0x50, 0x06, SimResponse::silence());
        QCOMPARE(link.handler->killTag(tag, 1, 0x12, password), int(RESULT_NO_RESPONSE));
        link.sim.scriptOnce(0x50, 0x20, SimResponse::failure(0xa1));
        QList<QByteArray> data;
        QCOMPARE(link.handler->readMultipleFromTag(tag, {3, 1}, {2, 0x10}, {password, password},
                                                   {2, 1}, data),
                 int(RESULT_NOK));

        const QByteArray lock = hexBytes("5a415401500502090302aabb0102c0ffee420494");
        const QByteArray kill = hexBytes("5a415401500602080302aabb12c0ffee420487");
        // The lock frame is there twice, the second time as the resend, and both copies are
        // identical with the real password. Masking therefore affects the texts and not the bytes
        // sent.
        QCOMPARE(link.sim.receivedFrames(),
                 (QList<QByteArray>{lock, lock, kill, readMultipleRequest}));

        const QStringList lines = texts(traces);
        // Frames are traced in two forms, as plain hex and as 0x bytes with spaces, so both
        // spellings of the password are searched for.
        for (const QString &line : lines) {
            QVERIFY2(!line.contains("c0ffee42") && !line.contains("0xc0 0xff 0xee 0x42"),
                     qPrintable(line));
        }
        const QString lockShown = QStringLiteral("5a415401500502090302aabb0102********0494");
        // The frame goes out twice, but the line with Sending comes from the first attempt alone.
        // The resend has its own warning, while the dump of the written bytes appears both times.
        QCOMPARE(lines.count("Sending: " + lockShown), 1);
        QCOMPARE(lines.count("Sent 20 Bytes: 0x5a 0x41 0x54 0x01 0x50 0x05 0x02 0x09 0x03 0x02 "
                             "0xaa 0xbb 0x01 0x02 0x** 0x** 0x** 0x** 0x04 0x94 "),
                 2);
        QCOMPARE(lines.count("WARNING: Trying to resend the last message of type 50-05  "
                             + lockShown),
                 1);
        QCOMPARE(lines.count("WARNING:  Sent: " + lockShown + " | Recvd: a0"), 1);
        QCOMPARE(lines.count("ERROR: Kill Tag - NOK - Resp | Sent: "
                             "5a415401500602080302aabb12********0487"),
                 1);
        // Both areas of the request hold a password, and both have to be masked.
        QCOMPARE(lines.count("WARNING:  Sent: 5a415401502002130302aabb030002********0201"
                             "0010********010428 | Recvd: a1"),
                 1);
    }

    void passwordMask_data()
    {
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<QString>("shown");

        QTest::newRow("no password")
                << hexBytes("5a41540150100203030a11220431") << "5a41540150100203030a11220431";
        // The place of a password depends on the command: one byte behind the tag for kill, three
        // for read. The mask has to find the start of each frame behind the noise 00ff and again
        // after the first frame.
        QTest::newRow("two frames in one run, noise before")
                << hexBytes("00ff5a415401500602080302aabb12c0ffee4204875a4154015003020b0302aabb03"
                            "0002c0ffee42040496")
                << "00ff5a415401500602080302aabb12********04875a4154015003020b0302aabb030002****"
                   "****040496";
        // Two of the four password bytes are present and become four stars. A frame cut short is
        // thus masked as far as it goes and gets no stars for bytes that are not there.
        QTest::newRow("frame cut inside its password")
                << hexBytes("5a4154015003020b0302aabb030002c0ff")
                << "5a4154015003020b0302aabb030002****";
    }

    void passwordMask()
    {
        QFETCH(QByteArray, frames);
        QFETCH(QString, shown);
        QCOMPARE(QzatZatPasswordMask::hex(frames), shown);
    }

    // The simulated reader answers from its state: the tags in its field and their memory.
    void inventoryFromSimulatedField()
    {
        Link link;
        QVERIFY(link.open());
        // Five tags at two per frame need three frames, of two, two and one, so the handler has to
        // collect across frames. Ids run from e1 to e5 and antennas from 1 to 5.
        link.sim.updateState([](SimReaderState &s) {
            for (int i = 1; i <= 5; ++i)
                s.tagsInField.append(SimTagInField(QByteArray(1, char(0xe0 + i)), quint8(i)));
            s.tagsPerInventoryFrame = 2;
        });
        QList<QzatGlobal::TagEvent> tags;
        QCOMPARE(link.handler->doSingleInventory(tags), int(RESULT_OK));
        QCOMPARE(tags.size(), 5);
        for (int i = 0; i < 5; ++i) {
            // This loop starts at 0 and the one that fills the field at 1, hence e1 here and e0
            // there. The tags have to arrive in the order in which they were added.
            QCOMPARE(tags.at(i).tagId, QByteArray(1, char(0xe1 + i)));
            QCOMPARE(int(tags.at(i).antennaId), i + 1);
        }
    }

    void tagMemoryInSimulator()
    {
        Link link;
        QVERIFY(link.open());
        SimReaderState state;
        SimTagInField simTag(tag);
        simTag.banks[3] = hexBytes("0011223344");
        simTag.accessPassword = password;
        simTag.killPassword = hexBytes("01020304");
        state.tagsInField.append(simTag);
        // setState replaces the whole state of the simulator, while updateState, used further
        // down, changes single fields and keeps the tag with its memory.
        link.sim.setState(state);
        QzatProtocolHandlerZAT &h = *link.handler;

        QCOMPARE(h.writeToTag(tag, 3, 2, password, hexBytes("aabb")), int(RESULT_OK));
        QByteArray data;
        QCOMPARE(h.readFromTag(tag, 3, 0, password, 5, data), int(RESULT_OK));
        // The write replaced two bytes at address 2, so 0011223344 became 0011aabb44. Addresses
        // count bytes from 0.
        QCOMPARE(data, hexBytes("0011aabb44"));
        // This password differs from accessPassword, and the simulator rejects the read with a1.
        QCOMPARE(h.readFromTag(tag, 3, 0, hexBytes("00000000"), 5, data), int(RESULT_NOK));
        QCOMPARE(h.lastReturnCode(), 0xa1);

        // From here on tag commands are answered through an operation result. The same calls have
        // to give the same kind of result, without the caller noticing the extra step.
        link.sim.updateState([](SimReaderState &s) { s.tagResultsPending = true; });
        QCOMPARE(h.readFromTag(tag, 3, 3, password, 2, data), int(RESULT_OK));
        QCOMPARE(data, hexBytes("bb44"));
        QList<QByteArray> areas;
        QCOMPARE(h.readMultipleFromTag(tag, {3, 3}, {0, 4}, {password, password}, {1, 1}, areas),
                 int(RESULT_OK));
        // The addresses 0 and 4 are the first and last byte of the bank and show that the areas
        // come back in the order of the request.
        QCOMPARE(areas, (QList<QByteArray>{hexBytes("00"), hexBytes("44")}));

        // The last number is the memory, here the bank 3 that was written successfully above. The
        // write that follows uses the correct password and still fails with a3, so the lock is
        // what stops it.
        QCOMPARE(h.lockTag(tag, 1, 3, password), int(RESULT_OK));
        QCOMPARE(h.writeToTag(tag, 3, 0, password, hexBytes("ff")), int(RESULT_NOK));
        QCOMPARE(h.lastReturnCode(), 0xa3);

        // Kill takes the tag's killPassword and not the access password. It has to come last,
        // because the tag then leaves the field: the inventory is empty and a read gives a0.
        QCOMPARE(h.killTag(tag, 0, 0, hexBytes("01020304")), int(RESULT_OK));
        QList<QzatGlobal::TagEvent> tags;
        QCOMPARE(h.doSingleInventory(tags), int(RESULT_OK));
        QVERIFY(tags.isEmpty());
        QCOMPARE(h.readFromTag(tag, 3, 0, password, 1, data), int(RESULT_NOK));
        QCOMPARE(h.lastReturnCode(), 0xa0);
    }

    void cyclicInventoryInSimulator()
    {
        Link link;
        QVERIFY(link.open());
        link.sim.updateState([](SimReaderState &s) {
            s.tagsInField
                    = {SimTagInField(hexBytes("3001"), 1), SimTagInField(hexBytes("3002"), 2)};
            s.cyclicTagIntervalMs = 20;
        });
        // Both spies are connected before the inventory starts, so the first events and the change
        // of state cannot be missed.
        QSignalSpy events(link.handler.get(), &QzatProtocolHandlerZAT::cyclicInventory);
        QSignalSpy states(link.handler.get(), &QzatProtocolHandlerZAT::stateChanged);

        QCOMPARE(link.handler->setCyclicInventory(true, 1000), int(RESULT_OK));
        // Tag events arrive on their own while the event loop runs, one every 20 ms or so, and the
        // macro keeps that loop going. Four events leave room for both tags to come round.
        QTRY_VERIFY_WITH_TIMEOUT(events.count() >= 4, 10000);
        QSet<QByteArray> seen;
        for (const QList<QVariant> &event : events)
            seen.insert(event.at(0).value<QzatGlobal::TagEvent>().tagId);
        // A set ignores repetitions and order, so the check is that both tags were seen and no
        // other.
        QCOMPARE(seen, (QSet<QByteArray>{hexBytes("3001"), hexBytes("3002")}));
        // At least four events have come in, yet the state may have changed just once. The wait
        // allows the signal to arrive after the command has returned.
        QTRY_COMPARE_WITH_TIMEOUT(states.count(), 1, 10000);
        QCOMPARE(states.at(0).at(0).toInt(), int(HANDLER_STATE_SCANNING));
        QVERIFY(link.sim.state().cyclicInventoryOn);
        QCOMPARE(link.sim.state().cyclicInventoryTimeMs, 1000u);

        QCOMPARE(link.handler->setCyclicInventory(false, 0), int(RESULT_OK));
        QTRY_COMPARE_WITH_TIMEOUT(states.count(), 2, 10000);
        QCOMPARE(states.at(1).at(0).toInt(), int(HANDLER_STATE_IDLE));
        // Checked on the simulator as well as through the signal, so the handler's idle state is
        // known to match a reader that has really stopped.
        QVERIFY(!link.sim.state().cyclicInventoryOn);
    }

    void notificationsAndApplicationInSimulator()
    {
        Link link;
        QVERIFY(link.open());
        QCOMPARE(link.handler->activateNotification(3), int(RESULT_OK));
        QCOMPARE(link.handler->activateNotification(7), int(RESULT_OK));
        QCOMPARE(link.handler->deactivateNotification(3), int(RESULT_OK));
        // Removing 3 must leave 7 in place: notifications are switched one by one, and activating
        // 7 did not replace 3.
        QCOMPARE(link.sim.state().activeNotifications, QList<quint8>{7});

        link.sim.updateState([](SimReaderState &s) {
            s.applicationResult = hexBytes("beef");
            s.applicationResultsPending = true;
        });
        QByteArray result;
        // The pending form stays hidden from the caller, who gets beef without the id and the
        // status.
        QCOMPARE(link.handler->applicationCommand(hexBytes("a1b2"), result), int(RESULT_OK));
        QCOMPARE(result, hexBytes("beef"));
        QCOMPARE(link.handler->applicationCommandNoResult(hexBytes("c3")), int(RESULT_OK));
        // The simulator records the commands in the order received, so both variants delivered
        // their bytes unchanged, also the one that hands back no result.
        QCOMPARE(link.sim.state().applicationCommands,
                 (QList<QByteArray>{hexBytes("a1b2"), hexBytes("c3")}));
    }
};

QTEST_MAIN(TstZatInventoryCommands)
#include "tst_zatinventorycommands.moc"
