/*
 * Static factories turn one intended answer into a list of outputs, and chainable modifiers then
 * change that list in place. The factories here all go through single(), so each starts with
 * exactly one output; pending() appends a second. Modifiers touch only the outputs already
 * present, so it matters whether they come before or after then() in a chain.
 */
#include "simresponse.h"

#include "siminterrupt.h"

SimResponse SimResponse::single(const SimOutput &output)
{
    SimResponse response;
    response.m_outputs.append(output);
    return response;
}

SimResponse SimResponse::reply(const QByteArray &payload)
{
    SimOutput output;
    output.kind = SimOutput::ReplyFrame;
    output.frame.payload = payload;
    return single(output);
}

SimResponse SimResponse::ok(const QByteArray &data)
{
    return reply(QByteArray(1, '\0') + data);
}

SimResponse SimResponse::failure(quint8 status, const QByteArray &data)
{
    return reply(QByteArray(1, char(status)) + data);
}

// The result is a Frame and not a ReplyFrame, because it travels under its own key instead of the
// request's.
SimResponse SimResponse::pending(quint8 pendingId, const QByteArray &result, int resultDelayMs)
{
    SimResponse response = reply(QByteArray::fromHex("01") + char(pendingId));
    SimOutput later;
    later.kind = SimOutput::Frame;
    later.frame = SimInterrupt::operationResult(pendingId, result);
    later.delayMs = resultDelayMs;
    response.m_outputs.append(later);
    return response;
}

SimResponse SimResponse::frame(const SimFrame &frame)
{
    SimOutput output;
    output.kind = SimOutput::Frame;
    output.frame = frame;
    return single(output);
}

SimResponse SimResponse::raw(const QByteArray &bytes)
{
    SimOutput output;
    output.kind = SimOutput::RawBytes;
    output.raw = bytes;
    return single(output);
}

SimResponse &SimResponse::then(const SimResponse &other)
{
    m_outputs += other.m_outputs;
    return *this;
}

// Adds instead of assigning, so outputs due at 0 and 200 ms move to 100 and 300 after
// delayed(100).
SimResponse &SimResponse::delayed(int ms)
{
    for (SimOutput &output : m_outputs)
        output.delayMs += ms;
    return *this;
}

// Assigns, so a second call replaces the first.
SimResponse &SimResponse::split(int pieces, int gapMs)
{
    for (SimOutput &output : m_outputs) {
        output.pieces = pieces;
        output.pieceGapMs = gapMs;
    }
    return *this;
}

SimResponse &SimResponse::withGarbageBefore(const QByteArray &garbage)
{
    for (SimOutput &output : m_outputs)
        output.garbageBefore = garbage;
    return *this;
}

SimResponse &SimResponse::withBadChecksum()
{
    for (SimOutput &output : m_outputs)
        output.badChecksum = true;
    return *this;
}
