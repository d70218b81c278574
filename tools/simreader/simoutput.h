#ifndef SIMOUTPUT_H
#define SIMOUTPUT_H

#include "simframe.h"

#include <QByteArray>
#include <QList>

// One thing the simulated reader writes to its line: a frame or raw bytes, how late, in how
// many writes, with what noise before it.
struct SimOutput
{
    enum Kind {
        ReplyFrame, // a frame under the key of the request it answers
        Frame, // a frame under its own key (interrupts, replies to other keys)
        RawBytes // bytes written as they are
    };

    Kind kind = ReplyFrame;
    SimFrame frame; // ReplyFrame: only the payload counts; Frame: all of it
    QByteArray raw; // RawBytes
    int delayMs = 0; // from the arrival of the request (or from the call, on demand)
    int pieces = 1; // number of separate writes
    int pieceGapMs = 5; // pause between two writes of one output
    QByteArray garbageBefore; // written just before the frame, as part of the first write
    bool badChecksum = false; // the checksum byte is inverted

    // The bytes that go out; a ReplyFrame takes the group and id of request.
    QByteArray wireBytes(const SimFrame &request = SimFrame()) const;

    // wireBytes cut into `pieces` parts of nearly equal size (never an empty part).
    QList<QByteArray> wirePieces(const SimFrame &request = SimFrame()) const;
};

#endif // SIMOUTPUT_H
