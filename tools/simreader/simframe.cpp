/*
 * Converts between a command with its payload and the wire bytes. Encoding and decoding share the
 * checksum routine and the same layout, so a change to one has to be matched in the other.
 */
#include "simframe.h"

#include <QtDebug>

QByteArray SimFrame::encode(quint8 group, quint8 id, const QByteArray &payload)
{
    if (payload.size() > MaxPayloadSize) {
        qWarning("SimFrame: a payload of %d bytes cannot be framed; nothing is sent",
                 int(payload.size()));
        return QByteArray();
    }
    QByteArray wire;
    wire.reserve(MinFrameSize + 1 + payload.size());
    wire.append(char(StartByte1));
    wire.append(char(StartByte2));
    wire.append(char(StartByte3));
    wire.append(char(CommandStartByte));
    wire.append(char(group));
    wire.append(char(id));
    wire.append(char(LengthStartByte));
    wire.append(char(payload.size()));
    if (!payload.isEmpty()) {
        wire.append(char(PayloadStartByte));
        wire.append(payload);
    }
    wire.append(char(ChecksumStartByte));
    // Computed once all other bytes are in place, the 04 marker included. Command 03-01 without
    // payload gives 5A 41 54 01 03 01 02 00 04 4A.
    wire.append(char(checksum(wire)));
    return wire;
}

// The sizes are checked before the bytes they protect are read. A null frame only validates, and
// on failure the target stays unchanged.
bool SimFrame::decode(const QByteArray &wire, SimFrame *frame)
{
    if (wire.size() < MinFrameSize)
        return false;
    const auto at = [&wire](int i) { return quint8(wire.at(i)); };
    if (at(0) != StartByte1 || at(1) != StartByte2 || at(2) != StartByte3
        || at(3) != CommandStartByte || at(6) != LengthStartByte)
        return false;
    const int length = at(7);
    // A payload adds its own length plus one marker byte: length 3 makes 14 bytes, with the
    // payload at 9 to 11, the 04 marker at 12 and the checksum at 13.
    const int expectedSize = length == 0 ? MinFrameSize : MinFrameSize + 1 + length;
    if (wire.size() != expectedSize)
        return false;
    if (length > 0 && at(8) != PayloadStartByte)
        return false;
    if (at(expectedSize - 2) != ChecksumStartByte)
        return false;
    if (checksum(wire.left(expectedSize - 1)) != at(expectedSize - 1))
        return false;
    if (frame) {
        frame->cmd1 = at(4);
        frame->cmd2 = at(5);
        frame->payload = length == 0 ? QByteArray() : wire.mid(HeaderSize + 1, length);
    }
    return true;
}

quint8 SimFrame::checksum(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (char c : bytes)
        sum ^= quint8(c);
    return sum;
}
