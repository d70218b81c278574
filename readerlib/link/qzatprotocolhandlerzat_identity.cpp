// The query commands of the ZAT protocol: identity, running system and state, status
// register, RF settings, parameters, name and location, antennas, GPIO, and the two
// commands that act and return data (acknowledge a status bit, run an analysis function).
//
// Each one traces its "Trying" line, exchanges one frame, tests the reply and traces either
// the two NOK lines or its OK line. A reply is never read past its end: one that is shorter
// than what a command takes out of it is a malformed reply.

#include "qzatbytefield.h"
#include "qzatprotocolhandlerzat.h"

// A query whose reply is a single 32-bit word without a status byte.
struct QzatProtocolHandlerZAT::IdentityWordQuery
{
    // The queries fill this struct by position, so the order of the fields matters. The two flags
    // at the end are both bool, and swapping them would still compile.
    uchar cmd1;
    uchar cmd2;
    // Used for the "Trying" line and handed on as the display name. exchangeName is kept apart
    // because the two can differ, as in "Get Hardware Rev" and "Get Hardware Revision".
    const char *name;
    const char *attempt; // what the "Trying" line says after " - Trying to "
    const char *exchangeName;
    const char *okText; // put before the word in 8-digit hex
    // The revisions take the first four bytes of a longer reply; the others want exactly four.
    bool longerReplyAccepted;
    // Get Reader ID names the connection's trace module after the serial number.
    bool renamesModule = false;
};

// Puts the "Trying" line in front of the exchange, so that a timeout or a rejected reply follows
// it in the trace. The result and the reply are those of exchangeCommand; taking the reply apart
// and tracing the OK line stay with the caller.
int QzatProtocolHandlerZAT::queryCommand(uchar cmd1, uchar cmd2, const QByteArray &payload,
                                         int timeoutMs, const QString &trying,
                                         const QString &displayName, const QString &exchangeName,
                                         const ReplyRule &rule, QByteArray &reply)
{
    trace(1, trying);
    return exchangeCommand(cmd1, cmd2, payload, timeoutMs, displayName, exchangeName, rule, reply);
}

// Runs one query described by the table entry. On failure value keeps its old content and the
// module is not renamed.
int QzatProtocolHandlerZAT::queryIdentityWord(const IdentityWordQuery &query, ulong &value)
{
    const QString name = QLatin1String(query.name);
    // No status byte; the revisions take the first four bytes of a longer reply.
    const ReplyRule rule{4, !query.longerReplyAccepted, false, false};
    QByteArray reply;
    const int result
            = queryCommand(query.cmd1, query.cmd2, QByteArray(), responseTimeoutMs,
                           name + QStringLiteral(" - Trying to ") + QLatin1String(query.attempt),
                           name, QLatin1String(query.exchangeName), rule, reply);
    if (result != RESULT_OK)
        return result;
    // The rule guarantees at least four bytes, so reading at offset 0 stays inside the reply. The
    // word is kept in 32 bits for the 8-digit hex text, since ulong may be 64 bits wide.
    const quint32 word = QzatByteField::read32(reply, 0);
    value = word;
    if (query.renamesModule) {
        // From here on the lines of this connection carry the reader's serial number; the
        // worker thread may be tracing through this module meanwhile, which setModuleName
        // allows.
        setModuleName(QStringLiteral("ProtclHndl-") + QzatByteField::hex(word, 8));
    }
    // Comes after the renaming, so for the reader ID this OK line already carries the new module
    // name while its "Trying" line went out under the old one.
    trace(1, QLatin1String(query.okText) + QzatByteField::hex(word, 8));
    return RESULT_OK;
}

// Has a side effect beyond the query: on success the trace module is named after the serial
// number. A connection that wants its lines told apart from those of other readers should call
// this early.
int QzatProtocolHandlerZAT::getReaderID(ulong &id)
{
    // Built once, on the first call, and only read after that. It holds pointers to string
    // literals, which live as long as the program.
    static const IdentityWordQuery query{0x01,
                                         0x01,
                                         "Get Reader ID",
                                         "get Reader ID",
                                         "Get Reader ID",
                                         "Get Reader ID - OK : Serial Number = ",
                                         false,
                                         true};
    return queryIdentityWord(query, id);
}

