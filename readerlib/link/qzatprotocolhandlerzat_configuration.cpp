/*
 * Turns setter and control calls into command frames for the reader: a command method traces its
 * attempt, packs its arguments into a payload and sends it under a group byte and a command byte.
 * Where only the status matters, the work goes to statusCommand together with the reply rule and
 * the OK line; setSensitivity and bootloaderCommand need data out of the reply and call
 * exchangeCommand themselves. Commands that wait for no answer share
 * sendConfigCommandWithoutReply. The RF setters also depend on useNewRfCommands, so
 * setUseNewRfCommands has to run before them. Arguments of variable length are checked before a
 * payload is built, because their size has to fit into a single byte.
 */
#include "qzatprotocolhandlerzat.h"

#include "qzatbytefield.h"
#include "qzatsleeper.h"

namespace {

// The groups are the first command byte. The query methods write the same values as plain numbers
// (getParam sends 0x03, getGPIOCaps 0x05), so a group changed here has to be changed there too.
const uchar SystemGroup = 0x03;
// Used by the RF setters while useNewRfCommands is off. The second byte changes along with the
// group: attenuation, frequency, sensitivity and LBT are 0x04 to 0x07 in SystemGroup and 0x81 to
// 0x84 here.
const uchar RfGroupOld = 0x02;
const uchar GpioGroup = 0x05;
const uchar AntennaGroup = 0x06;

// Lets the reader take the frame before the caller goes on (it restarts, or its boot loader
// takes over).
const unsigned int SettleAfterSendMs = 50;

} // namespace

// Chooses the command pair that setAttenuation, setFrequency, setSensitivity and setLBTParams use
// from their next call on. Nothing is sent to the reader, and the RF queries do not consult the
// flag: they stay with group 0x02.
void QzatProtocolHandlerZAT::setUseNewRfCommands(bool on)
{
    trace(1, QStringLiteral("Using deprecated RF functions"));
    useNewRfCommands = on;
}

// Common path of the commands that wait for no answer. RESULT_OK therefore means that the frame
// was sent, not that the reader carried the command out.
int QzatProtocolHandlerZAT::sendConfigCommandWithoutReply(uchar cmd1, uchar cmd2,
                                                          const QByteArray &payload,
                                                          const QString &exchangeName,
                                                          const QString &ownSendError, bool settle)
{
    const int result = sendCommandWithoutResponse(cmd1, cmd2, payload, exchangeName);
    if (result != RESULT_OK) {
        // An empty text means the caller adds no error line of its own, as the heartbeat and the
        // boot loader messages do.
        if (!ownSendError.isEmpty())
            error(ownSendError);
        return result;
    }
    // Reached only after a successful send, so a failure returns without the delay. The heartbeat
    // passes false because the reader neither restarts nor changes system after it.
    if (settle)
        QzatSleeper::sleepProcessingEvents(SettleAfterSendMs);
    return RESULT_OK;
}

// Ends a call whose list or value is too long before any frame is built, so the reader sees
// nothing of it. The caller returns this RESULT_NOK directly.
int QzatProtocolHandlerZAT::refuseArguments(const QString &displayName)
{
    error(displayName + QStringLiteral(" - NOK - Data"));
    return RESULT_NOK;
}

// The result covers the send alone, since no answer to this command is awaited. The pause
// afterwards keeps a caller that closes or reuses the connection at once from cutting into the
// frame.
int QzatProtocolHandlerZAT::reboot()
{
    trace(1, QStringLiteral("Reboot - Trying to reboot"));
    return sendConfigCommandWithoutReply(SystemGroup, 0x01, QByteArray(), QStringLiteral("Reboot"),
                                         QStringLiteral("Reboot - NOK - Send"), true);
}

// The payload is one or three bytes long: type 1 with interval 1000 gives the type byte and a
// 16-bit interval, type 1 with interval 0 gives the type byte alone. Only the low eight bits of
// type are sent.
int QzatProtocolHandlerZAT::setHeartBeat(int type, ushort interval)
{
    trace(1,
          QStringLiteral("Set Heartbeat - Trying to set heartbeat to type #")
                  + QString::number(type));
    QByteArray payload(1, char(type));
    // Interval 0 is sent as the type alone.
    if (interval != 0)
        QzatByteField::append16(payload, interval);
    return statusCommand(SystemGroup, 0x02, payload, responseTimeoutMs,
                         QStringLiteral("Set Heartbeat"), QStringLiteral("Set Heartbeat"),
                         statusReply, QStringLiteral("Set Heartbeat - OK"));
}

