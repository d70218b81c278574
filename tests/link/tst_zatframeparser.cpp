/*
 * Feeds literal byte streams to the ZAT parser and compares what reaches its frame and error
 * callbacks with expected text. Each table row runs through a fresh parser twice, once as a single
 * read and once cut into single bytes, so the outcome may not depend on where reads fall. A second
 * table checks the frame builder against literal bytes, and the largest frame goes from the
 * builder into the parser, which ties both ends of the codec together.
 */
#include "qzatprotocolhandlerzat.h"
#include "qzatzatframeparser.h"

#include <QtTest>

// The receive side of the ZAT codec on literal byte streams, without a connection.
class TstZatFrameParser : public QObject
{
    Q_OBJECT

    struct Capture
    {
        QList<QByteArray> frames;
        // "STATE:buffer-hex:cmd1cmd2" per failure.
        QStringList errors;
    };

    // Both handlers hold a reference to the local capture, so they are set before the first chunk
    // goes in. One parser takes all chunks in order, because a frame may be spread over several of
    // them.
    static Capture run(const QList<QByteArray> &chunks)
    {
        Capture capture;
        QzatZatFrameParser parser;
        parser.setFrameHandler([&](const QByteArray &frame) { capture.frames.append(frame); });
        // The buffer holds the accepted bytes without the one that failed, and the command bytes
        // are 00 until they have been read: 5a415409 fails at 09 and gives 5a4154 and 0000.
        parser.setErrorHandler([&](quint32 state, const QByteArray &buffer, uchar c1, uchar c2) {
            capture.errors.append(QStringLiteral("%1:%2:%3%4")
                                          .arg(QzatZatFrameParser::stateName(state))
                                          .arg(QString::fromLatin1(buffer.toHex()))
                                          .arg(c1, 2, 16, QLatin1Char('0'))
                                          .arg(c2, 2, 16, QLatin1Char('0')));
        });
        for (const QByteArray &chunk : chunks)
            parser.parse(chunk);
        return capture;
    }

    static QList<QByteArray> byteByByte(const QByteArray &stream)
    {
        QList<QByteArray> chunks;
        for (char c : stream)
            chunks.append(QByteArray(1, c));
        return chunks;
    }

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("stream");
        // Frames handed on, hex, without checksum, joined by "|".
        QTest::addColumn<QString>("frames");
        QTest::addColumn<QStringList>("errors");

