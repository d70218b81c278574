/*
 * Answers the reader's queries by laying out fields of SimReaderState as big-endian payloads.
 * registerHandlers binds each command key to a small builder, for the most part through answer,
 * which drops the request and passes on the state alone. The handlers that need the request are
 * registered directly and check its length before they read a byte of it. Nothing is cached, so a
 * reply shows the state at the moment its handler runs. Acknowledging a status bit is the one
 * command here that changes that state.
 */
#include "simidentityfamily.h"

#include "simcommandregistry.h"

namespace {

// A reply frame holds at most 255 payload bytes; lists are cut to what fits.
const int MaxFrequencies = (SimFrame::MaxPayloadSize - 4) / 3;
// Status and count take two bytes, each entry five: one byte and a four-byte value. That gives
// (255 - 2) / 5 = 50 entries.
const int MaxSequenceEntries = (SimFrame::MaxPayloadSize - 2) / 5;
const int MaxTextBytes = SimFrame::MaxPayloadSize - 1;

// The high byte goes first, so 0x0102 becomes 01 02. A negative value that the caller casts to
// quint16 keeps its two's complement bits: -70 goes out as FF BA.
QByteArray be16(quint16 value)
{
    QByteArray bytes;
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
    return bytes;
}

// Bits 24 to 31 are dropped, so the value has to fit in three bytes: 865700 kHz is 0x0D35A4 and
// goes out as 0D 35 A4.
QByteArray be24(quint32 value)
{
    QByteArray bytes;
    bytes.append(char((value >> 16) & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
    bytes.append(char(value & 0xFF));
    return bytes;
}

// be24 leaves out the top byte, so it is put in front here.
QByteArray be32(quint32 value)
{
    return QByteArray(1, char(value >> 24)) + be24(value);
}

// The high half goes first; the second cast keeps just the low 32 bits.
QByteArray be64(quint64 value)
{
    return be32(quint32(value >> 32)) + be32(quint32(value));
}

// Registers a query that needs nothing of the request but its key.
void answer(SimCommandRegistry &registry, quint8 cmd1, quint8 cmd2,
            SimResponse (*build)(const SimReaderState &))
{
    // The lambda copies the function pointer, so it stays usable after this call returns. Because
    // build is a plain pointer, the lambdas passed in below may not capture anything.
    registry.setHandler(cmd1, cmd2, [build](const SimFrame &, SimReaderContext &context) {
        return build(context.state());
    });
}

// The count byte is taken from the list after the cut, so it always matches the entries that
// follow: of 100 frequencies (255 - 4) / 3 = 83 go out, and the count says 83.
SimResponse frequencies(const SimReaderState &s)
{
    const QList<quint32> list = s.frequenciesKHz.mid(0, MaxFrequencies);
    QByteArray data;
    data.append(char(s.frequencyMode));
    data.append(char(s.frequencyExtra));
    data.append(char(list.size()));
    for (const quint32 kHz : list)
        data.append(be24(kHz));
    return SimResponse::ok(data);
}

SimResponse antennaSequence(const SimReaderState &s)
{
    // A shorter list passes unchanged. The count below is that of the cut list, so it fits its
    // byte.
    const auto list = s.antennaSequence.mid(0, MaxSequenceEntries);
    QByteArray data(1, char(list.size()));
    for (const auto &entry : list) {
        data.append(char(entry.first));
        data.append(be32(entry.second));
    }
    return SimResponse::ok(data);
}

SimResponse text(const QString &value)
{
    // The cut comes after the conversion, so the limit counts wire bytes. No length byte is sent;
    // an empty text leaves the status byte alone.
    return SimResponse::ok(value.toLatin1().left(MaxTextBytes));
}

} // namespace

void SimIdentityFamily::registerHandlers(SimCommandRegistry &registry)
{
    // Group 0x01: the identity words, system, state and status register go out bare.
    answer(registry, 0x01, 0x01,
           [](const SimReaderState &s) { return SimResponse::reply(be32(s.readerId)); });
    answer(registry, 0x01, 0x02,
           [](const SimReaderState &s) { return SimResponse::reply(be32(s.readerType)); });
    answer(registry, 0x01, 0x03,
           [](const SimReaderState &s) { return SimResponse::reply(be32(s.hardwareRevision)); });
    answer(registry, 0x01, 0x04,
           [](const SimReaderState &s) { return SimResponse::reply(be32(s.softwareRevision)); });
    answer(registry, 0x01, 0x05,
           [](const SimReaderState &s) { return SimResponse::reply(be32(s.bootloaderRevision)); });
    answer(registry, 0x01, 0x06, [](const SimReaderState &s) {
        return SimResponse::reply(QByteArray(1, char(s.system)));
    });
    answer(registry, 0x01, 0x07, [](const SimReaderState &s) {
        return SimResponse::reply(QByteArray(1, char(s.activity)));
    });
    // Bit 63 goes out first. F0-01 below clears single bits of this same value.
    answer(registry, 0x01, 0x08,
           [](const SimReaderState &s) { return SimResponse::reply(be64(s.statusRegister)); });
    answer(registry, 0x01, 0x10, [](const SimReaderState &s) {
        return SimResponse::ok(QByteArray(1, char(s.antennaCount)));
    });

    // Group 0x02: RF settings.
    answer(registry, 0x02, 0x01, [](const SimReaderState &s) {
        return SimResponse::ok(be16(s.maxAttenuation) + be16(s.attenuation));
    });
    answer(registry, 0x02, 0x02, frequencies);
    answer(registry, 0x02, 0x03, [](const SimReaderState &s) {
        return SimResponse::ok(be16(quint16(s.maxSensitivity)) + be16(quint16(s.minSensitivity))
                               + be16(quint16(s.sensitivity)));
    });
    answer(registry, 0x02, 0x04, [](const SimReaderState &s) {
        return SimResponse::ok(be16(s.lbtListenTime) + be16(s.lbtIdleTime)
                               + be16(s.lbtMaxAllocationTime) + be16(quint16(s.lbtRssiThreshold)));
    });

    // Group 0x03: a parameter comes back after a length byte, like Set Param sends it.
    registry.setHandler(0x03, 0x31, [](const SimFrame &request, SimReaderContext &context) {
        if (request.payload.size() != 2)
            return SimResponse::failure(RefusedStatus);
        // The bytes pass through quint8 because char may be signed: 0x80 would widen to a negative
        // int and spoil the upper bits. 01 80 gives 0x0180.
        const quint16 address
                = quint16((quint8(request.payload.at(0)) << 8) | quint8(request.payload.at(1)));
        // constFind inserts nothing, so asking for an unknown address leaves the parameters as
        // they are. A stored but empty value is still found and answers with length 0.
        const auto it = context.state().params.constFind(address);
        if (it == context.state().params.constEnd())
            return SimResponse::failure(RefusedStatus);
        // Two bytes are kept back for the status and the length, so at most 253 value bytes go
        // out.
        const QByteArray value = it.value().left(SimFrame::MaxPayloadSize - 2);
        return SimResponse::ok(QByteArray(1, char(value.size())) + value);
    });
    answer(registry, 0x03, 0x33, [](const SimReaderState &s) { return text(s.name); });
    answer(registry, 0x03, 0x35, [](const SimReaderState &s) { return text(s.location); });

    // Group 0x05: GPIO words go out bare.
    answer(registry, 0x05, 0x01, [](const SimReaderState &s) {
        return SimResponse::reply(be32(s.gpioMask) + be32(s.gpioOutputs) + be32(s.gpioInputs));
    });
    answer(registry, 0x05, 0x02,
           [](const SimReaderState &s) { return SimResponse::reply(be32(s.gpioDirection)); });
    answer(registry, 0x05, 0x04,
           [](const SimReaderState &s) { return SimResponse::reply(be32(s.gpioValues)); });

    // Group 0x06: antennas.
    answer(registry, 0x06, 0x02, antennaSequence);
    answer(registry, 0x06, 0x04, [](const SimReaderState &s) {
        return SimResponse::ok(QByteArray(1, char(s.workingAntenna)));
    });

    // Group 0xF0: acknowledging a bit clears it in the status register.
    registry.setHandler(0xF0, 0x01, [](const SimFrame &request, SimReaderContext &context) {
        // The payload is a bit number from 0 to 63; shifting a 64-bit value by 64 or more would be
        // undefined.
        if (request.payload.size() != 1 || quint8(request.payload.at(0)) >= 64)
            return SimResponse::failure(RefusedStatus);
        // The 1 is widened before the shift, or the upper bits could not be reached. Bit 3 gives
        // the mask 0x08, and its complement keeps the other 63 bits. Clearing a bit that is
        // already clear succeeds too.
        context.state().statusRegister &= ~(quint64(1) << quint8(request.payload.at(0)));
        return SimResponse::ok();
    });
    // The request is id, length, data; the result comes back after a length byte likewise.
    registry.setHandler(0xF0, 0x02, [](const SimFrame &request, SimReaderContext &context) {
        const QByteArray &p = request.payload;
        // The length byte must count exactly the bytes after it: 01 02 AA BB passes, as 4 - 2 = 2.
        // The size test comes first because at(1) needs two bytes.
        if (p.size() < 2 || quint8(p.at(1)) != p.size() - 2)
            return SimResponse::failure(RefusedStatus);
        // Only the id picks the result; the request's data has no influence on it.
        const auto it = context.state().analysisResults.constFind(quint8(p.at(0)));
        if (it == context.state().analysisResults.constEnd())
            return SimResponse::failure(RefusedStatus);
        const QByteArray data = it.value().left(SimFrame::MaxPayloadSize - 2);
        return SimResponse::ok(QByteArray(1, char(data.size())) + data);
    });
}
