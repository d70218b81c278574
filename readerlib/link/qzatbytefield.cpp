/*
 * Packs integers into bytes and unpacks them by shifting eight bits at a time, so the result does
 * not depend on the host's byte order.
 */
#include "qzatbytefield.h"

quint64 QzatByteField::read(const QByteArray &bytes, int offset, int size, bool *ok)
{
    // Subtracting the size avoids overflow for a huge offset; 4 bytes with size 2 allow offsets 0
    // to 2.
    const bool inside = size >= 1 && size <= 8 && offset >= 0 && offset <= bytes.size() - size;
    if (ok)
        *ok = inside;
    if (!inside)
        return 0;
    quint64 value = 0;
    for (int i = offset; i < offset + size; ++i)
        value = (value << 8) | quint8(bytes.at(i));
    return value;
}

QByteArray QzatByteField::bytes(quint64 value, int size)
{
    QByteArray out;
    append(out, value, size);
    return out;
}

void QzatByteField::append(QByteArray &bytes, quint64 value, int size)
{
    // The clamp keeps shifts below 64 bits: size 9 appends eight bytes, a negative size none.
    for (int i = qBound(0, size, 8) - 1; i >= 0; --i)
        bytes.append(char(quint8(value >> (8 * i))));
}

QString QzatByteField::hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QString QzatByteField::hex(quint64 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
}
