/*
 * Turns configuration commands into changes of the shared reader state. Registration fills the
 * registry with small handlers that check the payload's size first, then its values where limits
 * apply, and then write the state and choose the answer. Heartbeat and restart are methods because
 * they share the id of the running periodic timer, which must be stopped before another is started
 * or the reader goes idle. The handlers calling them capture this object, so it has to live as
 * long as they stay registered.
 */
#include "simconfigurationfamily.h"

#include "simcommandregistry.h"
#include "siminterrupt.h"
#include "simreadercontext.h"
#include "simreaderstate.h"

#include <QString>

#include <functional>

namespace {

const quint8 SystemGroup = 0x03;
const quint8 RfGroupOld = 0x02;
const quint8 GpioGroup = 0x05;
const quint8 AntennaGroup = 0x06;

// Shifts bytes in with the most significant first: 01 C2 00 gives 115200. The caller must have
// checked that offset + size lies within the array, and size may be at most 4 for the result to
// fit.
quint32 readBigEndian(const QByteArray &bytes, int offset, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

quint16 readUInt16(const QByteArray &bytes, int offset)
{
    return quint16(readBigEndian(bytes, offset, 2));
}

// Reinterprets the 16 bits as two's complement, so FF 38 reads as -200.
qint16 readInt16(const QByteArray &bytes, int offset)
{
    return qint16(readUInt16(bytes, offset));
}

// The inverse of readInt16: -200 becomes FF 38, high byte first.
QByteArray int16Bytes(qint16 value)
{
    QByteArray bytes;
    bytes.append(char(quint16(value) >> 8));
    bytes.append(char(value));
    return bytes;
}

SimResponse malformed()
{
    return SimResponse::failure(SimConfigurationFamily::StatusMalformed);
}

SimResponse refused()
{
    return SimResponse::failure(SimConfigurationFamily::StatusRefused);
}

// Antennas are numbered from 1, so with a count of 4 the numbers 1 to 4 pass, while 0 and 5 do
// not.
bool hasAntenna(const SimReaderState &state, quint8 antenna)
{
    return antenna >= 1 && antenna <= state.antennaCount;
}

// The handler of a command whose request must be exactly size bytes.
using Apply = std::function<SimResponse(const QByteArray &payload, SimReaderState &state)>;
// Wraps apply in a size check, which lets the wrapped function index its payload without checks of
// its own. The state is fetched from the context at each call, not when the handler is registered.
SimCommandHandler exactly(int size, const Apply &apply)
{
    return [size, apply](const SimFrame &request, SimReaderContext &context) {
        if (request.payload.size() != size)
            return malformed();
        return apply(request.payload, context.state());
    };
}

// One handler under both codes of an RF set command.
void setRfHandler(SimCommandRegistry &registry, quint8 newId, quint8 oldId,
                  const SimCommandHandler &handler)
{
    registry.setHandler(SystemGroup, newId, handler);
    registry.setHandler(RfGroupOld, oldId, handler);
}

} // namespace

void SimConfigurationFamily::registerHandlers(SimCommandRegistry &registry)
{
    // The payload of a reboot or system switch is ignored, so neither can be answered as
    // malformed.
    registry.setHandler(SystemGroup, 0x01, [this](const SimFrame &, SimReaderContext &context) {
        return restart(context, false);
    });
    registry.setHandler(SystemGroup, 0xFE, [this](const SimFrame &, SimReaderContext &context) {
        return restart(context, true);
    });
    registry.setHandler(SystemGroup, 0x02,
                        [this](const SimFrame &request, SimReaderContext &context) {
                            return setHeartBeat(request, context);
                        });

    // Only 0 and 1 are accepted; a larger byte counts as a malformed request, not as a refused
    // value.
    registry.setHandler(SystemGroup, 0x03, exactly(1, [](const QByteArray &p, SimReaderState &s) {
                            if (quint8(p.at(0)) > 1)
                                return malformed();
                            s.antennaPower = p.at(0) == 1;
                            return SimResponse::ok();
                        }));

    // The maximum itself is still accepted. A refused value leaves the previous attenuation in
    // place.
    setRfHandler(registry, 0x04, 0x81, exactly(2, [](const QByteArray &p, SimReaderState &s) {
                     const quint16 value = readUInt16(p, 0);
                     if (value > s.maxAttenuation)
                         return refused();
                     s.attenuation = value;
                     return SimResponse::ok();
                 }));

    // The second byte counts the three-byte frequencies that follow, so two of them need a payload
    // of 8 bytes. The size is checked before the old list is cleared, so a malformed request keeps
    // it; a count of 0 leaves the list empty.
    setRfHandler(registry, 0x05, 0x82, [](const SimFrame &request, SimReaderContext &context) {
        const QByteArray &p = request.payload;
        if (p.size() < 2 || p.size() != 2 + 3 * quint8(p.at(1)))
            return malformed();
        SimReaderState &s = context.state();
        s.frequencyMode = quint8(p.at(0));
        s.frequenciesKHz.clear();
        // Each entry is one big-endian number: 0D 35 A4 is 865700 kHz.
        for (int offset = 2; offset < p.size(); offset += 3)
            s.frequenciesKHz.append(readBigEndian(p, offset, 3));
        return SimResponse::ok();
    });

    // An out-of-range sensitivity is clamped to the nearest limit instead of refused. The answer
    // carries the value really set, so the sender can see that it differs from the request.
    setRfHandler(registry, 0x06, 0x83, exactly(2, [](const QByteArray &p, SimReaderState &s) {
                     s.sensitivity = qBound(s.minSensitivity, readInt16(p, 0), s.maxSensitivity);
                     return SimResponse::ok(int16Bytes(s.sensitivity));
                 }));

    // Three unsigned 16-bit fields come first, then the threshold, which is read as signed because
    // it can be negative.
    setRfHandler(registry, 0x07, 0x84, exactly(8, [](const QByteArray &p, SimReaderState &s) {
                     s.lbtListenTime = readUInt16(p, 0);
                     s.lbtIdleTime = readUInt16(p, 2);
                     s.lbtMaxAllocationTime = readUInt16(p, 4);
                     s.lbtRssiThreshold = readInt16(p, 6);
                     return SimResponse::ok();
                 }));

    // Restoring and saving only count the requests; no setting changes its value here.
    registry.setHandler(SystemGroup, 0x20, exactly(0, [](const QByteArray &, SimReaderState &s) {
                            ++s.settingsRestored;
                            return SimResponse::ok();
                        }));
    registry.setHandler(SystemGroup, 0x21, exactly(0, [](const QByteArray &, SimReaderState &s) {
                            ++s.settingsSaved;
                            return SimResponse::ok();
                        }));

    // The payload is a two-byte parameter number, a length byte and that many value bytes: 00 0A
    // 02 11 22 stores 11 22 under 10. The value is kept as raw bytes, and a length of 0 stores an
    // empty one.
    registry.setHandler(SystemGroup, 0x30, [](const SimFrame &request, SimReaderContext &context) {
        const QByteArray &p = request.payload;
        if (p.size() < 3 || p.size() != 3 + quint8(p.at(2)))
            return malformed();
        context.state().params.insert(readUInt16(p, 0), p.mid(3));
        return SimResponse::ok();
    });

    // The whole payload is the text, one character per byte, with no length field; an empty
    // payload empties the name.
    registry.setHandler(SystemGroup, 0x32, [](const SimFrame &request, SimReaderContext &context) {
        context.state().name = QString::fromLatin1(request.payload);
        return SimResponse::ok();
    });
    registry.setHandler(SystemGroup, 0x34, [](const SimFrame &request, SimReaderContext &context) {
        context.state().location = QString::fromLatin1(request.payload);
        return SimResponse::ok();
    });

    // The baud rate takes three bytes and is only recorded in the state, as is the interface
    // below.
    registry.setHandler(SystemGroup, 0xFC, exactly(3, [](const QByteArray &p, SimReaderState &s) {
                            s.commBaudrate = readBigEndian(p, 0, 3);
                            return SimResponse::ok();
                        }));
    registry.setHandler(SystemGroup, 0xFD, exactly(1, [](const QByteArray &p, SimReaderState &s) {
                            s.commInterface = quint8(p.at(0));
                            return SimResponse::ok();
                        }));

    // The payload is appended unchecked, so the state keeps every message in order of arrival.
    registry.setHandler(SystemGroup, 0xFF, [](const SimFrame &request, SimReaderContext &context) {
        SimReaderState &s = context.state();
        s.bootloaderMessages.append(request.payload);
        return SimResponse::reply(s.bootloaderReply);
    });

    // The direction mask replaces the old one as a whole, unlike the two commands after it.
    registry.setHandler(GpioGroup, 0x03, exactly(4, [](const QByteArray &p, SimReaderState &s) {
                            s.gpioDirection = readBigEndian(p, 0, 4);
                            return SimResponse::ok();
                        }));
    // Only the bits set in the mask change: values 05 with mask 06 become 07, and clearing with
    // the same mask then leaves 01.
    registry.setHandler(GpioGroup, 0x05, exactly(4, [](const QByteArray &p, SimReaderState &s) {
                            s.gpioValues |= readBigEndian(p, 0, 4);
                            return SimResponse::ok();
                        }));
    registry.setHandler(GpioGroup, 0x06, exactly(4, [](const QByteArray &p, SimReaderState &s) {
                            s.gpioValues &= ~readBigEndian(p, 0, 4);
                            return SimResponse::ok();
                        }));

    // The first byte counts entries of five bytes, an antenna number and a 32-bit value, so two
    // entries need 11 bytes. A count of 0 empties the sequence.
    registry.setHandler(AntennaGroup, 0x01, [](const SimFrame &request, SimReaderContext &context) {
        const QByteArray &p = request.payload;
        if (p.isEmpty() || p.size() != 1 + 5 * quint8(p.at(0)))
            return malformed();
        SimReaderState &s = context.state();
        // Entries are gathered in a local list first, so an unknown antenna late in the request
        // leaves the stored sequence untouched.
        QList<QPair<quint8, quint32>> sequence;
        for (int offset = 1; offset < p.size(); offset += 5) {
            const quint8 antenna = quint8(p.at(offset));
            if (!hasAntenna(s, antenna))
                return refused();
            sequence.append({antenna, readBigEndian(p, offset + 1, 4)});
        }
        s.antennaSequence = sequence;
        return SimResponse::ok();
    });
    registry.setHandler(AntennaGroup, 0x03, exactly(1, [](const QByteArray &p, SimReaderState &s) {
                            if (!hasAntenna(s, quint8(p.at(0))))
                                return refused();
                            s.workingAntenna = quint8(p.at(0));
                            return SimResponse::ok();
                        }));

    // The program's answer to a heartbeat: counted, never answered.
    registry.setHandler(SimFrame::InterruptGroup, SimInterrupt::HeartBeat,
                        [](const SimFrame &, SimReaderContext &context) {
                            ++context.state().heartBeatsReceived;
                            return SimResponse::silence();
                        });
}

// One byte is the type alone and means an interval of 0, which switches the heartbeat off; three
// bytes add the interval, so 01 27 10 asks for one every 10000 ms. A malformed request leaves a
// running heartbeat as it was.
SimResponse SimConfigurationFamily::setHeartBeat(const SimFrame &request, SimReaderContext &context)
{
    const QByteArray &p = request.payload;
    if (p.size() != 1 && p.size() != 3)
        return malformed();
    SimReaderState &s = context.state();
    s.heartbeatType = quint8(p.at(0));
    s.heartbeatIntervalMs = p.size() == 3 ? readUInt16(p, 1) : 0;
    // The old timer goes first because only one id is kept; overwriting it would leave a heartbeat
    // that nothing could stop.
    stopHeartBeats(context);
    if (s.heartbeatType != 0 && s.heartbeatIntervalMs != 0)
        m_heartBeatTimer = context.startPeriodic(SimInterrupt::heartBeat(), s.heartbeatIntervalMs);
    return SimResponse::ok();
}

// Clears what does not survive a restart: heartbeat, antenna power and current activity. Other
// settings, such as attenuation and the antenna sequence, keep their values.
SimResponse SimConfigurationFamily::restart(SimReaderContext &context, bool switchSystem)
{
    SimReaderState &s = context.state();
    stopHeartBeats(context);
    s.heartbeatType = 0;
    s.heartbeatIntervalMs = 0;
    s.antennaPower = false;
    s.activity = SimReaderState::Idle;
    // The switch toggles: firmware goes to the boot loader, anything else back to firmware.
    if (switchSystem)
        s.system = s.system == SimReaderState::Firmware ? SimReaderState::Bootloader
                                                        : SimReaderState::Firmware;
    ++s.restarts;
    return SimResponse::silence();
}

// An id of 0 stands for no timer, so calling this twice, or before any heartbeat was started, does
// nothing.
void SimConfigurationFamily::stopHeartBeats(SimReaderContext &context)
{
    if (m_heartBeatTimer != 0)
        context.stopPeriodic(m_heartBeatTimer);
    m_heartBeatTimer = 0;
}
