/*
 * Checks, through tables of rows, how the QzatGlobal functions turn raw reader numbers into a MOX
 * flag, a model index, a variant and display texts. Each test is a pair of slots: the one ending
 * in _data() fills a table, and Qt Test then runs its partner once per row. QFETCH finds a column
 * by name and type, so both halves of a pair must agree on them. The rows share no state, and
 * those built through wide() show that bits above 31 do not influence a result.
 */
#include "qzatglobal.h"

#include <QtTest>

// Values wider than 32 bits only exist where ulong is 64 bits wide; elsewhere the cast
// truncates them to the same low 32 bits, so the expected results hold on both.
static ulong wide(quint64 value)
{
    // With a 32-bit ulong 0x1282000014 becomes 0x82000014, which still has family byte 0x82 and
    // variant 0x14, that is 20.
    return static_cast<ulong>(value);
}

class tst_QzatReaderIdentity : public QObject
{
    Q_OBJECT

private slots:
    void readerType_data();
    void readerType();
    void readerModelToString_data();
    void readerModelToString();
    void serialNumberToString_data();
    void serialNumberToString();
    void hardwareRevisionToString_data();
    void hardwareRevisionToString();
    void softwareRevisionToString_data();
    void softwareRevisionToString();
    void bootloaderRevisionToString_data();
    void bootloaderRevisionToString();
};

// The family is bits 24 to 31 and the variant is the lowest byte; the two bytes between them have
// no effect. 0x82FFFF14 has family 0x82, so it is a MOX reader of model 1, and variant 0x14, that
// is 20.
void tst_QzatReaderIdentity::readerType_data()
{
    QTest::addColumn<ulong>("type");
    QTest::addColumn<bool>("mox");
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("variant");

    QTest::newRow("0x80 lowest family") << ulong(0x80000000u) << true << 0 << 0x00;
    QTest::newRow("0x81") << ulong(0x81123456u) << true << 0 << 0x56;
    QTest::newRow("0x82 is KR2") << ulong(0x82000001u) << true << 1 << 0x01;
    QTest::newRow("0x82 HID keyboard") << ulong(0x82FFFF14u) << true << 1 << 20;
    QTest::newRow("0x83") << ulong(0x830000FFu) << true << 0 << 0xFF;
    QTest::newRow("0x84 highest family") << ulong(0x84FFFFFFu) << true << 0 << 0xFF;
    // Family 0xFF is accepted on its own, apart from the range 0x80 to 0x84; the 0xFE row shows
    // that its neighbour is not.
    QTest::newRow("0xFF") << ulong(0xFF000014u) << true << 0 << 20;
    // The neighbours just outside the range catch an off-by-one in its bounds. A type that is not
    // MOX still yields its lowest byte as variant, and model 0, so the model alone cannot tell the
    // two apart.
    QTest::newRow("0x7F below") << ulong(0x7FFFFFFFu) << false << 0 << 0xFF;
    QTest::newRow("0x85 above") << ulong(0x85000000u) << false << 0 << 0x00;
    QTest::newRow("0xFE") << ulong(0xFE000082u) << false << 0 << 0x82;
    QTest::newRow("zero") << ulong(0) << false << 0 << 0;
    // Bits above 31 must not shift the family byte.
    QTest::newRow("wide 0x82") << wide(Q_UINT64_C(0x1282000014)) << true << 1 << 20;
    // The 0x82 here sits in bits 32 to 39 and the low 32 bits are zero, so the family byte is 0.
    QTest::newRow("wide non-MOX") << wide(Q_UINT64_C(0x8200000000)) << false << 0 << 0;
}

void tst_QzatReaderIdentity::readerType()
{
    QFETCH(ulong, type);
    QFETCH(bool, mox);
    QFETCH(int, model);
    QFETCH(int, variant);
    QCOMPARE(QzatGlobal::isMoxReaderType(type), mox);
    QCOMPARE(QzatGlobal::readerModelOf(type), model);
    QCOMPARE(QzatGlobal::readerTypeVariant(type), variant);
}

void tst_QzatReaderIdentity::readerModelToString_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "MOX KR1";
    QTest::newRow("1") << 1 << "MOX KR2";
    // Values just outside 0 and 1, on both sides, give a text instead of failing.
    QTest::newRow("2") << 2 << "Unknown";
    QTest::newRow("-1") << -1 << "Unknown";
}

void tst_QzatReaderIdentity::readerModelToString()
{
    QFETCH(int, model);
    QFETCH(QString, text);
    QCOMPARE(QzatGlobal::readerModelToString(model), text);
}

void tst_QzatReaderIdentity::serialNumberToString_data()
{
    QTest::addColumn<ulong>("value");
    QTest::addColumn<QString>("text");
    // The bytes are printed from the highest to the lowest, each padded to two digits.
    QTest::newRow("leading zeros, lower case") << ulong(0x0012ABCDu) << "00-12-ab-cd";
    QTest::newRow("zero") << ulong(0) << "00-00-00-00";
    QTest::newRow("all ones") << ulong(0xFFFFFFFFu) << "ff-ff-ff-ff";
    QTest::newRow("reader type") << ulong(0x82000014u) << "82-00-00-14";
    QTest::newRow("wide") << wide(Q_UINT64_C(0xAB0102030A)) << "01-02-03-0a";
}