int QzatProtocolHandlerZAT::setAntennaPower(bool on)
{
    trace(1,
          QStringLiteral("Set Antenna - Trying to set antenna power ")
                  + (on ? QStringLiteral("ON") : QStringLiteral("OFF")));
    // The state is a whole byte, 1 or 0, and not a bit in a mask.
    return statusCommand(SystemGroup, 0x03, QByteArray(1, on ? 1 : 0), responseTimeoutMs,
                         QStringLiteral("Set Antenna"), QStringLiteral("Set Antenna Power"),
                         statusReply, QStringLiteral("Set Antenna - OK"));
}

// Sends the value as 16 bits without comparing it to the reader's limit; getAttenuation reports
// that maximum.
int QzatProtocolHandlerZAT::setAttenuation(ushort value)
{
    trace(1,
          QStringLiteral("Set Attenuation - Trying to set output power to ")
                  + QString::number(value));
    QByteArray payload;
    QzatByteField::append16(payload, value);
    // Group and command byte must switch on the same flag. A mixed pair would be another command:
    // 0x02 with 0x04 is the frame getLBTParams sends.
    return statusCommand(useNewRfCommands ? SystemGroup : RfGroupOld,
                         useNewRfCommands ? 0x04 : 0x81, payload, responseTimeoutMs,
                         QStringLiteral("Set Attenuation"), QStringLiteral("Set Attenuation"),
                         statusReply, QStringLiteral("Set Attenuation - OK"));
}

// The payload is the mode, a count and three bytes for each frequency in kHz, so two frequencies
// make 2 + 2 * 3 = 8 bytes. An empty list is accepted and sent as count 0. The reply of
// getFrequency is laid out differently, with a status byte in front and an extra byte before the
// count.
int QzatProtocolHandlerZAT::setFrequency(uchar mode, const QList<uint> &frequencies)
{
    const QString name = QStringLiteral("Set Frequency");
    trace(1, QStringLiteral("Set Frequency - Trying to set frequency"));
    // The count byte and the frame's length byte would wrap beyond this.
    if (frequencies.size() > MAX_FREQUENCY_COUNT)
        return refuseArguments(name);
    QByteArray payload;
    payload.append(char(mode));
    payload.append(char(frequencies.size()));
    for (const uint kHz : frequencies)
        QzatByteField::append24(payload, kHz);
    return statusCommand(useNewRfCommands ? SystemGroup : RfGroupOld,
                         useNewRfCommands ? 0x05 : 0x82, payload, responseTimeoutMs, name, name,
                         statusReply, QStringLiteral("Set Frequency - OK"));
}

// Asks for a sensitivity and hands back the one the reader reports, which callers should use
// instead of the value they asked for. It is written to actual only on success; on failure actual
// keeps its old content.
int QzatProtocolHandlerZAT::setSensitivity(short value, short &actual)
{
    trace(1,
          QStringLiteral("Set Sensitivity - Trying to set sensitvity to ")
                  + QString::number(value));
    QByteArray payload;
    // The sign survives the unsigned field: -70 goes out as 0xFFBA, and the cast to short further
    // down turns 0xFFBA back into -70.
    QzatByteField::append16(payload, quint16(value));
    QByteArray reply;
    // The set value follows the status byte; a reply without it is malformed.
    const ReplyRule rule{3, false, true, true};
    const int result = exchangeCommand(useNewRfCommands ? SystemGroup : RfGroupOld,
                                       useNewRfCommands ? 0x06 : 0x83, payload, responseTimeoutMs,
                                       QStringLiteral("Set Sensitivity"),
                                       QStringLiteral("Set Sensitivity"), rule, reply);
    if (result != RESULT_OK)
        return result;
    // Offset 1 skips the status byte. The rule's minimum of three bytes is what makes this 16-bit
    // read stay inside the reply.
    actual = short(QzatByteField::read16(reply, 1));
    trace(1, QStringLiteral("Set Sensitivity - OK : Set to ") + QString::number(actual));
    return RESULT_OK;
}

