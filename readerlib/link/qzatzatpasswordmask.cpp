#include "qzatzatpasswordmask.h"

#include <QVector>

namespace {

const int headerSize = 8; // 5A 41 54 01 cmd1 cmd2 02 len
const int passwordSize = 4;
// Every Read Multiple entry: bank, address (2), password (4), count.
const int readMultipleEntrySize = 8;

bool startsFrame(const QByteArray &bytes, int at)
{
    return at + headerSize <= bytes.size() && quint8(bytes.at(at)) == 0x5A
            && quint8(bytes.at(at + 1)) == 0x41 && quint8(bytes.at(at + 2)) == 0x54
            && quint8(bytes.at(at + 3)) == 0x01 && quint8(bytes.at(at + 6)) == 0x02;
}

// Offsets within a payload where a password starts; the payload begins with the tag id's
// length byte and the id.
QVector<int> passwordOffsets(int key, int idLength, int payloadLength)
{
    const int afterId = 1 + idLength;
    QVector<int> offsets;
    switch (key) {
    case 0x5003: // Read From Tag: bank, address (2), password, count
    case 0x5004: // Write To Tag: bank, address (2), password, length, data
        offsets.append(afterId + 3);
        break;
    case 0x5005: // Lock Tag: mode, memory, password
        offsets.append(afterId + 2);
        break;
    case 0x5006: // Kill Tag: rfu and recom, password
        offsets.append(afterId + 1);
        break;
    case 0x5020: // Read Multiple From Tag: entries
        for (int entry = afterId; entry < payloadLength; entry += readMultipleEntrySize)
            offsets.append(entry + 3);
        break;
    default:
        break;
    }
    return offsets;
}

} // namespace

QBitArray QzatZatPasswordMask::passwordBytes(const QByteArray &frames)
{
    QBitArray hidden(frames.size());
    int at = 0;
    while (at < frames.size()) {
        if (!startsFrame(frames, at)) {
            ++at;
            continue;
        }
        const int key = (int(quint8(frames.at(at + 4))) << 8) | quint8(frames.at(at + 5));
        const int length = quint8(frames.at(at + 7));
        const int payload = at + headerSize + 1; // after the 03
        if (length > 0 && payload < frames.size()) {
            const int idLength = quint8(frames.at(payload));
            // Mask within the frame's payload, and within what is there of it.
            const int end = qMin(payload + length, frames.size());
            for (const int offset : passwordOffsets(key, idLength, length)) {
                for (int i = payload + offset; i < payload + offset + passwordSize && i < end; ++i)
                    hidden.setBit(i);
            }
        }
        at += length > 0 ? headerSize + 3 + length : headerSize + 2;
    }
    return hidden;
}

QString QzatZatPasswordMask::hex(const QByteArray &frames)
{
    const QBitArray hidden = passwordBytes(frames);
    const QByteArray digits = frames.toHex();
    if (hidden.count(true) == 0)
        return QString::fromLatin1(digits);
    QString text;
    text.reserve(digits.size());
    for (int i = 0; i < frames.size(); ++i) {
        if (hidden.testBit(i))
            text += maskText();
        else
            text += QLatin1String(digits.constData() + 2 * i, 2);
    }
    return text;
}

QString QzatZatPasswordMask::dump(const QByteArray &frames, const QString &byteFormat)
{
    const QBitArray hidden = passwordBytes(frames);
    QString text;
    text.reserve(frames.size() * byteFormat.size());
    for (int i = 0; i < frames.size(); ++i) {
        if (hidden.testBit(i))
            text += byteFormat.arg(maskText());
        else
            text += byteFormat.arg(uint(quint8(frames.at(i))), 2, 16, QLatin1Char('0'));
    }
    return text;
}