void tst_QzatReaderIdentity::serialNumberToString()
{
    QFETCH(ulong, value);
    QFETCH(QString, text);
    QCOMPARE(QzatGlobal::serialNumberToString(value), text);
}

void tst_QzatReaderIdentity::hardwareRevisionToString_data()
{
    QTest::addColumn<ulong>("revision");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << ulong(0) << "Rev. 0";
    QTest::newRow("small") << ulong(3) << "Rev. 3";
    // Passed through a signed 32-bit number, this value would print as -1.
    QTest::newRow("all 32 bits, unsigned") << ulong(0xFFFFFFFFu) << "Rev. 4294967295";
    QTest::newRow("wide") << wide(Q_UINT64_C(0x100000005)) << "Rev. 5";
}

void tst_QzatReaderIdentity::hardwareRevisionToString()
{
    QFETCH(ulong, revision);
    QFETCH(QString, text);
    QCOMPARE(QzatGlobal::hardwareRevisionToString(revision), text);
}

// The high half is the application version and the low half the kernel version, one digit per four
// bits. Bit 15 marks a test build and is cleared before the kernel digits are made: 0x8107 prints
// as 01.07. The application part appears when the high half is not zero.
void tst_QzatReaderIdentity::softwareRevisionToString_data()
{
    QTest::addColumn<ulong>("revision");
    QTest::addColumn<QString>("text");
    // All ones has to be recognised before decoding, since it would otherwise pass for a test
    // build with an application.
    QTest::newRow("none") << ulong(0xFFFFFFFFu) << "No software installed";
    QTest::newRow("kernel") << ulong(0x00000107u) << "Kernel - v01.07";
    QTest::newRow("kernel zero") << ulong(0) << "Kernel - v00.00";
    QTest::newRow("application") << ulong(0x02050107u) << "Appl - v02.05 Kernel - v01.07";
    QTest::newRow("test build") << ulong(0x00008107u) << "Test - Kernel - v01.07";
    QTest::newRow("test application")
            << ulong(0x12348107u) << "Test - Appl - v12.34 Kernel - v01.07";
    QTest::newRow("application only in bit 16")
            << ulong(0x00010000u) << "Appl - v00.01 Kernel - v00.00";
    // Digits above 9 continue the ASCII table.
    QTest::newRow("digit 10") << ulong(0x0000010Au) << "Kernel - v01.0:";
    // A digit is '0' plus its value, so 10 gives ':' and 15 gives '?'. The low half 0xEF7F loses
    // bit 15 and becomes 0x6F7F, hence 6?.7?.
    QTest::newRow("digits 10 to 15")
            << ulong(0xABCDEF7Fu) << "Test - Appl - v:;.<= Kernel - v6?.7?";
    QTest::newRow("test build of all digits") << ulong(0x0000FFFFu) << "Test - Kernel - v7?.??";
    // A 64-bit value whose low half is 0xFFFFFFFF still means nothing is installed.
    QTest::newRow("wide none") << wide(Q_UINT64_C(0x1FFFFFFFF)) << "No software installed";
    QTest::newRow("wide kernel") << wide(Q_UINT64_C(0x700000107)) << "Kernel - v01.07";
}

void tst_QzatReaderIdentity::softwareRevisionToString()
{
    QFETCH(ulong, revision);
    QFETCH(QString, text);
    QCOMPARE(QzatGlobal::softwareRevisionToString(revision), text);
}

void tst_QzatReaderIdentity::bootloaderRevisionToString_data()
{
    QTest::addColumn<ulong>("revision");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << ulong(0xFFFFFFFFu) << "No bootloader installed";
    // Only the low half is printed, and unlike in the software revision bit 15 belongs to the
    // first digit. The text for a missing bootloader needs all 32 bits set, so 0x0000FFFF is an
    // ordinary version.
    QTest::newRow("high half hidden") << ulong(0x00010203u) << "v02.03";
    QTest::newRow("bit 15 is a digit") << ulong(0x00008000u) << "v80.00";
    QTest::newRow("low half all ones") << ulong(0x0000FFFFu) << "v??.??";
    QTest::newRow("wide none") << wide(Q_UINT64_C(0x2FFFFFFFF)) << "No bootloader installed";
}

void tst_QzatReaderIdentity::bootloaderRevisionToString()
{
    QFETCH(ulong, revision);
    QFETCH(QString, text);
    QCOMPARE(QzatGlobal::bootloaderRevisionToString(revision), text);
}

QTEST_APPLESS_MAIN(tst_QzatReaderIdentity)
#include "tst_readeridentity.moc"