        // The layout is 5a 41 54 01, two command bytes, 02, the length, 04 and a checksum, which
        // is the XOR of all bytes before it, here 4b. A payload adds a 03 in front of itself.
        QTest::newRow("empty payload") << QByteArray::fromHex("5a41540101020200044b")
                                       << "5a4154010102020004" << QStringList();
        QTest::newRow("payload 00 00 01") << QByteArray::fromHex("5a4154010102020303000001044a")
                                          << "5a415401010202030300000104" << QStringList();
        QTest::newRow("two frames in one read")
                << QByteArray::fromHex("5a41540101020200044b5a41540190010201030004"
                                       "db")
                << "5a4154010102020004|5a415401900102010300"
                   "04"
                << QStringList();
        QTest::newRow("noise before a frame is ignored")
                << QByteArray::fromHex("0011ff41545a41540101020200044b") << "5a4154010102020004"
                << QStringList();
        // The payload repeats the frame start 5a 41 54 01. The length byte 04 alone decides where
        // the payload ends, so no second frame begins inside it.
        QTest::newRow("payload holds start-byte values") << QByteArray::fromHex("5a4154015003020403"
                                                                                "5a415401"
                                                                                "04"
                                                                                "52")
                                                         << "5a4154015003020403"
                                                            "5a415401"
                                                            "04"
                                                         << QStringList();
        // The second 5a is the failing byte and is used up by the failure. The 41 after it is then
        // noise to a parser that waits for 5a, so the rest gives neither a frame nor another
        // error.
        QTest::newRow("stray 5a before a frame loses it")
                << QByteArray::fromHex("5a5a41540101020200044b") << ""
                << QStringList{"START_BYTE_2:5a:0000"};
        QTest::newRow("failing 5a does not start a frame")
                << QByteArray::fromHex("5a415a41540101020200044b") << ""
                << QStringList{"START_BYTE_3:5a41:0000"};
        QTest::newRow("wrong command start byte") << QByteArray::fromHex("5a415409") << ""
                                                  << QStringList{"COMMAND_START_BYTE:5a4154:0000"};
        QTest::newRow("wrong length start byte")
                << QByteArray::fromHex("5a415401010207") << ""
                << QStringList{"LENGTH_START_BYTE:5a4154010102:0102"};
        QTest::newRow("wrong payload start byte")
                << QByteArray::fromHex("5a415401010202030000") << ""
                << QStringList{"PAYLOAD_START_BYTE:5a4154010102020"
                               "3:0102"};
        QTest::newRow("wrong end byte") << QByteArray::fromHex("5a4154010102020303000001ff") << ""
                                        << QStringList{"CHECKSUM_START_BYTE:5a41540101020203030000"
                                                       "01:0102"};
        // The XOR of these bytes is 4b, so a received 00 fails. The reported buffer ends with 04
        // and leaves out the checksum byte.
        QTest::newRow("checksum mismatch") << QByteArray::fromHex("5a415401010202000400") << ""
                                           << QStringList{"CHECKSUM:5a4154010102020004:0102"};
        QTest::newRow("good frame after a failed one")
                << QByteArray::fromHex("5a415401010202000400"
                                       "5a41540101020200044b")
                << "5a4154010102020004" << QStringList{"CHECKSUM:5a4154010102020004:0102"};
    }

    void parse()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, frames);
        QFETCH(QStringList, errors);

        // One read and one byte per read give the same result.
        for (const QList<QByteArray> &chunks : {QList<QByteArray>{stream}, byteByByte(stream)}) {
            const Capture capture = run(chunks);
            QStringList got;
            for (const QByteArray &frame : capture.frames)
                got.append(QString::fromLatin1(frame.toHex()));
            QCOMPARE(got.join(QLatin1Char('|')), frames);
            QCOMPARE(capture.errors, errors);
        }
    }

    void largestPayload()
    {
        QByteArray payload;
        for (int i = 0; i < 255; ++i)
            payload.append(char(i));
        const QByteArray frame = QzatProtocolHandlerZAT::buildFrame(0x22, 0x33, payload);
        // Ten bytes are fixed and a payload brings its 03 along, which makes 11. The length has
        // one byte, at index 7, so 255 is the largest payload.
        QCOMPARE(frame.size(), 11 + 255);
        // Both sides are cast because char may be signed, and FF would then read as -1.
        QCOMPARE(quint8(frame.at(7)), quint8(0xFF));

        // Split at every place inside the payload and around it.
        for (int cut : {1, 8, 9, 100, 263, 264, 265}) {
            // Index 8 holds 03, the payload fills 9 to 263, 04 is at 264 and the checksum at 265.
            // The cuts at 263, 264 and 265 thus fall before the last payload byte, the end byte
            // and the checksum.
            const Capture capture = run({frame.left(cut), frame.mid(cut)});
            QCOMPARE(capture.frames.size(), 1);
            QCOMPARE(capture.frames.at(0), frame.left(frame.size() - 1));
            QCOMPARE(capture.frames.at(0).mid(9, 255), payload);
        }
    }

    void builtFrames_data()
    {
        QTest::addColumn<int>("cmd1");
        QTest::addColumn<int>("cmd2");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("no payload")
                << 0x01 << 0x02 << QByteArray() << QByteArray::fromHex("5a41540101020200044b");
        QTest::newRow("three bytes") << 0x01 << 0x02 << QByteArray::fromHex("000001")
                                     << QByteArray::fromHex("5a4154010102020303000001044a");
        // A length of 256 does not fit into the one length byte, so the builder returns an empty
        // array instead of a cut-off frame.
        QTest::newRow("too long") << 0x01 << 0x02 << QByteArray(256, 'x') << QByteArray();
    }

    void builtFrames()
    {
        QFETCH(int, cmd1);
        QFETCH(int, cmd2);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, frame);
        QCOMPARE(QzatProtocolHandlerZAT::buildFrame(uchar(cmd1), uchar(cmd2), payload), frame);
    }

    void stateNames()
    {
        QCOMPARE(QzatZatFrameParser::stateName(0), QStringLiteral("START_BYTE_1"));
        QCOMPARE(QzatZatFrameParser::stateName(9), QStringLiteral("PAYLOAD"));
        QCOMPARE(QzatZatFrameParser::stateName(11), QStringLiteral("CHECKSUM"));
        // State numbers run up to 11 here; 12 lies outside and must still give a printable name.
        QCOMPARE(QzatZatFrameParser::stateName(12), QStringLiteral("UNKNOWN"));
    }
};

QTEST_APPLESS_MAIN(TstZatFrameParser)
#include "tst_zatframeparser.moc"
