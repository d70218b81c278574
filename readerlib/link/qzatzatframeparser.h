#ifndef QZATZATFRAMEPARSER_H
#define QZATZATFRAMEPARSER_H

#include <QByteArray>
#include <QString>

#include <functional>

// Cuts ZAT frames out of a byte stream. Bytes are taken one at a time by a state machine;
// a frame may span any number of chunks and a chunk may hold several frames. Complete frames
// (without their checksum byte) and parse failures are reported through callbacks, which run
// synchronously before the next byte is taken.
class QzatZatFrameParser
{
public:
    // The values are those printed in parser-error reports; keep them.
    enum State : quint32 {
        START_BYTE_1 = 0,
        START_BYTE_2 = 1,
        START_BYTE_3 = 2,
        COMMAND_START_BYTE = 3,
        COMMAND_1 = 4,
        COMMAND_2 = 5,
        LENGTH_START_BYTE = 6,
        LENGTH = 7,
        PAYLOAD_START_BYTE = 8,
        PAYLOAD = 9,
        CHECKSUM_START_BYTE = 10,
        CHECKSUM = 11
    };

    // A frame whose checksum matched: every byte from the first start byte through 0x04.
    using FrameHandler = std::function<void(const QByteArray &frame)>;
    // A wrong fixed byte or a checksum mismatch: the state it happened in, the frame's bytes
    // before the offending one, and the command of the frame as far as it was read.
    using ErrorHandler
            = std::function<void(quint32 state, const QByteArray &buffer, uchar cmd1, uchar cmd2)>;

    QzatZatFrameParser() = default;

    void setFrameHandler(FrameHandler handler) { m_frameHandler = std::move(handler); }
    void setErrorHandler(ErrorHandler handler) { m_errorHandler = std::move(handler); }

    void parse(const QByteArray &data);

    quint32 state() const { return parserState; }
    static QString stateName(quint32 state);

private:
    void fail();

    QByteArray parseBuffer;
    quint32 parserState = START_BYTE_1;
    uchar cmd1 = 0;
    uchar cmd2 = 0;
    uchar payloadCount = 0;
    uchar payloadLength = 0;
    // XOR of parseBuffer, kept as bytes are appended.
    uchar runningChecksum = 0;

    FrameHandler m_frameHandler;
    ErrorHandler m_errorHandler;
};

#endif // QZATZATFRAMEPARSER_H
