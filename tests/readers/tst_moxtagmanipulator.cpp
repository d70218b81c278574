/*
 * Runs a reader's tag commands against a simulated device and checks the result code, the bytes
 * sent and how often a command goes out. A test opens its own link, scripts the simulator's
 * replies by command group and id, calls the reader, then compares the returned code and the
 * recorded payloads. Scripts, recordings and the last return code live in the link, so a test that
 * counts several commands clears the recording between them. Where a command fails after it was
 * handed a filled output argument, that argument has to keep its old bytes.
 */
#include "moxreaderlink.h"
#include "qzatgen2advancedmanipulatorinterface.h"
#include "simresponse.h"
#include "simtaginfield.h"
#include "tracecollector.h"

#include <QtTest>

namespace {

// The group is paired with one of the ids below, both to script a reply and to pick out recorded
// payloads. The same pair has to be used for both, or the count would be taken from another
// command's frames.
const quint8 TagGroup = 0x50;
const quint8 ReadId = 0x03;
const quint8 WriteId = 0x04;
const quint8 LockId = 0x05;
const quint8 KillId = 0x06;
const quint8 CustomId = 0x10;
const quint8 ReadMultipleId = 0x20;

// The dashed text is the form the reader's methods take; on the wire the same id is the three
// bytes e2 00 11 behind a length byte 03. Changing it means changing readRequest, the literal
// payloads and the simulated tag as well.
const QString tag = QStringLiteral("E2-00-11");
const QByteArray password = QByteArray::fromHex("11223344");
// id length, tag id, bank 3, address 0x0010, password, count 4
const QByteArray readRequest = QByteArray::fromHex("03e200110300101122334404");

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped literal gives fewer
// bytes instead of an error. Adjacent literals are joined before decoding, which lets a payload be
// split over lines by field.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is run first and
// supplies the rows for the slot of the same name without that ending.
class TstMoxTagManipulator : public QObject
{
    Q_OBJECT

private slots:
    // Only a raw result of 1 is refined by the status: A0 to A4 become 5 to 9, that is status -
    // 0xA0 + 5, so 0xA3 gives 8. The rows for 9F and A5 pin both edges of that range. Raw 0, 2 and
    // 3 pass through even with a tag status present, and the raw values 4 and 7 collapse to 1.
    void translateResult_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("lastReturnCode");
        QTest::addColumn<int>("translated");
        QTest::newRow("ok stays, whatever the status") << 0 << 0xA2 << 0;
        QTest::newRow("A0") << 1 << 0xA0 << 5;
        QTest::newRow("A1") << 1 << 0xA1 << 6;
        QTest::newRow("A2") << 1 << 0xA2 << 7;
        QTest::newRow("A3") << 1 << 0xA3 << 8;
        QTest::newRow("A4") << 1 << 0xA4 << 9;
        QTest::newRow("A5 is a plain failure") << 1 << 0xA5 << 1;
        QTest::newRow("9F is a plain failure") << 1 << 0x9F << 1;
        QTest::newRow("no status") << 1 << 0 << 1;
        QTest::newRow("device closed stays") << 2 << 0xA0 << 2;
        QTest::newRow("no response stays") << 3 << 0xA0 << 3;
        QTest::newRow("not supported is a failure here") << 4 << 0 << 1;
        QTest::newRow("a tag code itself") << 7 << 0 << 1;
    }

    void translateResult()
    {
        QFETCH(int, raw);
        QFETCH(int, lastReturnCode);
        QFETCH(int, translated);
        QCOMPARE(QzatZatMoxReader::translateResult(raw, lastReturnCode), translated);
    }