// Four 16-bit fields make a payload of eight bytes. Their order is part of the protocol and
// matches getLBTParams, which reads the same fields at offsets 1, 3, 5 and 7 behind the status
// byte.
int QzatProtocolHandlerZAT::setLBTParams(ushort listenTime, ushort idleTime,
                                         ushort maxAllocationTime, short rssiThreshold)
{
    trace(1,
          QStringLiteral("Set LBT-Params - Trying to set lbt params: Listen Time ")
                  + QString::number(listenTime) + QStringLiteral(" Idle Time ")
                  + QString::number(idleTime) + QStringLiteral(" Maximum Allocation Time ")
                  + QString::number(maxAllocationTime) + QStringLiteral(" RSSI Threshold ")
                  + QString::number(rssiThreshold));
    QByteArray payload;
    QzatByteField::append16(payload, listenTime);
    QzatByteField::append16(payload, idleTime);
    QzatByteField::append16(payload, maxAllocationTime);
    // The threshold is signed and is sent as its two's complement bit pattern; getLBTParams casts
    // it back.
    QzatByteField::append16(payload, quint16(rssiThreshold));
    return statusCommand(useNewRfCommands ? SystemGroup : RfGroupOld,
                         useNewRfCommands ? 0x07 : 0x84, payload, responseTimeoutMs,
                         QStringLiteral("Set LBT-Params"), QStringLiteral("Set LBT-Params"),
                         statusReply, QStringLiteral("Set LBT-Params - OK"));
}

// The request carries no data. The choice between old and new RF commands is a setting of this
// object, and this method leaves it as it is.
int QzatProtocolHandlerZAT::restoreSettings()
{
    trace(1, QStringLiteral("Restore Settings - Trying to restore settings"));
    return statusCommand(SystemGroup, 0x20, QByteArray(), responseTimeoutMs,
                         QStringLiteral("Restore Settings"), QStringLiteral("Restore Settings"),
                         statusReply, QStringLiteral("Restore Settings - OK"));
}

// Sends no values of its own: the empty payload only tells the reader to store the settings it
// has.
int QzatProtocolHandlerZAT::saveSettings()
{
    trace(1, QStringLiteral("Save Settings - Trying save settings permanent"));
    return statusCommand(SystemGroup, 0x21, QByteArray(), responseTimeoutMs,
                         QStringLiteral("Save Settings"), QStringLiteral("Save Settings"),
                         statusReply, QStringLiteral("Save Settings - OK"));
}

// The payload is a 16-bit address, a length byte and the value, so a value of four bytes makes
// seven. The attempt is traced before the size check, which means that a refused value shows up in
// the trace as well. An empty value is allowed and goes out with length 0.
int QzatProtocolHandlerZAT::setParam(ushort address, const QByteArray &value)
{
    const QString name = QStringLiteral("Set Param");
    traceBytes(1,
               QStringLiteral("Set Param - Trying to set param at address ")
                       + QString::number(address) + QStringLiteral(" to "),
               value, QStringLiteral("0x%1 "));
    // The length byte and the frame's length byte would wrap beyond this.
    if (value.size() > MAX_PARAM_VALUE_SIZE)
        return refuseArguments(name);
    QByteArray payload;
    QzatByteField::append16(payload, address);
    payload.append(char(value.size()));
    payload.append(value);
    return statusCommand(SystemGroup, 0x30, payload, responseTimeoutMs, name, name, statusReply,
                         QStringLiteral("Set Param - OK"));
}

// Shared by name and location, which differ in command byte and texts. Unlike setParam it checks
// the length before tracing, so a text that is too long leaves the error line alone and no
// "Trying" line.
int QzatProtocolHandlerZAT::setDeviceText(uchar cmd2, const QString &displayName,
                                          const QString &exchangeName, const QString &trying,
                                          const QString &tooLarge, const QString &text)
{
    // The length is counted in QString characters, which is also the byte count after toLatin1 for
    // Latin-1 text. Characters outside Latin-1 have no faithful form in the frame and cannot be
    // read back.
    if (text.size() > MAX_DEVICE_TEXT_LENGTH) {
        error(displayName + tooLarge);
        return RESULT_NOK;
    }
    trace(1, displayName + trying + text);
    // Only the status byte, and a rejection leaves lastReturnCode at 0.
    return statusCommand(SystemGroup, cmd2, text.toLatin1(), responseTimeoutMs, displayName,
                         exchangeName, ReplyRule{1, true, true, false},
                         displayName + QStringLiteral(" - OK"));
}

// The log lines say "Reader Name" while the exchange is called "Set Device Name"; a search through
// traces has to look for both. getDeviceName reads the text back with command 0x33.
int QzatProtocolHandlerZAT::setDeviceName(const QString &name)
{
    return setDeviceText(0x32, QStringLiteral("Set Reader Name"), QStringLiteral("Set Device Name"),
                         QStringLiteral(" - Trying to set Reader Name to "),
                         QStringLiteral(" - Given name is too large"), name);
}