// Leaves out the last initialiser, so renamesModule takes its default of false. The reply must be
// exactly four bytes long.
int QzatProtocolHandlerZAT::getReaderType(ulong &type)
{
    static const IdentityWordQuery query{0x01,
                                         0x02,
                                         "Get Reader Type",
                                         "get Reader Type",
                                         "Get Reader Type",
                                         "Get Reader Type - OK : Reader Type = ",
                                         false};
    return queryIdentityWord(query, type);
}

// Accepts a longer reply: of six bytes the first four become the revision and the last two are
// ignored. Fewer than four make the query fail.
int QzatProtocolHandlerZAT::getHardwareRevision(ulong &revision)
{
    static const IdentityWordQuery query{0x01,
                                         0x03,
                                         "Get Hardware Rev",
                                         "get hardware ID",
                                         "Get Hardware Revision",
                                         "Get Hardware Rev - OK : Hardware Revision = ",
                                         true};
    return queryIdentityWord(query, revision);
}

// Follows the same length rule as the hardware revision.
int QzatProtocolHandlerZAT::getSoftwareRevision(ulong &revision)
{
    static const IdentityWordQuery query{0x01,
                                         0x04,
                                         "Get Software Rev",
                                         "get software ID",
                                         "Get Software Revision",
                                         "Get Software Rev - OK : Software Revision = ",
                                         true};
    return queryIdentityWord(query, revision);
}

// Wants exactly four bytes, unlike the hardware and software revisions; a reply of five bytes is
// rejected here.
int QzatProtocolHandlerZAT::getBootloaderRevision(ulong &revision)
{
    static const IdentityWordQuery query{0x01,
                                         0x05,
                                         "Get Bootloader Rev",
                                         "get bootloader ID",
                                         "Get Bootloader Revision",
                                         "Get Bootloader Rev - OK : Bootloader Revision = ",
                                         false};
    return queryIdentityWord(query, revision);
}

// Asks which of the two systems is running and returns it as "Firmware" or "Bootloader". Callers
// that compare the text depend on these exact spellings.
int QzatProtocolHandlerZAT::getCurrentSystem(QString &system)
{
    const QString name = QStringLiteral("Get Current System");
    QByteArray reply;
    const int result = queryCommand(0x01, 0x06, QByteArray(), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to get current System"), name,
                                    name, ReplyRule{1, true, false, false, true}, reply);
    if (result != RESULT_OK)
        return result;
    QString running;
    // The only byte is the answer itself, not a status. The cast to quint8 is needed because char
    // may be signed: 0xBB would then be -69 and match no case.
    switch (quint8(reply.at(0))) {
    case 0xBB:
        running = QStringLiteral("Firmware");
        break;
    case 0x22:
        running = QStringLiteral("Bootloader");
        break;
    default:
        // An unknown code is handled as a bad reply, not as an unknown system. The 0 stands where
        // other methods pass the status, as this reply has none, and system is left unchanged.
        return rejectReply(name, reply, 0);
    }
    system = running;
    trace(1, name + QStringLiteral(" - OK : System ") + running);
    return RESULT_OK;
}

// Translates the reader's state byte into one of the HANDLER_STATE constants, so that callers do
// not depend on the raw codes.
int QzatProtocolHandlerZAT::getCurrentState(int &state)
{
    const QString name = QStringLiteral("Get Current State");
    QByteArray reply;
    const int result = queryCommand(0x01, 0x07, QByteArray(), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to get current State"), name,
                                    name, ReplyRule{1, true, false, false, true}, reply);
    if (result != RESULT_OK)
        return result;
    int current;
    // The byte is no status although 0x00 looks like one: it means idle, and 0x01 means offline. A
    // new reader state needs its own case, or it ends in the rejection below.
    switch (quint8(reply.at(0))) {
    case 0x00:
        current = HANDLER_STATE_IDLE;
        break;
    case 0x10:
        current = HANDLER_STATE_SCANNING;
        break;
    case 0x01:
        current = HANDLER_STATE_OFFLINE;
        break;
    default:
        return rejectReply(name, reply, 0);
    }
    state = current;
    // Prints the number of the HANDLER_STATE constant, not the byte that came from the reader.
    trace(1, name + QStringLiteral(" - OK : State ") + QString::number(current));
    return RESULT_OK;
}