    // The reader hands out its manipulator as the general interface, and callers reach the
    // advanced functions by a cast, so both the dynamic type and the link back to the same reader
    // object matter. The null check comes first because QVERIFY leaves the test on failure, before
    // the pointer is used.
    void manipulatorOfTheReader()
    {
        MoxReaderLink link;
        QVERIFY(link.open());
        QzatTagManipulatorInterface *manipulator = link.reader->getTagManipulator();
        QVERIFY(manipulator);
        QVERIFY(dynamic_cast<QzatGen2AdvancedManipulatorInterface *>(manipulator));
        QCOMPARE(manipulator->manipulatorReader(), link.reader.get());
        QVERIFY(manipulator->manipulatorFlag());
        QCOMPARE(manipulator->manipulatorLimit(), 200);
    }

    // The reply statuses and how often a read is tried.
    void readRetries_data()
    {
        // A row lists the replies in the order they are given; the last one repeats if more
        // attempts follow. The first byte of a reply is the status, and after status 00 come a
        // count and that many bytes: 00 02 aabb yields aabb.
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QByteArray>("data");

        QTest::newRow("data at once")
                << QList<QByteArray>{hex("0002aabb")} << 0 << 1 << hex("aabb");
        // A0, A3 and statuses outside A0 to A4 are worth another attempt, up to three in total,
        // while A1, A2 and A4 end the read at once.
        QTest::newRow("A0 is tried three times")
                << QList<QByteArray>{hex("a0")} << 5 << 3 << QByteArray();
        QTest::newRow("A1 ends at once") << QList<QByteArray>{hex("a1")} << 6 << 1 << QByteArray();
        QTest::newRow("A2 ends at once") << QList<QByteArray>{hex("a2")} << 7 << 1 << QByteArray();
        QTest::newRow("A3 is tried three times")
                << QList<QByteArray>{hex("a3")} << 8 << 3 << QByteArray();
        QTest::newRow("A4 ends at once") << QList<QByteArray>{hex("a4")} << 9 << 1 << QByteArray();
        QTest::newRow("other status is tried three times")
                << QList<QByteArray>{hex("05")} << 1 << 3 << QByteArray();
        QTest::newRow("second attempt succeeds")
                << QList<QByteArray>{hex("a0"), hex("0001cc")} << 0 << 2 << hex("cc");
        // The decision is made anew after each attempt: 05 allows a second try, then A2 stops the
        // read with two attempts used and becomes the result.
        QTest::newRow("tag error after a plain failure")
                << QList<QByteArray>{hex("05"), hex("a2")} << 7 << 2 << QByteArray();
        // Earlier tag errors are not remembered. A0 and A3 are followed by 05, so the outcome is
        // the plain failure 1 and not 5 or 8.
        QTest::newRow("last of three decides")
                << QList<QByteArray>{hex("a0"), hex("a3"), hex("05")} << 1 << 3 << QByteArray();
    }

    void readRetries()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(int, result);
        QFETCH(int, attempts);
        QFETCH(QByteArray, data);

        MoxReaderLink link;
        QVERIFY(link.open());
        // The one-time replies are used up first, then the standing reply takes over. With only a0
        // in the list, the first attempt gets the one-time a0 and the next two get the standing
        // one, so a reader that tried too often would still be answered and would show up in the
        // count.
        for (const QByteArray &reply : replies)
            link.sim.scriptOnce(TagGroup, ReadId, SimResponse::reply(reply));
        link.sim.scriptAlways(TagGroup, ReadId, SimResponse::reply(replies.last()));