// Same path and length limit as the name; getDeviceLocation is the counterpart with command 0x35.
int QzatProtocolHandlerZAT::setDeviceLocation(const QString &location)
{
    return setDeviceText(0x34, QStringLiteral("Set Reader Location"),
                         QStringLiteral("Set Device Location"),
                         QStringLiteral(" - Trying to set Reader Locationt to "),
                         QStringLiteral(" - Given location is too large"), location);
}

// The rate is sent as a plain number in a 24-bit field, which holds up to 16777215; 115200 fits,
// and no table of codes is involved. The method ends with the reader's status and does not itself
// set the rate on this side.
int QzatProtocolHandlerZAT::switchCommBaudrate(ulong baudrate)
{
    trace(1, QStringLiteral("Switch Comm Baudrate - Trying to switch comm baudrate"));
    QByteArray payload;
    QzatByteField::append24(payload, quint32(baudrate));
    return statusCommand(SystemGroup, 0xFC, payload, responseTimeoutMs,
                         QStringLiteral("Switch Comm Baudrate"),
                         QStringLiteral("Switch Comm Baudrate"), statusReply,
                         QStringLiteral("Switch Comm Baudrate - OK"));
}

// The interface number is passed to the reader unchecked as one byte, so an unknown number is left
// for the reader to turn down.
int QzatProtocolHandlerZAT::switchCommInterface(uchar commInterface)
{
    trace(1, QStringLiteral("Switch Comm Interface - Trying to switch comm interface"));
    return statusCommand(SystemGroup, 0xFD, QByteArray(1, char(commInterface)), responseTimeoutMs,
                         QStringLiteral("Switch Comm Interface"),
                         QStringLiteral("Switch Comm Interface"), statusReply,
                         QStringLiteral("Switch Comm Interface - OK"));
}

// Like reboot, it returns after the send and the pause. To learn which system is running
// afterwards, getCurrentSystem has to be asked.
int QzatProtocolHandlerZAT::switchSystem()
{
    trace(1, QStringLiteral("Switch System - Trying to switch system"));
    return sendConfigCommandWithoutReply(SystemGroup, 0xFE, QByteArray(),
                                         QStringLiteral("Switch System"),
                                         QStringLiteral("Switch System - NOK - Send"), true);
}

// Passes a raw message to the boot loader and returns its raw answer, status bytes included, for
// the caller to interpret. The wait is five times the usual one: with a timeout of 500 ms it would
// be 2500 ms. An oversized message is refused before sending.
int QzatProtocolHandlerZAT::bootloaderCommand(QByteArray &reply, const QByteArray &message)
{
    const QString name = QStringLiteral("Bootloader");
    trace(1, QStringLiteral("Bootloader - Trying to get bootloader Message"));
    if (message.size() > MAX_BOOTLOADER_MESSAGE_SIZE)
        return refuseArguments(name);
    QByteArray answer;
    // Any answer of the boot loader counts; its first byte is no status.
    const int result = exchangeCommand(SystemGroup, 0xFF, message, 5 * responseTimeoutMs, name,
                                       name, ReplyRule{1, false, false, false}, answer);
    if (result != RESULT_OK)
        return result;
    // Assigned only after success, so a failed exchange leaves the caller's reply untouched.
    reply = answer;
    // Once per frame of a firmware update: the text only for a sink that takes it.
    if (traceWanted(1))
        trace(1,
              QStringLiteral("Bootloader - OK : Received bootloader message: ")
                      + QzatByteField::hex(reply));
    return RESULT_OK;
}

// Sends the same 0xFF command as bootloaderCommand, for messages that get no answer. The empty
// error text leaves the reporting of a send failure to sendCommandWithoutResponse, and the pause
// gives the boot loader time to take the frame.
int QzatProtocolHandlerZAT::bootloaderCommandWithoutReply(const QByteArray &message)
{
    const QString name = QStringLiteral("Bootloader");
    trace(1, QStringLiteral("Bootloader - Trying to get bootloader Message"));
    if (message.size() > MAX_BOOTLOADER_MESSAGE_SIZE)
        return refuseArguments(name);
    return sendConfigCommandWithoutReply(SystemGroup, 0xFF, message, name, QString(), true);
}

