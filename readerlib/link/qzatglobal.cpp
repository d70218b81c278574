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

quint8 xorChecksum(const QByteArray &data)
{
    quint8 sum = 0;
    for (char c : data)
        sum ^= quint8(c);
    return sum;
}

} // namespace QzatGlobal
