/*
 * Turns the 32-bit identity values of a reader into a family decision, a model number and display
 * texts. Each public function that takes such a value first cuts it to its low 32 bits. Version
 * values are then split into 16-bit halves, which versionText() spells digit by digit. The
 * functions keep no state, so they can be called in any order.
 */
#include "qzatreaderidentity.h"

#include <QtGlobal>

namespace {

const quint32 NothingInstalled = 0xFFFFFFFFu;
const quint32 TestBuildBit = 0x8000u;
const int FamilyKR2 = 0x82;

quint32 low32(ulong value)
{
    return static_cast<quint32>(value & 0xFFFFFFFFul);
}

quint32 familyByte(ulong type)
{
    return (low32(type) >> 24) & 0xFFu;
}

// Digits above 9 deliberately continue the ASCII table (":" to "?"), as the readers'
// own tools show them.
QChar versionDigit(quint32 nibble)
{
    return QChar(static_cast<ushort>(0x30 + (nibble & 0xFu)));
}

// "AB.CD" of a 16-bit version half.
QString versionText(quint32 half)
{
    // Each nibble gives one character, the highest first: 0x12A4 becomes "12.:4".
    QString text;
    text += versionDigit(half >> 12);
    text += versionDigit(half >> 8);
    text += QLatin1Char('.');
    text += versionDigit(half >> 4);
    text += versionDigit(half);
    return text;
}

} // namespace

namespace QzatGlobal {

bool isMoxReaderType(ulong type)
{
    const quint32 family = familyByte(type);
    return (family >= 0x80 && family <= 0x84) || family == 0xFF;
}

int readerModelOf(ulong type)
{
    return familyByte(type) == FamilyKR2 ? 1 : 0;
}

int readerTypeVariant(ulong type)
{
    return static_cast<int>(low32(type) & 0xFFu);
}

QString readerModelToString(int model)
{
    switch (model) {
    case 0:
        return QStringLiteral("MOX KR1");
    case 1:
        return QStringLiteral("MOX KR2");
    default:
        return QStringLiteral("Unknown");
    }
}

QString serialNumberToString(ulong value)
{
    const quint32 v = low32(value);
    auto byteText = [v](int shift) {
        return QStringLiteral("%1").arg((v >> shift) & 0xFFu, 2, 16, QLatin1Char('0'));
    };
    return QStringLiteral("%1-%2-%3-%4").arg(byteText(24), byteText(16), byteText(8), byteText(0));
}

QString hardwareRevisionToString(ulong revision)
{
    return QStringLiteral("Rev. ") + QString::number(low32(revision));
}

QString softwareRevisionToString(ulong revision)
{
    quint32 v = low32(revision);
    // Tested before the test bit is cleared: all ones has that bit set too and would no longer
    // match afterwards.
    if (v == NothingInstalled)
        return QStringLiteral("No software installed");

    const bool testBuild = (v & TestBuildBit) != 0;
    // Bit 15 lies in the kernel half, so it must go before the digits are made: 0x01028304 gives
    // "Test - Appl - v01.02 Kernel - v03.04".
    v &= ~TestBuildBit;

    QString text = QStringLiteral("Kernel - v") + versionText(v & 0xFFFFu);
    const quint32 application = v >> 16;
    if (application != 0)
        text = QStringLiteral("Appl - v") + versionText(application) + QLatin1Char(' ') + text;
    if (testBuild)
        text.prepend(QStringLiteral("Test - "));
    return text;
}

QString bootloaderRevisionToString(ulong revision)
{
    const quint32 v = low32(revision);
    if (v == NothingInstalled)
        return QStringLiteral("No bootloader installed");
    // The upper half is ignored and bit 15 stays part of the first digit: 0x00018203 gives
    // "v82.03".
    return QStringLiteral("v") + versionText(v & 0xFFFFu);
}

} // namespace QzatGlobal
