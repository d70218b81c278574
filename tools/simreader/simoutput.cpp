/*
 * Turns one output into its wire bytes and cuts these into the separate writes.
 */
#include "simoutput.h"

#include <QtGlobal>

QByteArray SimOutput::wireBytes(const SimFrame &request) const
{
    QByteArray bytes = garbageBefore;
    switch (kind) {
    case RawBytes:
        // Returns early, so badChecksum does not touch raw bytes.
        return bytes + raw;
    case ReplyFrame:
        bytes += SimFrame::encode(request.cmd1, request.cmd2, frame.payload);
        break;
    case Frame:
        bytes += frame.encoded();
        break;
    }
    // The checksum is the last byte; the size test keeps the noise in front from being inverted
    // instead.
    if (badChecksum && bytes.size() > garbageBefore.size())
        bytes[bytes.size() - 1] = char(~quint8(bytes.at(bytes.size() - 1)));
    return bytes;
}

QList<QByteArray> SimOutput::wirePieces(const SimFrame &request) const
{
    const QByteArray bytes = wireBytes(request);
    // Never more pieces than bytes: 7 bytes in 3 pieces give 3, 2 and 2.
    const int count = qBound(1, pieces, qMax(1, bytes.size()));
    QList<QByteArray> parts;
    int start = 0;
    for (int i = 0; i < count; ++i) {
        // Spread the remainder over the first parts so that no part is empty.
        const int size = bytes.size() / count + (i < bytes.size() % count ? 1 : 0);
        parts.append(bytes.mid(start, size));
        start += size;
    }
    return parts;
}
