/*
 * Picks ZAT frames out of incoming bytes with a state machine whose state survives between calls
 * to parse, so a frame cut off at the end of one chunk is continued by the next. Bytes accepted
 * into a frame join both the buffer and a running XOR, and the closing checksum byte is compared
 * with that XOR. A match hands the buffer to the frame handler, a mismatch or a wrong fixed byte
 * goes to the error handler, and either way the search for the first start byte begins again.
 */
#include "qzatzatframeparser.h"

namespace {
const uchar startByte1 = 0x5A;
const uchar startByte2 = 0x41;
const uchar startByte3 = 0x54;
const uchar commandStartByte = 0x01;
const uchar lengthStartByte = 0x02;
const uchar payloadStartByte = 0x03;
const uchar checksumStartByte = 0x04;
} // namespace

QString QzatZatFrameParser::stateName(quint32 state)
{
    // Indexed by the state's value, so the order must follow the State enum.
    static const char *const names[]
            = {"START_BYTE_1",       "START_BYTE_2", "START_BYTE_3",        "COMMAND_START_BYTE",
               "COMMAND_1",          "COMMAND_2",    "LENGTH_START_BYTE",   "LENGTH",
               "PAYLOAD_START_BYTE", "PAYLOAD",      "CHECKSUM_START_BYTE", "CHECKSUM"};
    if (state > CHECKSUM)
        return QStringLiteral("UNKNOWN");
    return QString::fromLatin1(names[state]);
}

void QzatZatFrameParser::fail()
{
    // The offending byte is dropped: even a 0x5A here does not begin a new frame.
    const quint32 failedState = parserState;
    // Reset before the handler runs, so a handler that asks for state() already sees START_BYTE_1;
    // the failed state is passed to it instead.
    parserState = START_BYTE_1;
    if (m_errorHandler)
        m_errorHandler(failedState, QByteArray(parseBuffer), cmd1, cmd2);
}

void QzatZatFrameParser::parse(const QByteArray &data)
{
    const char *bytes = data.constData();
    const int size = data.size();

    for (int i = 0; i < size; ++i) {
        const uchar byte = static_cast<uchar>(bytes[i]);
        switch (parserState) {
        case START_BYTE_1:
            if (byte == startByte1) {
                parseBuffer.clear();
                parseBuffer.append(char(byte));
                runningChecksum = byte;
                payloadCount = 0;
                payloadLength = 0;
                parserState = START_BYTE_2;
            }
            // Skips the append below the switch: the start byte is already stored, and noise
            // between frames is dropped.
            continue;
        case START_BYTE_2:
        case START_BYTE_3:
        case COMMAND_START_BYTE:
        case LENGTH_START_BYTE:
        case PAYLOAD_START_BYTE:
        case CHECKSUM_START_BYTE: {
            // Indexed by state; the zeros fill the places of states that have their own case.
            static const uchar expected[]
                    = {0, startByte2,       startByte3, commandStartByte, 0, 0, lengthStartByte,
                       0, payloadStartByte, 0,          checksumStartByte};
            if (byte != expected[parserState]) {
                fail();
                continue;
            }
            if (parserState == PAYLOAD_START_BYTE)
                parserState = PAYLOAD;
            else
                ++parserState;
            break;
        }
        case COMMAND_1:
            cmd1 = byte;
            parserState = COMMAND_2;
            break;
        case COMMAND_2:
            cmd2 = byte;
            parserState = LENGTH_START_BYTE;
            break;
        case LENGTH:
            payloadLength = byte;
            payloadCount = 0;
            if (payloadLength == 0) {
                parserState = CHECKSUM_START_BYTE;
                // Without a payload the 0x03 marker is absent too: nine bytes up to 0x04, plus the
                // checksum.
                parseBuffer.reserve(10);
            } else {
                parserState = PAYLOAD_START_BYTE;
                parseBuffer.reserve(11 + payloadLength);
            }
            break;
        case PAYLOAD: {
            // Payload bytes may take any value, so the rest of the payload that this chunk
            // holds is taken in one go; the result is the same as byte by byte.
            const int wanted = payloadLength - payloadCount;
            // With 200 bytes announced, 150 read and 20 left in the chunk, 20 are taken and the
            // state stays PAYLOAD for the next call.
            const int take = qMin(wanted, size - i);
            parseBuffer.append(bytes + i, take);
            for (int k = 0; k < take; ++k)
                runningChecksum ^= static_cast<uchar>(bytes[i + k]);
            payloadCount = uchar(payloadCount + take);
            if (payloadCount == payloadLength)
                parserState = CHECKSUM_START_BYTE;
            // Leaves i on the last payload byte, as the loop's own ++i steps past it. At least one
            // byte is taken here, since a zero length does not reach this state.
            i += take - 1;
            continue;
        }
        case CHECKSUM:
            parserState = START_BYTE_1;
            // For command 10 20 without payload, the bytes 5A 41 54 01 10 20 02 00 04 XOR to 78,
            // so 78 must follow.
            if (byte == runningChecksum) {
                if (m_frameHandler)
                    m_frameHandler(parseBuffer);
            } else if (m_errorHandler) {
                m_errorHandler(CHECKSUM, QByteArray(parseBuffer), cmd1, cmd2);
            }
            continue;
        default:
            parserState = START_BYTE_1;
            continue;
        }
        // Every byte taken into a frame is kept, so the buffer always holds the frame so far.
        parseBuffer.append(char(byte));
        runningChecksum ^= byte;
    }
}