        // The output starts with a marker and not empty, so that a failed read which clears or
        // partly fills it is noticed.
        QByteArray got("untouched");
        QCOMPARE(link.reader->readFromTag(tag, 3, 0x0010, password, 4, got), result);
        QCOMPARE(got, result == RESULT_OK ? data : QByteArray("untouched"));
        // Comparing the whole list checks two things at once: the number of attempts, and that a
        // repeated attempt sends exactly the same bytes as the first.
        QList<QByteArray> expected;
        for (int i = 0; i < attempts; ++i)
            expected << readRequest;
        QCOMPARE(link.payloadsOf(TagGroup, ReadId), expected);
    }

    // A read whose outcome comes as an operation result judges that result's status.
    void pendingReadTranslatesTheOperationResult()
    {
        MoxReaderLink link;
        QVERIFY(link.open());
        link.sim.scriptAlways(TagGroup, ReadId, SimResponse::pending(7, hex("a2"), 20));
        QByteArray got;
        QCOMPARE(link.reader->readFromTag(tag, 3, 0x0010, password, 4, got),
                 int(RESULT_TAG_ERROR_A2));
        QCOMPARE(link.payloadsOf(TagGroup, ReadId).size(), 1);

        // Both the standing a2 reply and the recorded request are dropped, so the second read
        // meets only the successful result scripted next.
        link.sim.clearScripts();
        link.sim.clearRecording();
        link.sim.scriptOnce(TagGroup, ReadId, SimResponse::pending(8, hex("0002aabb"), 20));
        QCOMPARE(link.reader->readFromTag(tag, 3, 0x0010, password, 4, got), int(RESULT_OK));
        QCOMPARE(got, hex("aabb"));
    }

    // Silence counts as a retryable failure, like A0, but is reported as RESULT_NO_RESPONSE and
    // also changes the reader's state, which tag errors do not do.
    void readWithoutReplyIsTriedThreeTimes()
    {
        MoxReaderLink link;
        QVERIFY(link.open());
        // Each of the three attempts has to run into this limit, so it is set low before the read
        // to keep the test short.
        link.handler->setResponseTimeout(100);
        link.sim.scriptAlways(TagGroup, ReadId, SimResponse::silence());
        QByteArray got("untouched");
        QCOMPARE(link.reader->readFromTag(tag, 3, 0x0010, password, 4, got),
                 int(RESULT_NO_RESPONSE));
        QCOMPARE(got, QByteArray("untouched"));
        QCOMPARE(link.payloadsOf(TagGroup, ReadId).size(), 3);
        QCOMPARE(link.reader->currentState(),
                 int(QzatReaderInterface::READER_STATE_NOT_RESPONDING));
    }

    // A0 is a status that a read would retry, so the attempt count of 3 or 1 depends on the retry
    // argument alone.
    void writeRetriesOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::addColumn<int>("attempts");
        QTest::newRow("retry") << true << 3;
        QTest::newRow("no retry") << false << 1;
    }

    void writeRetriesOnlyWhenAsked()
    {
        QFETCH(bool, retry);
        QFETCH(int, attempts);
        MoxReaderLink link;
        QVERIFY(link.open());
        link.sim.scriptAlways(TagGroup, WriteId, SimResponse::failure(0xA0));
        QCOMPARE(link.reader->writeToTag(tag, 1, 0x0002, password, hex("cafe"), retry),
                 int(RESULT_TAG_ERROR_A0));
        const QList<QByteArray> sent = link.payloadsOf(TagGroup, WriteId);
        QCOMPARE(sent.size(), attempts);
        // The two literals meet in the middle of a byte: the 0 that ends the first and the 2 that
        // starts the second form the data count 02. The fields are the id with its length, bank
        // 01, address 0002, the password, the count and the data cafe.
        QCOMPARE(sent.first(),
                 hex("03e20011010002112233440"
                     "2cafe"));

        // The new standing reply takes the place of the failure. Clearing the recording keeps the
        // earlier attempts out of the next count, which must be 1 even when retrying is allowed,
        // because success ends the loop.
        link.sim.scriptAlways(TagGroup, WriteId, SimResponse::ok());
        link.sim.clearRecording();
        QCOMPARE(link.reader->writeToTag(tag, 1, 0x0002, password, hex("cafe"), retry),
                 int(RESULT_OK));
        QCOMPARE(link.payloadsOf(TagGroup, WriteId).size(), 1);
    }

    // A tag of the simulated reader's field, and the answers its memory and passwords give.
    void simulatedTag()
    {
        MoxReaderLink link;
        // The tag is placed in the field before the link is opened. Its access and kill passwords
        // differ on purpose, so that the kill steps can tell which of the two is checked.
        link.sim.updateState([](SimReaderState &s) {
            SimTagInField t(hex("e20011"));
            t.accessPassword = password;
            t.killPassword = hex("55667788");
            t.banks.insert(3, hex("0102030405060708"));
            s.tagsInField << t;
        });
        QVERIFY(link.open());
        QzatZatMoxReader &r = *link.reader;
        // Counting also clears the recording for all ids, so a call covers just the commands since
        // the previous clear. Calling it twice in a row would give 0 the second time.
        const auto attempts = [&link](quint8 id) {
            const int count = link.payloadsOf(TagGroup, id).size();
            link.sim.clearRecording();
            return count;
        };
        QByteArray data;
        // Addresses and counts are in bytes: address 2 with count 4 takes 03 04 05 06 out of the
        // eight bytes in bank 3.
        QCOMPARE(r.readFromTag(tag, 3, 2, password, 4, data), int(RESULT_OK));
        QCOMPARE(data, hex("03040506"));
        QCOMPARE(attempts(ReadId), 1);
        // Six plus four is ten, past the eight bytes of the bank, so the tag answers A2 and no
        // further attempt is made.
        QCOMPARE(r.readFromTag(tag, 3, 6, password, 4, data), int(RESULT_TAG_ERROR_A2));
        QCOMPARE(attempts(ReadId), 1);
        // A wrong access password gives A1, which also ends the read after one attempt.
        QCOMPARE(r.readFromTag(tag, 3, 0, hex("00000000"), 4, data), int(RESULT_TAG_ERROR_A1));
        QCOMPARE(attempts(ReadId), 1);
        // No tag with this id is in the field. That gives A0, which is retried because a tag may
        // come into reach between attempts.
        QCOMPARE(r.readFromTag("E2-00-12", 3, 0, password, 4, data), int(RESULT_TAG_ERROR_A0));
        QCOMPARE(attempts(ReadId), 3);
        // Three failed reads lie between this line and the first read, and its bytes must still be
        // there.
        QCOMPARE(data, hex("03040506"));

        QCOMPARE(r.writeToTag(tag, 3, 0, password, hex("aabb"), true), int(RESULT_OK));
        // Reading one byte more than was written shows that the write replaced two bytes and left
        // the third, 03, alone.
        QCOMPARE(r.readFromTag(tag, 3, 0, password, 3, data), int(RESULT_OK));
        QCOMPARE(data, hex("aabb03"));
        QCOMPARE(r.lockTag(tag, 1, 3, password), int(RESULT_OK));
        // The successful write above is still recorded at this point. Without the clear, the count
        // for the locked write would be 4 and not 3.
        link.sim.clearRecording();
        QCOMPARE(r.writeToTag(tag, 3, 0, password, hex("ccdd"), true), int(RESULT_TAG_ERROR_A3));
        QCOMPARE(attempts(WriteId), 3);

        // The access password is not accepted for a kill: the tag answers A1 and stays alive,
        // which the next call with the kill password relies on.
        QCOMPARE(r.killTag(tag, password), int(RESULT_TAG_ERROR_A1));
        QCOMPARE(attempts(KillId), 1);
        QCOMPARE(r.killTag(tag, hex("55667788")), int(RESULT_OK));
        // A killed tag behaves like one that is absent, so the read that worked before now gives
        // A0.
        QCOMPARE(r.readFromTag(tag, 3, 0, password, 3, data), int(RESULT_TAG_ERROR_A0));
        // Tag errors, even repeated ones, leave the reader online, since the device itself
        // answered each time.
        QCOMPARE(r.currentState(), int(QzatReaderInterface::READER_STATE_ONLINE));
    }

    // Lock follows the retry rule of reads, so A3 leads to three equal requests. Kill is sent once
    // even for A0, a status that makes a read try again.
    void lockAndKill()
    {
        MoxReaderLink link;
        QVERIFY(link.open());
        link.sim.scriptAlways(TagGroup, LockId, SimResponse::failure(0xA3));
        QCOMPARE(link.reader->lockTag(tag, 2, 4, password), int(RESULT_TAG_ERROR_A3));
        QCOMPARE(link.payloadsOf(TagGroup, LockId),
                 QList<QByteArray>() << hex("03e20011020411223344") << hex("03e20011020411223344")
                                     << hex("03e20011020411223344"));

        link.sim.scriptAlways(TagGroup, KillId, SimResponse::failure(0xA0));
        QCOMPARE(link.reader->killTag(tag, password), int(RESULT_TAG_ERROR_A0));
        // The payload is the id with its length, a byte 00 that has no matching argument in
        // killTag, and the password.
        QCOMPARE(link.payloadsOf(TagGroup, KillId),
                 QList<QByteArray>() << hex("03e200110011223344"));
    }

    void readMultiple()
    {
        MoxReaderLink link;
        QVERIFY(link.open());
        // The first request fails with A0 and the second succeeds, so two requests in the
        // recording prove that the retry rule also holds for several areas read at once.
        link.sim.scriptOnce(TagGroup, ReadMultipleId, SimResponse::failure(0xA0));
        link.sim.scriptOnce(TagGroup, ReadMultipleId,
                            SimResponse::ok(hex("021122"
                                                "0133")));
        QList<QByteArray> data;
        // The lists run in parallel: entry i of each describes one area. The first is bank 1,
        // address 2, two bytes; the second is bank 3, address 0, one byte.
        QCOMPARE(link.reader->readMultipleFromTag(tag, {1, 3}, {0x0002, 0x0000},
                                                  {password, password}, {2, 1}, data),
                 int(RESULT_OK));
        // The reply holds a count and its bytes for each area, so 02 1122 01 33 splits into 1122
        // and 33, in the order of the request.
        QCOMPARE(data, QList<QByteArray>() << hex("1122") << hex("33"));
        const QList<QByteArray> sent = link.payloadsOf(TagGroup, ReadMultipleId);
        QCOMPARE(sent.size(), 2);
        // After the id, an area takes eight bytes: bank, two address bytes with the high one
        // first, four password bytes and the count. The number of areas is not sent.
        QCOMPARE(sent.first(),
                 hex("03e20011"
                     "01000211223344"
                     "02"
                     "03000011223344"
                     "01"));
    }

    // QByteArray::fromHex alone would accept most of these by skipping characters: "E2 00" and
    // "E2-00-" would both become e200 and could address another tag. The id text therefore has to
    // be checked before it is converted.
    void badTagIdSendsNothing_data()
    {
        QTest::addColumn<QString>("tagId");
        QTest::newRow("empty text") << "";
        QTest::newRow("not hex") << "E2-ZZ";
        QTest::newRow("trailing dash") << "E2-00-";
        QTest::newRow("blank separated") << "E2 00";
    }

    void badTagIdSendsNothing()
    {
        QFETCH(QString, tagId);
        MoxReaderLink link;
        QVERIFY(link.open());
        QzatZatMoxReader &r = *link.reader;
        QByteArray bytes("untouched");
        QList<QByteArray> list;
        QCOMPARE(r.readFromTag(tagId, 3, 0, password, 4, bytes), int(RESULT_NOK));
        QCOMPARE(r.writeToTag(tagId, 3, 0, password, hex("00"), true), int(RESULT_NOK));
        QCOMPARE(r.readMultipleFromTag(tagId, {1}, {0}, {password}, {1}, list), int(RESULT_NOK));
        QCOMPARE(r.lockTag(tagId, 0, 0, password), int(RESULT_NOK));
        QCOMPARE(r.killTag(tagId, password), int(RESULT_NOK));
        QCOMPARE(r.customTagCommand1(tagId, hex("01")), int(RESULT_NOK));
        QCOMPARE(r.customTagCommand2(tagId, hex("01")), int(RESULT_NOK));
        QCOMPARE(r.customTagCommand3Block(tagId, 1, hex("01")), int(RESULT_NOK));
        QCOMPARE(r.customTagCommand4(tagId, bytes), int(RESULT_NOK));
        QCOMPARE(bytes, QByteArray("untouched"));
        // A frame that went out would have been answered, and recorded, before its command
        // returned.
        QCOMPARE(link.sim.receivedFrameCount(), 0);
    }

    // A failure status left by an earlier command must not become the tag error of a command
    // that the connection refused before sending.
    void refusedArgumentsGiveNoStaleTagError()
    {
        MoxReaderLink link;
        QVERIFY(link.open());
        link.sim.scriptAlways(TagGroup, ReadId, SimResponse::failure(0xA2));
        QByteArray data;
        QCOMPARE(link.reader->readFromTag(tag, 3, 0x0010, password, 4, data),
                 int(RESULT_TAG_ERROR_A2));
        QCOMPARE(link.handler->lastReturnCode(), 0xA2);
        link.sim.clearRecording();

        // Three bytes where the commands need four, so the arguments are refused before a frame is
        // built.
        const QByteArray shortPassword = hex("112233");
        QzatZatMoxReader &r = *link.reader;
        QList<QByteArray> list;
        QCOMPARE(r.readFromTag(tag, 3, 0x0010, shortPassword, 4, data), int(RESULT_NOK));
        QCOMPARE(r.writeToTag(tag, 3, 0, shortPassword, hex("00"), true), int(RESULT_NOK));
        QCOMPARE(r.lockTag(tag, 0, 0, shortPassword), int(RESULT_NOK));
        QCOMPARE(r.killTag(tag, shortPassword), int(RESULT_NOK));
        // Two banks but one address: lists of unequal length are refused. The next call has
        // matching lists and fails on the password's length.
        QCOMPARE(r.readMultipleFromTag(tag, {1, 2}, {0}, {password}, {1}, list), int(RESULT_NOK));
        QCOMPARE(r.readMultipleFromTag(tag, {1}, {0}, {shortPassword}, {1}, list), int(RESULT_NOK));
        QCOMPARE(link.sim.receivedFrameCount(), 0);
    }

    void customCommandRequests()
    {
        MoxReaderLink link;
        QVERIFY(link.open());
        QzatZatMoxReader &r = *link.reader;
        const QByteArray a = hex("a1a2");
        const QByteArray d = hex("d1d2d3d4");
        // These first seven calls return RESULT_OK without a script, and what counts is the
        // payload compared at the end. Its first byte is the number of the custom command.
        QCOMPARE(r.customTagCommand1(tag, hex("0102")), int(RESULT_OK));
        QCOMPARE(r.customTagCommand2(tag, hex("")), int(RESULT_OK));
        QCOMPARE(r.customTagCommand3(hex("aa"), 0xbb, 0x1234, d, 0xee, hex("f1f2")),
                 int(RESULT_OK));
        // The block variant is sent as command 3. The count covers the block number 42 and the
        // data: three data bytes give 04, two give 03. In the second case a byte 00 follows that
        // the count does not include.
        QCOMPARE(r.customTagCommand3Block(tag, 0x42, hex("010203")), int(RESULT_OK));
        QCOMPARE(r.customTagCommand3Block(tag, 0x42, hex("0102")), int(RESULT_OK));
        QCOMPARE(r.customTagCommand6(a, 0xbb, 0x1234, d, hex("f1")), int(RESULT_OK));
        QCOMPARE(r.customTagCommand8(a, 0xbb, 0x1234, d, 0xee, hex("f1")), int(RESULT_OK));
        bool flag = true;
        QByteArray result;
        // Command 7 needs a flag and a count in its reply and fails without them, so a reply is
        // scripted before each of its calls: flag 1 and count 0.
        link.sim.scriptOnce(TagGroup, CustomId, SimResponse::ok(hex("0100")));
        QCOMPARE(r.customTagCommand7(a, hex("4849"), d, 0, QByteArray(), flag, result),
                 int(RESULT_OK));
        link.sim.scriptOnce(TagGroup, CustomId, SimResponse::ok(hex("0100")));
        QCOMPARE(r.customTagCommand7(a, hex("4849"), d, 9, hex("ff80"), flag, result),
                 int(RESULT_OK));

        // Command 3 puts a length before its first and last byte arrays, while 6, 7 and 8 send the
        // first array bare. The 16-bit value goes out high byte first, and command 8 differs from
        // 6 by the extra byte ee.
        QCOMPARE(link.payloadsOf(TagGroup, CustomId),
                 QList<QByteArray>() << hex("01"
                                            "03e20011"
                                            "0102")
                                     << hex("02"
                                            "03e20011")
                                     << hex("03"
                                            "01aa"
                                            "bb"
                                            "1234"
                                            "d1d2d3d4"
                                            "ee"
                                            "02f1f2")
                                     << hex("03"
                                            "03e20011"
                                            "03007f"
                                            "04"
                                            "42"
                                            "010203")
                                     << hex("03"
                                            "03e20011"
                                            "03007f"
                                            "03"
                                            "42"
                                            "0102"
                                            "00")
                                     << hex("06"
                                            "a1a2"
                                            "bb"
                                            "1234"
                                            "d1d2d3d4"
                                            "01f1")
                                     << hex("08"
                                            "a1a2"
                                            "bb"
                                            "1234"
                                            "d1d2d3d4"
                                            "ee"
                                            "01f1")
                                     << hex("07"
                                            "a1a2"
                                            "4849"
                                            "d1d2d3d4"
                                            "00")
                                     << hex("07"
                                            "a1a2"
                                            "4849"
                                            "d1d2d3d4"
                                            "09"
                                            "ff80"));
    }

    // In these calls the fourth-position array d must have four bytes, and commands 5 and 6 also
    // want two bytes in the first argument. Wrong lengths are refused without sending anything.
    void customCommandArgumentChecks()
    {
        MoxReaderLink link;
        QVERIFY(link.open());
        TraceCollector traces;
        QzatZatMoxReader &r = *link.reader;
        const QByteArray a = hex("a1a2");
        const QByteArray d = hex("d1d2d3d4");
        QByteArray result("untouched");
        bool flag = false;
        QCOMPARE(r.customTagCommand3(a, 0, 0, hex("d1d2d3"), 0, hex("")), int(RESULT_NOK));
        QCOMPARE(r.customTagCommand5(hex("a1"), 0, 0, d, 0, result), int(RESULT_NOK));
        QCOMPARE(r.customTagCommand5(a, 0, 0, hex("d1"), 0, result), int(RESULT_NOK));
        QCOMPARE(r.customTagCommand6(hex("a1a2a3"), 0, 0, d, hex("")), int(RESULT_NOK));
        QCOMPARE(r.customTagCommand8(a, 0, 0, hex("d1d2d3d4d5"), 0, hex("")), int(RESULT_NOK));
        // The five refusals above do not write this trace text, so the later total of 5 comes from
        // the command 7 calls alone, one trace for each.
        QCOMPARE(traces.count("Custom Tag Command Handle - NOK - Data"), 0);
        QCOMPARE(r.customTagCommand7(a, hex("48"), d, 0, QByteArray(), flag, result),
                 int(RESULT_NOK));
        QCOMPARE(r.customTagCommand7(a, hex("4849"), hex("d1d2"), 0, QByteArray(), flag, result),
                 int(RESULT_NOK));
        // The number before the last array fixes that array's length, as a bit count does: divided
        // by eight and rounded up. Nine needs two bytes, so one is refused; eight needs one, so
        // two are refused; zero allows none.
        QCOMPARE(r.customTagCommand7(a, hex("4849"), d, 9, hex("ff"), flag, result),
                 int(RESULT_NOK));
        QCOMPARE(r.customTagCommand7(a, hex("4849"), d, 8, hex("ff00"), flag, result),
                 int(RESULT_NOK));
        QCOMPARE(r.customTagCommand7(a, hex("4849"), d, 0, hex("00"), flag, result),
                 int(RESULT_NOK));
        QCOMPARE(traces.count("Custom Tag Command Handle - NOK - Data"), 5);
        QCOMPARE(result, QByteArray("untouched"));
        QCOMPARE(link.sim.receivedFrameCount(), 0);
    }

    // Replies start with the status. Command 4 then takes exactly two bytes, command 5 a count and
    // its bytes, and command 7 a flag, a count and its bytes. Surplus bytes at the end are
    // ignored, while missing ones turn an OK status into the plain failure 1.
    void customCommandReplies_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("flag");

        QTest::newRow("4: two bytes of more") << 4 << hex("00aabbcc") << 0 << hex("aabb") << false;
        QTest::newRow("4: one byte only") << 4 << hex("00aa") << 1 << QByteArray() << false;
        QTest::newRow("4: tag error") << 4 << hex("a4") << 9 << QByteArray() << false;
        QTest::newRow("5: counted bytes") << 5 << hex("0002aabbcc") << 0 << hex("aabb") << false;
        QTest::newRow("5: none") << 5 << hex("0000") << 0 << QByteArray() << false;
        QTest::newRow("5: count past the end")
                << 5 << hex("0003aabb") << 1 << QByteArray() << false;
        QTest::newRow("5: empty") << 5 << hex("00") << 1 << QByteArray() << false;
        QTest::newRow("7: flag and bytes") << 7 << hex("000102aabbcc") << 0 << hex("aabb") << true;
        // Only a flag byte of 1 means true: 02 gives false, and the count 01 with the byte aa is
        // still read as usual.
        QTest::newRow("7: flag other than 1") << 7 << hex("000201aa") << 0 << hex("aa") << false;
        // The flag byte here is 1, yet false is expected: on failure the flag argument keeps its
        // old value, just like the bytes.
        QTest::newRow("7: count past the end")
                << 7 << hex("000105aabb") << 1 << QByteArray() << false;
        QTest::newRow("7: no count") << 7 << hex("0001") << 1 << QByteArray() << false;
        QTest::newRow("7: tag error") << 7 << hex("a1") << 6 << QByteArray() << false;
    }

    void customCommandReplies()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QFETCH(QByteArray, data);
        QFETCH(bool, flag);

        MoxReaderLink link;
        QVERIFY(link.open());
        // The reply stands for any number of requests, so the count of 1 at the end shows that
        // these commands are not repeated after a tag error or a reply that is too short.
        link.sim.scriptAlways(TagGroup, CustomId, SimResponse::reply(reply));
        const QByteArray untouched("untouched");
        QByteArray got = untouched;
        bool gotFlag = false;
        int r = -1;
        if (command == 4)
            r = link.reader->customTagCommand4(tag, got);
        else if (command == 5)
            r = link.reader->customTagCommand5(hex("a1a2"), 1, 2, hex("d1d2d3d4"), 3, got);
        else
            r = link.reader->customTagCommand7(hex("a1"), hex("4849"), hex("d1d2d3d4"), 0,
                                               QByteArray(), gotFlag, got);
        QCOMPARE(r, result);
        QCOMPARE(got, result == RESULT_OK ? data : untouched);
        QCOMPARE(gotFlag, flag);
        QCOMPARE(link.payloadsOf(TagGroup, CustomId).size(), 1);
    }
};

// A core application is enough, as no widget is created. The moc output is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstMoxTagManipulator)
#include "tst_moxtagmanipulator.moc"
