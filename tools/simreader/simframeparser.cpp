/*
 * Cuts a byte stream into frames, frames with a wrong checksum, and garbage. Bytes are buffered
 * across calls, so a frame may arrive in pieces; each pass of the loop removes something from the
 * front or stops to wait for more.
 */
#include "simframeparser.h"

#include "simframe.h"

QVector<SimFrameParser::Chunk> SimFrameParser::feed(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    QVector<Chunk> out;
    while (!m_buffer.isEmpty()) {
        if (quint8(m_buffer.at(0)) != SimFrame::StartByte1) {
            const int next = m_buffer.indexOf(char(SimFrame::StartByte1));
            reject(next < 0 ? m_buffer.size() : next, &out);
            continue;
        }
        int frameSize = 0;
        const Verdict verdict = examine(&frameSize);
        if (verdict == NeedMore)
            break;
        if (verdict == Broken) {
            // The search starts at 1 because byte 0 is itself a start byte; finding it again would
            // remove nothing and loop for ever. A real frame may begin inside the broken one.
            const int next = m_buffer.indexOf(char(SimFrame::StartByte1), 1);
            reject(next < 0 ? m_buffer.size() : next, &out);
            continue;
        }
        const QByteArray wire = m_buffer.left(frameSize);
        m_buffer.remove(0, frameSize);
        if (SimFrame::decode(wire, nullptr)) {
            out.append({Chunk::Frame, wire});
        } else {
            // A frame with a wrong checksum is consumed whole; its bytes are not searched for
            // another start.
            out.append({Chunk::BadChecksum, wire});
        }
    }
    return out;
}

// Hands over the unfinished bytes and leaves the buffer empty, so the next feed starts afresh.
QByteArray SimFrameParser::takeIncomplete()
{
    QByteArray rest;
    rest.swap(m_buffer);
    return rest;
}

// Checks the fixed bytes as far as they have arrived. A frame whose structure is right but
// whose checksum is wrong counts as Complete; feed() tells the two apart.
SimFrameParser::Verdict SimFrameParser::examine(int *frameSize) const
{
    static const quint8 fixed[] = {SimFrame::StartByte1, SimFrame::StartByte2, SimFrame::StartByte3,
                                   SimFrame::CommandStartByte};
    const int size = m_buffer.size();
    const auto at = [this](int i) { return quint8(m_buffer.at(i)); };
    for (int i = 0; i < 4 && i < size; ++i) {
        if (at(i) != fixed[i])
            return Broken;
    }
    if (size > 6 && at(6) != SimFrame::LengthStartByte)
        return Broken;
    if (size < SimFrame::HeaderSize)
        return NeedMore;
    const int length = at(7);
    const int total = length == 0 ? SimFrame::MinFrameSize : SimFrame::MinFrameSize + 1 + length;
    if (length > 0 && size > 8 && at(8) != SimFrame::PayloadStartByte)
        return Broken;
    // The marker is the last byte but one, so it can be tested before the checksum arrives: with
    // length 3 the total is 14, and 13 bytes suffice.
    if (size >= total - 1 && at(total - 2) != SimFrame::ChecksumStartByte)
        return Broken;
    if (size < total)
        return NeedMore;
    *frameSize = total;
    return Complete;
}

// Merging works within one feed() call only, since each call starts a new list.
void SimFrameParser::reject(int count, QVector<Chunk> *out)
{
    const QByteArray bytes = m_buffer.left(count);
    m_buffer.remove(0, count);
    // Neighbouring garbage is reported as one chunk.
    if (!out->isEmpty() && out->last().kind == Chunk::Garbage)
        out->last().bytes.append(bytes);
    else
        out->append({Chunk::Garbage, bytes});
}
