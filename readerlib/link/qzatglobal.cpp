/*
 * Helpers without shared state that turn bytes into dash-separated hex text and back, write chosen
 * characters of a text as escapes, and fold bytes into one XOR value.
 */
#include "qzatglobal.h"

#include <QStringList>

namespace QzatGlobal {

QString bytesToString(const QByteArray &data)
{
    if (data.isEmpty())
        return QStringLiteral("<zero>");
    return QString::fromLatin1(data.toHex('-').toUpper());
}

QByteArray stringToBytes(const QString &text, bool *ok)
{
    if (ok)
        *ok = false;
    if (text == QLatin1String("<zero>")) {
        if (ok)
            *ok = true;
        return QByteArray();
    }
    // Empty parts are kept so that they fail the conversion below: "0A--0B" and an empty text are
    // refused.
    const QStringList parts = text.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    QByteArray bytes;
    bytes.reserve(parts.size());
    for (const QString &part : parts) {
        bool partOk = false;
        const ushort value = part.toUShort(&partOk, 16);
        if (!partOk)
            return QByteArray();
        bytes.append(char(value & 0xFF));
    }
    if (ok)
        *ok = true;
    return bytes;
}

namespace {

// The character at i, a surrogate pair taken whole; length is set to its UTF-16 units.
uint characterAt(const QString &text, int i, int *length)
{
    const QChar c = text.at(i);
    // The bounds test comes before the look at the next unit, so a high surrogate at the very end
    // counts alone.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *length = 1;
    return c.unicode();
}

} // namespace

QString escapeCharacters(const QString &text, bool (*mustEscape)(uint character))
{
    int i = 0;
    int length = 1;
    // Most texts hold nothing to escape: they are handed back without a copy.
    while (i < text.size() && !mustEscape(characterAt(text, i, &length)))
        i += length;
    if (i == text.size())
        return text;
    QString escaped = text.left(i);
    escaped.reserve(text.size() + 16);
    while (i < text.size()) {
        // The scan resumes at the character that stopped it, so mustEscape sees that one twice and
        // must answer the same both times.
        const uint character = characterAt(text, i, &length);
        if (mustEscape(character)) {
            escaped += character <= 0xFF ? QLatin1String("\\x") : QLatin1String("\\u");
            escaped += QString::number(character, 16)
                               .rightJustified(character <= 0xFF ? 2 : 4, QLatin1Char('0'));
        } else {
            escaped += text.midRef(i, length);
        }
        i += length;
    }
    return escaped;
}

// Bytes 0x12 and 0x34 give 0x26. Equal values cancel, so data followed by its own checksum folds
// to 0.
quint8 xorChecksum(const QByteArray &data)
{
    quint8 sum = 0;
    for (char c : data)
        sum ^= quint8(c);
    return sum;
}

} // namespace QzatGlobal
