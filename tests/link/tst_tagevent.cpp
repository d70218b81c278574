/*
 * Checks how the bytes of a tag event become a QzatGlobal::TagEvent, from hex strings and with no
 * reader attached. A table of byte strings compares the parser's ok result and the event's text
 * form. A second test reads the fields directly, because the text leaves out application data and
 * whatever an incomplete item collected. The last one checks that the event type can be found by
 * name and survives a copy through QVariant. The tests share no state, so their order doesn't
 * matter.
 */
#include "qzatprotocolhandlerzat.h"
#include "qzattagevent.h"

#include <QtTest>

// Tag-event items as readers send them, parsed without a connection.
class TstTagEvent : public QObject
{
    Q_OBJECT

    static QzatGlobal::TagEvent parse(const char *hex, bool *ok)
    {
        return QzatProtocolHandlerZAT::parseTagEvent(QByteArray::fromHex(hex), ok);
    }

private slots:
    // Each row: items, ok, the event's text form (which shows every flag but the
    // application data).
    void parseAndText_data()
    {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");

        QTest::newRow("empty") << QByteArray() << true << "[]";
        QTest::newRow("id and antenna")
                << QByteArray::fromHex("0103aabbcc0502") << true << "[aabbcc] (ANTENNA: 2)";
        // Four id bytes are announced and three arrive: ok turns false, yet the three stay in the
        // event.
        QTest::newRow("id shorter than announced")
                << QByteArray::fromHex("0104aabbcc") << false << "[aabbcc]";
        // With length 0 the id takes no bytes, so 05 already starts the antenna item.
        QTest::newRow("id of length 0")
                << QByteArray::fromHex("01000501") << true << "[] (ANTENNA: 1)";
        QTest::newRow("frequency")
                << QByteArray::fromHex("06010203") << true << "[] (FREQUENCY: 66051)";
        // A missing frequency byte leaves ok true; the item merely goes unreported.
        QTest::newRow("frequency cut short") << QByteArray::fromHex("060102") << true << "[]";
        // Bank 01, address 0002, length 02, then the two data bytes.
        QTest::newRow("memory") << QByteArray::fromHex("03010002021122") << true
                                << "[] (MEM: 1, 2, 1122)";
        QTest::newRow("memory of length 0 takes the rest")
                << QByteArray::fromHex("030100020005010102") << true << "[]";
        // Only 20 is dropped. Skipping its neighbour too would lose the 05 that starts the antenna
        // item.
        QTest::newRow("unknown byte is skipped alone") << QByteArray::fromHex("20050709"
                                                                              "03")
                                                       << true << "[] (ANTENNA: 7) (BATTERY: 3)";
        QTest::newRow("state") << QByteArray::fromHex("01023000"
                                                      "08001a")
                               << true << "[3000] (STATE: 001a)";
        // The text has its own order: the message id (0b) arrives before RN16 (0c) but is printed
        // after it.
        QTest::newRow("every fixed item")
                << QByteArray::fromHex("0101ee"
                                       "02fff0"
                                       "0401"
                                       "0503"
                                       "06000100"
                                       "070a0b"
                                       "08beef"
                                       "0964"
                                       "0a3000"
                                       "0b2a"
                                       "0c1234"
                                       "0d5678")
                << true
                << "[ee] (RSSI:fff0) (TRIGGER: 1) (ANTENNA: 3) (FREQUENCY: 256) (HANDLE: 0a0b)"
                   " (STATE: beef) (BATTERY: 100) (PC: 3000) (RN16: 1234) (MessageID: 42)"
                   " (NXP-BrandID: 5678)";
        // The second 02 is consumed as an item type, then cc, 05 and 01 are all appended to aabb,
        // so no antenna is reported.
        QTest::newRow("repeated two-byte item takes the rest") << QByteArray::fromHex("02aabb"
                                                                                      "02cc"
                                                                                      "0501")
                                                               << true << "[] (RSSI:aabbcc0501)";
        QTest::newRow("application data ends the event") << QByteArray::fromHex("7002112233"
                                                                                "0501")
                                                         << true << "[]";
        QTest::newRow("one-byte item at the end") << QByteArray::fromHex("05") << true << "[]";
    }

    void parseAndText()
    {
        QFETCH(QByteArray, items);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        // Starts as the opposite of the expected value, so a parser that never sets it fails the
        // row.
        bool parsedOk = !ok;
        const QzatGlobal::TagEvent event = QzatProtocolHandlerZAT::parseTagEvent(items, &parsedOk);
        QCOMPARE(parsedOk, ok);
        QCOMPARE(event.toString(), text);
    }

    void fields()
    {
        bool ok = false;
        QzatGlobal::TagEvent e = parse("06010203", &ok);
        QVERIFY(e.hasReadFrequency);
        QCOMPARE(e.readFrequency, quint32(1 * 65536 + 2 * 256 + 3));

        e = parse("060102", &ok);
        QVERIFY(!e.hasReadFrequency);

        e = parse("03010002021122", &ok);
        QVERIFY(e.hasMemory);
        QCOMPARE(e.memBank, quint8(1));
        QCOMPARE(e.memAddr, quint16(2));
        QCOMPARE(e.memData, QByteArray::fromHex("1122"));

        // A zero data length never completes: the rest of the event is memory data.
        e = parse("030100020005010102", &ok);
        QVERIFY(!e.hasMemory);
        QCOMPARE(e.memData, QByteArray::fromHex("05010102"));
        QVERIFY(!e.hasAntenna);

        // The 02 after 70 is neither kept in the data nor a limit on it: five bytes follow and all
        // are taken, 05 01 included.
        e = parse("70021122330501", &ok);
        QVERIFY(e.hasApplicationData);
        QCOMPARE(e.applicationData, QByteArray::fromHex("1122330501"));
        QVERIFY(!e.hasAntenna);

        // Incomplete items keep what they collected but not their flag.
        e = parse("02aa", &ok);
        // A field can hold bytes while its flag is false, so callers must test the flag first.
        QVERIFY(!e.hasRssi);
        QCOMPARE(e.rssi, QByteArray::fromHex("aa"));

        // A second id item replaces the announced length.
        e = parse("0102aabb0101", &ok);
        // The first id item alone is complete, two bytes of two; the repeat announcing one byte
        // makes the result false.
        QVERIFY(!ok);
    }

    void travelsThroughQueuedCalls()
    {
        // Looked up by name before fromValue below, which may itself register the type and hide a
        // missing registration.
        const int id = QMetaType::type("QzatGlobal::TagEvent");
        QVERIFY(id != QMetaType::UnknownType);
        QzatGlobal::TagEvent event;
        event.tagId = QByteArray::fromHex("3000");
        event.hasState = true;
        event.state = 0x1a;
        const QVariant copy = QVariant::fromValue(event);
        QCOMPARE(copy.userType(), id);
        QCOMPARE(copy.value<QzatGlobal::TagEvent>().toString(),
                 QStringLiteral("[3000] (STATE: 001a)"));
    }
};

// No application object is created, so no queued call is really delivered here; only the lookup
// and copy it relies on are tested.
QTEST_APPLESS_MAIN(TstTagEvent)
#include "tst_tagevent.moc"
