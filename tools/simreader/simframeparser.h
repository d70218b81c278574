#ifndef SIMFRAMEPARSER_H
#define SIMFRAMEPARSER_H

#include <QByteArray>
#include <QVector>

// Cuts frames out of the byte stream a client sends. Unlike a strict state machine it
// re-synchronises on the next 0x5A after a broken start, so noise never costs the simulator
// the frame that follows it; everything that is not a valid frame comes out as rejected bytes.
// Holds at most one frame's worth of bytes (266) between two calls.
class SimFrameParser
{
public:
    struct Chunk
    {
        enum Kind { Frame, Garbage, BadChecksum };
        Kind kind;
        QByteArray bytes; // Frame: the complete wire bytes; otherwise the rejected bytes
    };

    // Parses bytes after those fed before; returns what they completed, in stream order.
    QVector<Chunk> feed(const QByteArray &bytes);
    // Bytes of a frame begun but not finished; they are dropped from the parser.
    QByteArray takeIncomplete();

private:
    enum Verdict { NeedMore, Broken, Complete };
    Verdict examine(int *frameSize) const;
    void reject(int count, QVector<Chunk> *out);

    QByteArray m_buffer;
};

#endif // SIMFRAMEPARSER_H
