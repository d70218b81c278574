#ifndef SIMFRAME_H
#define SIMFRAME_H

#include <QByteArray>
#include <QtGlobal>

// One frame of the reader protocol as the simulated reader sees it: command group, command id
// and payload. The wire form is
//   5A 41 54 01 cmd1 cmd2 02 len [03 payload] 04 checksum
// where the checksum is the XOR of every byte before it and the 03 + payload part is present
// only when len > 0. There is no escaping.
struct SimFrame
{
    enum : quint8 {
        StartByte1 = 0x5A,
        StartByte2 = 0x41,
        StartByte3 = 0x54,
        CommandStartByte = 0x01,
        LengthStartByte = 0x02,
        PayloadStartByte = 0x03,
        ChecksumStartByte = 0x04,
        InterruptGroup = 0x90
    };
    enum : int { MaxPayloadSize = 255, HeaderSize = 8, MinFrameSize = 10 };

    quint8 cmd1 = 0;
    quint8 cmd2 = 0;
    QByteArray payload;

    SimFrame() = default;
    SimFrame(quint8 group, quint8 id, const QByteArray &data = QByteArray())
        : cmd1(group)
        , cmd2(id)
        , payload(data)
    { }

    // cmd1 in the high byte, cmd2 in the low byte.
    quint16 key() const { return key(cmd1, cmd2); }
    static quint16 key(quint8 group, quint8 id) { return quint16((group << 8) | id); }

    // The complete wire bytes. Payloads longer than 255 bytes cannot be framed: the result is
    // empty then, so that no frame with a wrong length byte ever goes out.
    QByteArray encoded() const { return encode(cmd1, cmd2, payload); }
    static QByteArray encode(quint8 group, quint8 id, const QByteArray &payload);

    // Reads one complete frame (exactly its bytes, checksum included). Returns false for
    // anything else: wrong size, wrong fixed byte or wrong checksum.
    static bool decode(const QByteArray &wire, SimFrame *frame);

    // XOR of all bytes; 0 for none.
    static quint8 checksum(const QByteArray &bytes);

    bool operator==(const SimFrame &other) const
    {
        return cmd1 == other.cmd1 && cmd2 == other.cmd2 && payload == other.payload;
    }
    bool operator!=(const SimFrame &other) const { return !(*this == other); }
};

#endif // SIMFRAME_H