// The reply is the bare 64-bit register, exactly eight bytes with no status in front, hence the
// read at offset 0 and the 16 hex digits in the trace. Single bits of it are acknowledged with
// acknowledgeStatusBit.
int QzatProtocolHandlerZAT::getStatusRegister(qulonglong &statusRegister)
{
    const QString name = QStringLiteral("Get Status Register");
    QByteArray reply;
    const int result = queryCommand(0x01, 0x08, QByteArray(), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to get current State"), name,
                                    name, ReplyRule{8, true, false, false}, reply);
    if (result != RESULT_OK)
        return result;
    statusRegister = QzatByteField::read64(reply, 0);
    trace(1,
          name + QStringLiteral(" - OK : Status Register = ")
                  + QzatByteField::hex(statusRegister, 16));
    return RESULT_OK;
}

// The reply is exactly two bytes, status and count, so the count is read at offset 1.
int QzatProtocolHandlerZAT::getAntennaCount(uchar &count)
{
    const QString name = QStringLiteral("Get Antenna Count");
    QByteArray reply;
    const int result = queryCommand(0x01, 0x10, QByteArray(), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to get Antenna Count"), name,
                                    name, ReplyRule{2, true, true, false}, reply);
    if (result != RESULT_OK)
        return result;
    count = uchar(reply.at(1));
    trace(1, name + QStringLiteral(" - OK : Count = ") + QString::number(count));
    return RESULT_OK;
}

// Returns the limit together with the present value. The reply is exactly five bytes: the status,
// the maximum at offset 1 and the current value at offset 3. Both outputs stay untouched on
// failure.
int QzatProtocolHandlerZAT::getAttenuation(ushort &maximum, ushort &current)
{
    const QString name = QStringLiteral("Get Attenuation");
    QByteArray reply;
    const int result = queryCommand(0x02, 0x01, QByteArray(), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to attenuation"), name,
                                    QStringLiteral("Get Attenuatuin"),
                                    ReplyRule{5, true, true, true}, reply);
    if (result != RESULT_OK)
        return result;
    maximum = QzatByteField::read16(reply, 1);
    current = QzatByteField::read16(reply, 3);
    trace(1,
          name + QStringLiteral(" - OK : Maximum Attenuation ") + QString::number(maximum)
                  + QStringLiteral(" Current Attenuation ") + QString::number(current));
    return RESULT_OK;
}

// The reply holds status, mode, extra and count in bytes 0 to 3, then three bytes for each
// frequency. The rule makes sure the count can be read; the check against the count follows here,
// since the rule cannot know it.
int QzatProtocolHandlerZAT::getFrequency(uchar &mode, uchar &extra, QList<uint> &frequencies)
{
    const QString name = QStringLiteral("Get Frequency");
    QByteArray reply;
    const int result = queryCommand(0x02, 0x02, QByteArray(), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to frequency"), name, name,
                                    ReplyRule{5, false, true, true}, reply);
    if (result != RESULT_OK)
        return result;
    // A count that promises more entries than the reply holds is a malformed reply.
    const int count = quint8(reply.at(3));
    // With count 2 the reply needs 4 + 3 * 2 = 10 bytes: nine are rejected, eleven pass and the
    // last one is ignored. Without this check the loop below would read past the end.
    if (reply.size() < 4 + 3 * count)
        return rejectReply(name, reply, statusOf(reply));
    // From here on nothing can fail. Writing the outputs only now leaves mode, extra and the old
    // list as they were after a bad reply, unlike getAntennaSequence, which empties its list
    // first.
    mode = uchar(reply.at(1));
    extra = uchar(reply.at(2));
    frequencies.clear();
    for (int i = 0; i < count; ++i)
        frequencies.append(QzatByteField::read24(reply, 4 + 3 * i));
    trace(1, name + QStringLiteral(" - OK"));
    return RESULT_OK;
}

