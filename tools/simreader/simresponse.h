#ifndef SIMRESPONSE_H
#define SIMRESPONSE_H

#include "simoutput.h"

#include <QByteArray>
#include <QVector>

// What the simulated reader does about one request: an ordered list of outputs, possibly
// empty (silence). Built with the factories and adjusted with the modifiers, which apply to
// every output of the response:
//
//   SimResponse::ok(QByteArray::fromHex("0102"))          // reply 00 01 02
//   SimResponse::failure(0x05)                            // reply 05
//   SimResponse::silence()                                // nothing at all
//   SimResponse::ok().split(3, 10)                        // one frame in 3 writes, 10 ms apart
//   SimResponse::ok().withGarbageBefore("\x11\x22")       // noise, then the frame
//   SimResponse::ok().withBadChecksum()                   // frame with a wrong checksum
//   SimResponse::ok().delayed(1500)                       // late reply
//   SimResponse::pending(7, QByteArray::fromHex("00aa"), 200)
//       // reply 01 07 now, operation result 90-08 "07 00 aa" 200 ms later
class SimResponse
{
public:
    SimResponse() = default;

    static SimResponse silence() { return SimResponse(); }
    // A reply under the request's key with this exact payload.
    static SimResponse reply(const QByteArray &payload);
    // Status 0x00 followed by data.
    static SimResponse ok(const QByteArray &data = QByteArray());
    // A failure status byte followed by data.
    static SimResponse failure(quint8 status, const QByteArray &data = QByteArray());
    // Reply 01 + pendingId, then after resultDelayMs the operation-result interrupt 90-08 with
    // the payload pendingId + result (result starts with its own status byte, 00 = success).
    static SimResponse pending(quint8 pendingId, const QByteArray &result, int resultDelayMs);
    // A frame under its own key, e.g. an interrupt or a reply to another command.
    static SimResponse frame(const SimFrame &frame);
    // Bytes written as they are.
    static SimResponse raw(const QByteArray &bytes);

    // Appends the outputs of other; their delays stay counted from the request.
    SimResponse &then(const SimResponse &other);

    SimResponse &delayed(int ms); // adds ms to every output's delay
    SimResponse &split(int pieces, int gapMs = 5);
    SimResponse &withGarbageBefore(const QByteArray &garbage);
    SimResponse &withBadChecksum();

    bool isSilent() const { return m_outputs.isEmpty(); }
    const QVector<SimOutput> &outputs() const { return m_outputs; }
    QVector<SimOutput> &outputs() { return m_outputs; }

private:
    static SimResponse single(const SimOutput &output);

    QVector<SimOutput> m_outputs;
};

#endif // SIMRESPONSE_H