// Only the low 32 bits of direction are sent, even where ulong has 64; the trace prints the same
// 32 bits. The rule wants a status byte but tolerates a longer reply.
int QzatProtocolHandlerZAT::setGPIODirection(ulong direction)
{
    trace(1,
          QStringLiteral("Set GPIO Direction - Trying to set GPIO Direction: Direction = ")
                  + QzatByteField::hex(quint32(direction), 8));
    QByteArray payload;
    QzatByteField::append32(payload, quint32(direction));
    return statusCommand(GpioGroup, 0x03, payload, responseTimeoutMs,
                         QStringLiteral("Set GPIO Direction"), QStringLiteral("Set GPIO Direction"),
                         ReplyRule{1, false, true, false},
                         QStringLiteral("Set GPIO Direction - OK"));
}

// The mask is sent as given in 32 bits, under command 0x05.
int QzatProtocolHandlerZAT::setGPIO(ulong mask)
{
    trace(1,
          QStringLiteral("Set GPIO - Trying to set GPIO: Mask = ")
                  + QzatByteField::hex(quint32(mask), 8));
    QByteArray payload;
    QzatByteField::append32(payload, quint32(mask));
    return statusCommand(GpioGroup, 0x05, payload, responseTimeoutMs, QStringLiteral("Set GPIO"),
                         QStringLiteral("Set GPIO"), ReplyRule{1, false, true, false},
                         QStringLiteral("Set GPIO - OK"));
}

// Takes the mask in the same form as setGPIO, not inverted; the command byte 0x06 alone makes it a
// clear.
int QzatProtocolHandlerZAT::clearGPIO(ulong mask)
{
    trace(1,
          QStringLiteral("Clear GPIO - Trying to clear GPIO: Mask = ")
                  + QzatByteField::hex(quint32(mask), 8));
    QByteArray payload;
    QzatByteField::append32(payload, quint32(mask));
    return statusCommand(GpioGroup, 0x06, payload, responseTimeoutMs, QStringLiteral("Clear GPIO"),
                         QStringLiteral("Clear GPIO"), ReplyRule{1, false, true, false},
                         QStringLiteral("Clear GPIO - OK "));
}

// The payload is a count followed by five bytes for each entry, the antenna number and a 32-bit
// time in ms. Two entries make 1 + 2 * 5 = 11 bytes. The order of the list is the order in the
// frame, and an empty list is sent as count 0.
int QzatProtocolHandlerZAT::setAntennaSequence(const QList<QPair<uchar, ulong>> &sequence)
{
    const QString name = QStringLiteral("Set Antenna Sequence");
    trace(1, QStringLiteral("Set Antenna Sequence - Trying to set antenna sequence"));
    // The count byte and the frame's length byte would wrap beyond this.
    if (sequence.size() > MAX_ANTENNA_SEQUENCE_ENTRIES)
        return refuseArguments(name);
    QByteArray payload;
    payload.append(char(sequence.size()));
    for (int i = 0; i < sequence.size(); ++i) {
        const QPair<uchar, ulong> &entry = sequence.at(i);
        // Prints the time after the cut to 32 bits, so the trace shows what is sent even where
        // ulong is wider.
        trace(1,
              QStringLiteral("[%1] Antenna #%2 for %3ms")
                      .arg(i)
                      .arg(entry.first)
                      .arg(quint32(entry.second)));
        payload.append(char(entry.first));
        QzatByteField::append32(payload, quint32(entry.second));
    }
    return statusCommand(AntennaGroup, 0x01, payload, responseTimeoutMs, name, name, statusReply,
                         QStringLiteral("Set Antenna Sequence - OK"));
}

// Sends one antenna number in one byte, with no count in front as setAntennaSequence has.
int QzatProtocolHandlerZAT::setWorkingAntenna(uchar antenna)
{
    trace(1,
          QStringLiteral("Set Working Antenna - Trying to set antenna single to #")
                  + QString::number(antenna));
    return statusCommand(AntennaGroup, 0x03, QByteArray(1, char(antenna)), responseTimeoutMs,
                         QStringLiteral("Set Working Antenna"),
                         QStringLiteral("Set Working Antenna"), statusReply,
                         QStringLiteral("Set Working Antenna - OK"));
}

// Traced at level 4, not 1 like the other commands here. No reply is awaited and no pause follows,
// so the call can be repeated without holding up the caller; a failed send still shows in the
// result.
int QzatProtocolHandlerZAT::sendHeartBeat()
{
    trace(4, QStringLiteral("Sending Heartbeat"));
    return sendConfigCommandWithoutReply(INTERRUPT_GROUP, INTERRUPT_HEARTBEAT, QByteArray(),
                                         QStringLiteral("Heartbeat"), QString(), false);
}