// Seven bytes: the status, then maximum, minimum and current value at offsets 1, 3 and 5. The
// maximum comes first, so mixing up the arguments would swap the limits without any error.
int QzatProtocolHandlerZAT::getSensitivity(short &maximum, short &minimum, short &current)
{
    const QString name = QStringLiteral("Get Sensitivity");
    QByteArray reply;
    const int result = queryCommand(0x02, 0x03, QByteArray(), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to get Sensitivity"), name,
                                    name, ReplyRule{7, true, true, true}, reply);
    if (result != RESULT_OK)
        return result;
    // The fields are signed values in 16 bits. Without the cast, 0xFFB0 would count as 65456
    // instead of -80.
    maximum = qint16(QzatByteField::read16(reply, 1));
    minimum = qint16(QzatByteField::read16(reply, 3));
    current = qint16(QzatByteField::read16(reply, 5));
    trace(1,
          name + QStringLiteral(" - OK : Maximum Sensitivity ") + QString::number(maximum)
                  + QStringLiteral(" Minimum Sensitivity ") + QString::number(minimum)
                  + QStringLiteral(" Current Sensitivity ") + QString::number(current));
    return RESULT_OK;
}

// Exactly nine bytes, the status and four 16-bit fields in the order in which setLBTParams sends
// them.
int QzatProtocolHandlerZAT::getLBTParams(ushort &listenTime, ushort &idleTime,
                                         ushort &maxAllocationTime, short &rssiThreshold)
{
    const QString name = QStringLiteral("Get LBT-Params");
    QByteArray reply;
    const int result = queryCommand(0x02, 0x04, QByteArray(), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to get LBT Params"), name,
                                    name, ReplyRule{9, true, true, true}, reply);
    if (result != RESULT_OK)
        return result;
    listenTime = QzatByteField::read16(reply, 1);
    idleTime = QzatByteField::read16(reply, 3);
    maxAllocationTime = QzatByteField::read16(reply, 5);
    // The only signed field of the four; the times are unsigned and need no cast.
    rssiThreshold = qint16(QzatByteField::read16(reply, 7));
    trace(1,
          name + QStringLiteral(" - OK : Listen Time ") + QString::number(listenTime)
                  + QStringLiteral(" Idle Time ") + QString::number(idleTime)
                  + QStringLiteral(" Maximum Allocation Time ") + QString::number(maxAllocationTime)
                  + QStringLiteral(" RSSI Threshold ") + QString::number(rssiThreshold));
    return RESULT_OK;
}

// Reads the value stored at a 16-bit address. The length in byte 1 of the reply is not compared
// with the data: whatever follows it is the value, and a reply that ends there gives an empty one,
// because mid() returns nothing beyond the end.
int QzatProtocolHandlerZAT::getParam(ushort address, QByteArray &value)
{
    const QString name = QStringLiteral("Get Param");
    // Two bytes, the width that setParam uses for its address.
    const QByteArray payload = QzatByteField::bytes(address, 2);
    QByteArray reply;
    const int result = queryCommand(0x03, 0x31, payload, responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to get param of address ")
                                            + QString::number(address),
                                    name, name, statusReply, reply);
    if (result != RESULT_OK)
        return result;
    // Byte 1 stands where Set Param puts the value's length; the value is what follows it.
    value = reply.mid(2);
    trace(1, name + QStringLiteral(" - OK : ") + QzatByteField::hex(value));
    return RESULT_OK;
}

// The length of the name is taken from the reply itself: everything behind the status byte is
// text. A reply of the status byte alone is valid and gives an empty name.
int QzatProtocolHandlerZAT::getDeviceName(QString &name)
{
    // Called display because the output parameter already has the name "name".
    const QString display = QStringLiteral("Get Reader Name");
    QByteArray reply;
    const int result = queryCommand(0x03, 0x33, QByteArray(), responseTimeoutMs,
                                    display + QStringLiteral(" - Trying to get Reader Name"),
                                    display, display, ReplyRule{1, false, true, false}, reply);
    if (result != RESULT_OK)
        return result;
    // Reverses the toLatin1 of setDeviceText, one character for each byte.
    name = QString::fromLatin1(reply.mid(1));
    trace(1, display + QStringLiteral(" - OK : Reader Name = ") + name);
    return RESULT_OK;
}

