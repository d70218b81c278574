/*
 * Checks the report descriptor parser with short byte strings in data-driven tests, where each row
 * runs once through the function that shares the name of its _data function. The good rows compare
 * three report lengths and the flag for numbered reports, while the bad rows only have to be
 * refused. An expected length counts one byte for the report id even where the descriptor has no
 * ids, and 0 means that there is no report of that kind.
 */
#include "qzathidreportdescriptor.h"

#include <QtTest>

class TstHidReportDescriptor : public QObject
{
    Q_OBJECT

private slots:
    void reportLengths_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("feature");
        QTest::addColumn<bool>("numbered");

        // Vendor page, 64 bytes in and out, no report ids: the reader's layout.
        QTest::newRow("reader") << QByteArray::fromHex("0600ff0901a101150026ff00750895400901"
                                                       "8102954009019102c0")
                                << 65 << 65 << 0 << false;
        // Report 1 has 16 input bytes and report 2 has 32, so the longer one gives 32 + 1 = 33;
        // the feature report has 8 + 1 = 9.
        QTest::newRow("numbered, longest report counts")
                << QByteArray::fromHex("85017508951081028502952081029508b102") << 33 << 0 << 9
                << true;
        // The count of 63 is set after the push and gives the input 63 + 1 bytes. The pop brings
        // back the earlier count of 4, hence 4 + 1 for the output.
        QTest::newRow("push and pop")
                << QByteArray::fromHex("75089504a4953f8102b49102") << 64 << 5 << 0 << false;
        QTest::newRow("long item skipped")
                << QByteArray::fromHex("fe0200aabb750895028102") << 3 << 0 << 0 << false;
        QTest::newRow("four-byte value")
                << QByteArray::fromHex("750897030000008102") << 4 << 0 << 0 << false;
        // Nine fields of one bit need two whole bytes, and the id byte makes three.
        QTest::newRow("bits rounded up")
                << QByteArray::fromHex("750195098102") << 3 << 0 << 0 << false;
        QTest::newRow("empty") << QByteArray() << 0 << 0 << 0 << false;
    }

    void reportLengths()
    {
        QFETCH(QByteArray, descriptor);
        QFETCH(int, input);
        QFETCH(int, output);
        QFETCH(int, feature);
        QFETCH(bool, numbered);
        QzatHidReportDescriptor parsed;
        QVERIFY(parsed.parse(descriptor));
        // The lengths are cast to int because QCOMPARE wants the same type on both sides and the
        // columns hold int.
        QCOMPARE(int(parsed.capabilities().inputReportLength), input);
        QCOMPARE(int(parsed.capabilities().outputReportLength), output);
        QCOMPARE(int(parsed.capabilities().featureReportLength), feature);
        QCOMPARE(parsed.usesNumberedReports(), numbered);
    }

    void malformedDescriptors_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::newRow("item cut off") << QByteArray::fromHex("750895");
        QTest::newRow("two-byte value cut off") << QByteArray::fromHex("26ff");
        QTest::newRow("long item cut off") << QByteArray::fromHex("fe050001");
        QTest::newRow("long item header cut off") << QByteArray::fromHex("fe05");
        QTest::newRow("pop without push") << QByteArray::fromHex("b4");
        QTest::newRow("report id 0") << QByteArray::fromHex("85008102");
        // 32 bits times a count of 4294967295 does not fit into 32 bits, so the parser has to
        // notice the excess and must not hand out a wrapped length.
        QTest::newRow("report too long") << QByteArray::fromHex("752097ffffffff8102");
        QTest::newRow("push without end") << QByteArray(40, char(0xa4));
    }

    void malformedDescriptors()
    {
        QFETCH(QByteArray, descriptor);
        QzatHidReportDescriptor parsed;
        QVERIFY(!parsed.parse(descriptor));
    }
};

QTEST_GUILESS_MAIN(TstHidReportDescriptor)
#include "tst_hidreportdescriptor.moc"
