/*
 * Turns the payload of a reader notification into a QVariant and, for some ids, a line of trace
 * text. Both functions are stateless and switch on the same ids, so a new notification needs a
 * case in each. decode collects its results in local variables and hands them out only at the end,
 * which keeps the caller's variables unchanged on every failure.
 */
#include "qzatmoxnotificationdecoder.h"

#include <QDataStream>
#include <QIODevice>

#include "qzatbytefield.h"

QString QzatMoxNotificationDecoder::name(uchar id)
{
    switch (id) {
    case ANTENNA_POWER:
        return QStringLiteral("Antenna Power");
    case FREQUENCY:
        return QStringLiteral("Frequency");
    case INVENTORY_END:
        return QStringLiteral("Inventory End");
    case LBT_RSSI_VALUE:
        return QStringLiteral("LBT RSSI Value");
    case ANTENNA_CHANNEL_CHANGED:
        return QStringLiteral("Antenna channel changed");
    case RFP_VALUE_MEASURED:
        return QStringLiteral("RFP Value measured");
    case RFP_ERROR:
        return QStringLiteral("RFP Error");
    case DEBUG_CODE:
        return QStringLiteral("Debug Code");
    default:
        return QString();
    }
}

bool QzatMoxNotificationDecoder::decode(uchar id, const QByteArray &data, QVariant *value,
                                        QString *traceLine)
{
    QVariant decoded;
    QString line;
    switch (id) {
    case ANTENNA_POWER:
        if (data.size() != 1)
            return false;
        decoded = QVariant(data.at(0) != 0);
        // The value is only on or off, but the trace shows the raw signed byte: 0xFF gives true
        // and the text -1.
        line = QStringLiteral("Antenna power changed to ") + QString::number(qint8(data.at(0)));
        break;
    case FREQUENCY: {
        if (data.size() != 3)
            return false;
        const uint frequency = QzatByteField::read24(data, 0);
        decoded = QVariant(frequency);
        line = QStringLiteral("Frequency changed to ") + QString::number(frequency);
        break;
    }
    // The payload is not looked at, so any length is accepted for this id.
    case INVENTORY_END:
        decoded = QVariant(true);
        line = QStringLiteral("Inventory round ended");
        break;
    case LBT_RSSI_VALUE:
        if (data.size() != 2)
            return false;
        // The step through qint16 restores the sign: 0xFFC4 becomes -60, where a direct conversion
        // to int would give 65476.
        decoded = QVariant(int(qint16(QzatByteField::read16(data, 0))));
        break;
    case ANTENNA_CHANNEL_CHANGED:
        if (data.size() != 1)
            return false;
        // quint8 keeps channels above 127 positive where char is signed: 0xC8 is 200, not -56.
        decoded = QVariant(int(quint8(data.at(0))));
        break;
    case RFP_VALUE_MEASURED:
        if (data.size() != 5)
            return false;
        // The antenna byte followed by the 32-bit value: the payload as it stands.
        decoded = QVariant(data);
        break;
    case RFP_ERROR: {
        if (data.size() != 6)
            return false;
        QByteArray error;
        error.append(data.at(0));
        // The second byte is reduced to 0 or 1 and the other five are copied: 05 7F 00 00 00 2A
        // becomes 05 01 00 00 00 2A.
        error.append(char(data.at(1) != 0 ? 1 : 0));
        error.append(data.mid(2, 4));
        decoded = QVariant(error);
        break;
    }
    case DEBUG_CODE: {
        // Code and code value take three bytes; the data behind them may be empty.
        if (data.size() < 3)
            return false;
        const quint8 code = quint8(data.at(0));
        const quint16 codeValue = QzatByteField::read16(data, 1);
        const QByteArray rest = data.mid(3);
        QByteArray packed;
        QDataStream stream(&packed, QIODevice::WriteOnly);
        stream.setByteOrder(QDataStream::BigEndian);
        // The length is written by hand: a stream writes an empty array that happens to be
        // null with the length 0xFFFFFFFF, and readers of this value expect 0.
        stream << code << codeValue << quint32(rest.size());
        // writeRawData adds no length of its own. A payload of 5 bytes leaves 2 for the rest, and
        // the packed value has 1 + 2 + 4 + 2 = 9 bytes.
        stream.writeRawData(rest.constData(), rest.size());
        decoded = QVariant(packed);
        line = QStringLiteral("DEBUG_CODE: ") + QString::number(code) + QLatin1Char('-')
                + QString::number(codeValue) + QLatin1Char('-') + QzatByteField::hex(rest);
        break;
    }
    default:
        return false;
    }
    // Either pointer may be null if the caller does not need that result. An id without a trace
    // line overwrites traceLine with an empty text.
    if (value)
        *value = decoded;
    if (traceLine)
        *traceLine = line;
    return true;
}
