/*
 * Feeds notification ids with raw payloads to the decoder and checks whether each is accepted,
 * which typed value comes out and which trace line goes with it. Rows pair well-formed payloads
 * with ones of the wrong length, and a last check covers the display names.
 */
#include "qzatmoxnotificationdecoder.h"

#include <QtTest>

class TstMoxNotificationDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("trace");

        const auto hex = [](const char *h) { return QByteArray::fromHex(h); };
        QTest::newRow("antenna power on")
                << 0 << hex("01") << true << QVariant(true) << "Antenna power changed to 1";
        // The byte is traced as signed, so 0xff reads -1, yet any value but zero means on.
        QTest::newRow("antenna power signed")
                << 0 << hex("ff") << true << QVariant(true) << "Antenna power changed to -1";
        QTest::newRow("antenna power off")
                << 0 << hex("00") << true << QVariant(false) << "Antenna power changed to 0";
        QTest::newRow("antenna power long") << 0 << hex("0100") << false << QVariant() << "";
        // Three bytes, high byte first: 0x0d3a10 is 866832.
        QTest::newRow("frequency") << 1 << hex("0d3a10") << true << QVariant(uint(866832))
                                   << "Frequency changed to 866832";
        QTest::newRow("frequency short") << 1 << hex("0d3a") << false << QVariant() << "";
        QTest::newRow("inventory end, empty")
                << 2 << QByteArray() << true << QVariant(true) << "Inventory round ended";
        QTest::newRow("inventory end, data")
                << 2 << hex("0102") << true << QVariant(true) << "Inventory round ended";
        // Two bytes, signed, high byte first: 0xfff6 is 65526, less 65536 gives -10. The payload
        // is accepted although its trace line is empty.
        QTest::newRow("lbt rssi negative") << 3 << hex("fff6") << true << QVariant(int(-10)) << "";
        QTest::newRow("lbt rssi short") << 3 << hex("ff") << false << QVariant() << "";
        // Unsigned, unlike the antenna power byte: 0xc8 is 200, not -56.
        QTest::newRow("antenna channel") << 4 << hex("c8") << true << QVariant(int(200)) << "";
        QTest::newRow("antenna channel empty") << 4 << QByteArray() << false << QVariant() << "";
        QTest::newRow("rfp value")
                << 5 << hex("0200001234") << true << QVariant(hex("0200001234")) << "";
        QTest::newRow("rfp value short") << 5 << hex("02000012") << false << QVariant() << "";
        // The second byte is a flag: 0x7f becomes 0x01, and the other bytes pass through
        // unchanged.
        QTest::newRow("rfp error flag normalised")
                << 6 << hex("037f00000010") << true << QVariant(hex("030100000010")) << "";
        QTest::newRow("rfp error flag clear")
                << 6 << hex("030000000010") << true << QVariant(hex("030000000010")) << "";
        QTest::newRow("rfp error long") << 6 << hex("03000000001000") << false << QVariant() << "";
        // One byte, then two bytes high byte first: 0x07 is 7 and 0x0102 is 258. The value gains a
        // four-byte data length, here zero.
        QTest::newRow("debug code bare") << 31 << hex("070102") << true
                                         << QVariant(hex("07010200000000")) << "DEBUG_CODE: 7-258-";
        // The inserted length 00000002 counts the two data bytes aa and bb that follow it.
        QTest::newRow("debug code with data")
                << 31 << hex("ff0001aabb") << true << QVariant(hex("ff000100000002aabb"))
                << "DEBUG_CODE: 255-1-aabb";
        QTest::newRow("debug code short") << 31 << hex("0701") << false << QVariant() << "";
        QTest::newRow("unknown id") << 7 << hex("01") << false << QVariant() << "";
    }

    void decode()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, payload);
        QFETCH(bool, accepted);
        QFETCH(QVariant, value);
        QFETCH(QString, trace);

        QVariant got(QStringLiteral("untouched"));
        QString line(QStringLiteral("untouched"));
        QCOMPARE(QzatMoxNotificationDecoder::decode(uchar(id), payload, &got, &line), accepted);
        if (!accepted) {
            // A rejected payload must leave the caller's value as it was.
            QCOMPARE(got, QVariant(QStringLiteral("untouched")));
            return;
        }
        // Compared first because QVariant can treat equal numbers of different types, such as int
        // and uint, as equal.
        QCOMPARE(got.userType(), value.userType());
        QCOMPARE(got, value);
        QCOMPARE(line, trace);
    }

    void names()
    {
        QCOMPARE(QzatMoxNotificationDecoder::name(0), QStringLiteral("Antenna Power"));
        QCOMPARE(QzatMoxNotificationDecoder::name(4), QStringLiteral("Antenna channel changed"));
        QCOMPARE(QzatMoxNotificationDecoder::name(31), QStringLiteral("Debug Code"));
        // An id that decode() rejects has an empty name.
        QCOMPARE(QzatMoxNotificationDecoder::name(7), QString());
    }
};

QTEST_GUILESS_MAIN(TstMoxNotificationDecoder)
#include "tst_moxnotificationdecoder.moc"