// Works like getDeviceName, with command 0x35; here too an empty location is a successful result.
int QzatProtocolHandlerZAT::getDeviceLocation(QString &location)
{
    const QString name = QStringLiteral("Get Reader Location");
    QByteArray reply;
    const int result = queryCommand(0x03, 0x35, QByteArray(), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to get Reader Name"), name,
                                    QStringLiteral("Get Device Location"),
                                    ReplyRule{1, false, true, false}, reply);
    if (result != RESULT_OK)
        return result;
    location = QString::fromLatin1(reply.mid(1));
    trace(1, name + QStringLiteral(" - OK : Reader Location = ") + location);
    return RESULT_OK;
}

// Three 32-bit words without a status byte, exactly twelve bytes in all: mask at offset 0, output
// at 4, input at 8.
int QzatProtocolHandlerZAT::getGPIOCaps(ulong &mask, ulong &output, ulong &input)
{
    const QString name = QStringLiteral("Get GPIO Caps");
    QByteArray reply;
    const int result = queryCommand(0x05, 0x01, QByteArray(), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to get GPIO Caps"), name, name,
                                    ReplyRule{12, true, false, false}, reply);
    if (result != RESULT_OK)
        return result;
    // The words are held in 32 bits first, so that the trace prints eight digits for each whatever
    // the width of ulong. The outputs are plain copies of them.
    const quint32 maskWord = QzatByteField::read32(reply, 0);
    const quint32 outputWord = QzatByteField::read32(reply, 4);
    const quint32 inputWord = QzatByteField::read32(reply, 8);
    mask = maskWord;
    output = outputWord;
    input = inputWord;
    trace(1,
          name + QStringLiteral(" - OK : Mask   = ") + QzatByteField::hex(maskWord, 8)
                  + QStringLiteral(" Output = ") + QzatByteField::hex(outputWord, 8)
                  + QStringLiteral(" Input  = ") + QzatByteField::hex(inputWord, 8));
    return RESULT_OK;
}

// Uses the identity path because the reply has the same form, one bare 32-bit word.
// setGPIODirection sends a word of the same width, but its reply starts with a status byte and
// this one does not.
int QzatProtocolHandlerZAT::getGPIODirection(ulong &direction)
{
    static const IdentityWordQuery query{0x05,
                                         0x02,
                                         "Get GPIO Direction",
                                         "get GPIO Direction",
                                         "Get GPIO Direction",
                                         "Get GPIO Direction - OK : Direction = ",
                                         false};
    return queryIdentityWord(query, direction);
}

// Exactly four bytes are expected and the word is returned unfiltered, so picking out single lines
// is up to the caller.
int QzatProtocolHandlerZAT::getGPIO(ulong &values)
{
    static const IdentityWordQuery query{
            0x05, 0x04, "Get GPIO", "get GPIO Value", "Get GPIO", "Get GPIO Value - OK : Mask = ",
            false};
    return queryIdentityWord(query, values);
}

// Calls exchangeCommand directly instead of queryCommand, because the list is emptied between the
// "Trying" line and the send. After any failure the caller therefore holds an empty list.
int QzatProtocolHandlerZAT::getAntennaSequence(QList<QPair<uchar, ulong>> &sequence)
{
    const QString name = QStringLiteral("Get Antenna Sequence");
    trace(1, name + QStringLiteral(" - Trying to get antenna sequence"));
    // Emptied before anything is sent, so that no failure leaves an old list behind.
    sequence.clear();
    QByteArray reply;
    const int result = exchangeCommand(0x06, 0x02, QByteArray(), responseTimeoutMs, name, name,
                                       ReplyRule{2, false, true, true}, reply);
    if (result != RESULT_OK)
        return result;
    // The cast keeps the count in 0 to 255. With a signed char, a count byte of 200 would turn
    // into -56, pass the size check below and skip the loop, so a bad reply would look like an
    // empty sequence.
    const int count = quint8(reply.at(1));
    // Three entries need 2 + 5 * 3 = 17 bytes; a shorter reply is rejected before the first entry
    // is stored. Bytes beyond that are ignored.
    if (reply.size() < 2 + 5 * count)
        return rejectReply(name, reply, statusOf(reply));
    for (int i = 0; i < count; ++i) {
        // An entry takes five bytes, the antenna number and a 32-bit time in ms. Entry 1 starts at
        // byte 7 and its time at byte 8. In the request of setAntennaSequence they lie one byte
        // earlier, as there is no status in front.
        const int at = 2 + 5 * i;
        // The casts give the pair the exact element type of the list, as qMakePair takes it from
        // its arguments.
        sequence.append(
                qMakePair(uchar(reply.at(at)), ulong(QzatByteField::read32(reply, at + 1))));
    }
    trace(1, name + QStringLiteral(" - OK:"));
    // A second loop, so that the "OK" line stands above the entries and is written only when all
    // of them have been read.
    for (int i = 0; i < sequence.size(); ++i)
        trace(1,
              QStringLiteral(" [") + QString::number(i) + QStringLiteral("] Antenna #")
                      + QString::number(sequence.at(i).first) + QStringLiteral(" for ")
                      + QString::number(sequence.at(i).second) + QStringLiteral("ms"));
    return RESULT_OK;
}

// Reads the number behind the status byte. The rule sets a minimum of two bytes, so a longer reply
// passes and its remainder is ignored.
int QzatProtocolHandlerZAT::getWorkingAntenna(uchar &antenna)
{
    const QString name = QStringLiteral("Get Working Antenna");
    QByteArray reply;
    const int result = queryCommand(0x06, 0x04, QByteArray(), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to get antenna sequence"),
                                    name, name, ReplyRule{2, false, true, true}, reply);
    if (result != RESULT_OK)
        return result;
    antenna = uchar(reply.at(1));
    trace(1, name + QStringLiteral(" - OK: ") + QString::number(antenna));
    return RESULT_OK;
}

// The argument is sent as it is, in one byte; it is not shifted into a mask over the 64-bit
// register that getStatusRegister returns. One call acknowledges one value, and the reply brings
// nothing but the status.
int QzatProtocolHandlerZAT::acknowledgeStatusBit(uchar bit)
{
    const QString name = QStringLiteral("Acknowledge Status Bit");
    QByteArray reply;
    const int result = queryCommand(0xF0, 0x01, QByteArray(1, char(bit)), responseTimeoutMs,
                                    name + QStringLiteral(" - Trying to Acknowledge Status Bit ")
                                            + QString::number(bit),
                                    name, name, statusReply, reply);
    if (result != RESULT_OK)
        return result;
    trace(1, name + QStringLiteral(" - OK"));
    return RESULT_OK;
}

// The request is the function id, a length byte and the data, so three bytes of data make a
// payload of five. The wait is twice the usual one: with a timeout of 500 ms it would be 1000 ms.
int QzatProtocolHandlerZAT::executeAnalysisFunction(uchar id, QByteArray data, QByteArray &result)
{
    const QString name = QStringLiteral("Execute Analysis Function");
    // The "Trying" line starts with this shorter name while the OK line uses the longer one, so a
    // search through the trace has to cover both.
    const QString exchangeName = QStringLiteral("Exec Analysis Function");
    QByteArray payload;
    payload.append(char(id));
    payload.append(char(data.size() & 0xFF));
    payload.append(data);
    QByteArray reply;
    // Named exchanged because result is the output parameter here. On failure that parameter is
    // not written.
    const int exchanged
            = queryCommand(0xF0, 0x02, payload, 2 * responseTimeoutMs,
                           exchangeName + QStringLiteral(" - Trying to Execute Analysis Function ")
                                   + QString::number(id) + QStringLiteral(" with data ")
                                   + QzatByteField::hex(data),
                           name, exchangeName, statusReply, reply);
    if (exchanged != RESULT_OK)
        return exchanged;
    // Byte 1 mirrors the request's length byte; the result data follows it.
    result = reply.mid(2);
    // The data is empty when the reply has nothing behind byte 1. That still counts as success, so
    // callers have to check the size before they read from it.
    trace(1, name + QStringLiteral(" - OK : Result data: ") + QzatByteField::hex(result));
    return RESULT_OK;
}
