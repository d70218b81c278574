/*
 * Drives a MOX reader through its protocol connection: it queries settings at initialisation,
 * turns notifications into signals, sets parameters and operates on tags. Most tag operations
 * parse the id text, wrap the connection call in a lambda and give it to runTagCommand() or
 * refuseTagCommand(), which report the raw result to handleResult() and return a translated one.
 * softwareLevel() decides which features and which way of measuring are used. The connection's
 * last return code is shared by all commands, so it must be read directly after the command it
 * belongs to.
 */
#include "qzatzatmoxreader.h"

#include "qzatbytefield.h"
#include "qzatglobal.h"
#include "qzatmoxnotificationdecoder.h"
#include "qzatprotocolhandlerzat.h"

#include <algorithm>

namespace {

// A tag id given as text ("0A-FF-12"); false for a malformed text, so nothing is sent.
bool tagIdFromText(const QString &text, QByteArray *id)
{
    bool ok = false;
    *id = QzatGlobal::stringToBytes(text, &ok);
    return ok;
}

const int RssiMinimum = 0;
const int RssiMaximum = 32;
// Counts all attempts, including the first.
const int TagAttempts = 3;
const uchar AS399xStatusBit = 16;
const uchar ReflectedPowerFunction = 1;

// Puts a one-byte count in front: 0A FF becomes 02 0A FF. The data must therefore not exceed 255
// bytes.
QByteArray withLength(const QByteArray &data)
{
    return QByteArray(1, char(quint8(data.size()))) + data;
}

// A failure after which another attempt may succeed: anything but a success and the tag
// errors A1, A2 and A4, which another attempt would only repeat.
bool worthRetrying(int translated)
{
    return translated != RESULT_OK && translated != RESULT_TAG_ERROR_A1
            && translated != RESULT_TAG_ERROR_A2 && translated != RESULT_TAG_ERROR_A4;
}

} // namespace

QzatZatMoxReader::QzatZatMoxReader(QzatProtocolHandlerZAT *connection, QObject *parent)
    : QzatZatReader(connection, parent)
{
    // The keys are status bit numbers; 16 is the one acknowledgeAS399xStatusBit() clears through
    // the connection.
    statusBitNames.insert(0, QStringLiteral("AT91_SPURIOUS_BIT"));
    statusBitNames.insert(4, QStringLiteral("EEPROM_STATUS_BIT"));
    statusBitNames.insert(8, QStringLiteral("ANTENNA_TO_HIGH_RFP"));
    statusBitNames.insert(16, QStringLiteral("AS399X_STATUS_BIT"));
    statusBitNames.insert(17, QStringLiteral("AS399X_COM_ERROR_BIT"));
    statusBitNames.insert(18, QStringLiteral("AS399X_SET_FREQUENCY_PROBLEM"));
    statusBitNames.insert(19, QStringLiteral("AS399X_WRONG_FREQUENCY_PROBLEM"));
    statusBitNames.insert(20, QStringLiteral("AS399X_ANTENNA_SET_PROBLEM"));
    statusBitNames.insert(21, QStringLiteral("AS399X_ERROR_ON_INIT"));
    statusBitNames.insert(22, QStringLiteral("AS399X_PLL_NOT_LOCKED"));
    statusBitNames.insert(32, QStringLiteral("GEN2_CRC_ERROR"));
}

QzatZatMoxReader::~QzatZatMoxReader()
{
    // Leave a reader that is still there with its RF field off.
    if (currentState() != READER_STATE_OFFLINE) {
        // The inventory is stopped before the field goes off. Virtual calls made here reach this
        // class's versions at most, because derived parts are already destroyed.
        stopCyclicInventory();
        setAntennaPower(false);
    }
}

uint QzatZatMoxReader::softwareLevel() const
{
    // Only the low 15 bits count, so 0x8218 is compared as 0x218 in the level checks.
    return uint(softwareRevision() & 0x7FFF);
}

QStringList QzatZatMoxReader::rssiChannelNames()
{
    // The order, Q before I, matches the bytes of a raw RSSI value in convertRssi().
    static const QStringList names{QStringLiteral("Channel Q"), QStringLiteral("Channel I")};
    return names;
}

// --- Identification ------------------------------------------------------------------------

int QzatZatMoxReader::initDeviceSpecific()
{
    // The queries are independent of each other: a failed one leaves a default or emits no signal,
    // and the rest still run. Only the outcome for PARAM_0X12 becomes the return value.
    uchar antennas = 0;
    if (zatConnection->getAntennaCount(antennas) == RESULT_OK)
        m_antennaCount = antennas;
    else
        m_antennaCount = 1;

    QByteArray value;
    // The size is checked before the byte is used, so an unexpected reply announces nothing.
    if (getParam(PARAM_RSSI_ENABLE, value) == RESULT_OK && value.size() == 1) {
        const QStringList names = rssiChannelNames();
        emit changedRssiEnable(value.at(0) == 1, uchar(names.size()), names, RssiMinimum,
                               RssiMaximum);
    }

    if (getParam(PARAM_TAG_TYPE, value) == RESULT_OK && value.size() == 1) {
        // A reader type with low byte 9 always gets tag type 0. Otherwise the value 3 gives 2, any
        // other value gives 1, and an unreadable parameter also gives 1.
        if ((readerType() & 0xFF) == 9)
            tagType = 0;
        else
            tagType = value.at(0) == 3 ? 2 : 1;
    } else {
        tagType = 1;
    }

    // Below level 0x109 the feature is announced as off without asking the reader. From there on
    // the parameter decides, and a failed query emits nothing.
    if (softwareLevel() < 0x109) {
        emit changedReadFrequencyEnable(false);
    } else if (getParam(PARAM_READ_FREQUENCY_ENABLE, value) == RESULT_OK && value.size() == 1) {
        emit changedReadFrequencyEnable(value.at(0) == 1);
    }

    int result = getParam(PARAM_0X12, value);
    if (result == RESULT_OK) {
        if (value.size() == 1) {
            m_param12Read = true;
            m_param12Value = uchar(value.at(0));
        } else {
            // A reply of the wrong length turns a successful query into a failed initialisation,
            // and the stored value stays untouched.
            result = RESULT_NOK;
        }
    }

    // Notifications are requested only from the level given here on; whether the activation
    // succeeds does not affect the result.
    if (softwareLevel() >= 0x218) {
        zatConnection->activateNotification(QzatMoxNotificationDecoder::ANTENNA_CHANNEL_CHANGED);
        zatConnection->activateNotification(QzatMoxNotificationDecoder::RFP_ERROR);
    }
    if (softwareLevel() >= 0x224)
        zatConnection->activateNotification(QzatMoxNotificationDecoder::DEBUG_CODE);

    return result;
}

// --- Texts, RSSI and events ----------------------------------------------------------------

QzatTagManipulatorInterface *QzatZatMoxReader::getTagManipulator()
{
    // The manipulator is this reader itself, not a separate object, so the pointer is valid only
    // as long as the reader lives.
    return static_cast<QzatGen2AdvancedManipulatorInterface *>(this);
}

void QzatZatMoxReader::getRssiChildInfo(QStringList &names, QList<int> &minimums,
                                        QList<int> &maximums, QStringList &units)
{
    // The four lists grow in step, one entry per channel, behind whatever they already hold.
    for (const QString &name : rssiChannelNames()) {
        names.append(name);
        minimums.append(RssiMinimum);
        maximums.append(RssiMaximum);
        units.append(QStringLiteral("dB"));
    }
}

QString QzatZatMoxReader::notificationName(uchar id)
{
    return QzatMoxNotificationDecoder::name(id);
}

void QzatZatMoxReader::applicationInterruptInfo(const QByteArray &payload,
                                                QMap<uint, QPair<QString, QString>> &info)
{
    info.insert(1, qMakePair(QStringLiteral("APPL-Data"), QzatByteField::hex(payload)));
}

QStringList QzatZatMoxReader::additionalStatusInfo()
{
    return QStringList{QString::number(m_resetCounter) + QStringLiteral(" resets of AS3993x")};
}

// Puts a percentage in front of the two channel values, taken from the stronger one: 16 and 8 give
// 16 / 32 = 50 %, so the result is 50, 16, 8. Fractions are cut off, so 1 gives 3 %. Input that is
// not exactly two bytes yields an empty array; the tag id plays no part.
QByteArray QzatZatMoxReader::convertRssi(const QByteArray &, const QByteArray &rssi)
{
    if (rssi.size() != 2)
        return QByteArray();
    const quint8 q = quint8(rssi.at(0));
    const quint8 i = quint8(rssi.at(1));
    const int percent = int(double(std::max(q, i)) * 0.03125 * 100);
    QByteArray converted;
    converted.append(char(quint8(percent)));
    converted.append(char(q));
    converted.append(char(i));
    return converted;
}

QString QzatZatMoxReader::triggerName(const QByteArray &, int)
{
    return QStringLiteral("Unknown");
}

QString QzatZatMoxReader::stateName(const QByteArray &, ushort)
{
    return QStringLiteral("Unknown");
}

void QzatZatMoxReader::notificationSlot(uchar id, QByteArray data)
{
    // The base class handles the notification first. Data the decoder does not accept goes no
    // further here, and an empty line only suppresses the trace entry, not the signal.
    QzatZatReader::notificationSlot(id, data);
    QVariant value;
    QString line;
    if (!QzatMoxNotificationDecoder::decode(id, data, &value, &line))
        return;
    if (!line.isEmpty())
        trace(0, line);
    emit notification(id, value);
}

void QzatZatMoxReader::acknowledgeAS399xStatusBit()
{
    zatConnection->acknowledgeStatusBit(AS399xStatusBit);
}

// --- MOX parameters ------------------------------------------------------------------------

int QzatZatMoxReader::setByteParam(ushort address, uchar value)
{
    return setParam(address, QByteArray(1, char(value)));
}

int QzatZatMoxReader::setMinimumAttenuation(uchar value)
{
    return setByteParam(PARAM_MINIMUM_ATTENUATION, value);
}

int QzatZatMoxReader::setFrequencyOffset(uint offset)
{
    // The offset goes out as a three-byte field, while the modulator settings below take four.
    return setParam(PARAM_FREQUENCY_OFFSET, QzatByteField::bytes(offset, 3));
}

int QzatZatMoxReader::setDefaultFrequencyList(uchar list)
{
    return setByteParam(PARAM_DEFAULT_FREQUENCY_LIST, list);
}

int QzatZatMoxReader::setDefaultModulatorSettings(uint settings)
{
    return setParam(PARAM_DEFAULT_MODULATOR_SETTINGS, QzatByteField::bytes(settings, 4));
}

int QzatZatMoxReader::setLinkFrequency(uchar value)
{
    return setByteParam(PARAM_LINK_FREQUENCY, value);
}

int QzatZatMoxReader::setEpcSize(uchar size)
{
    return setByteParam(PARAM_EPC_SIZE, size);
}

int QzatZatMoxReader::setAntennaCount(uchar count)
{
    const int result = setByteParam(PARAM_ANTENNA_COUNT, count);
    // Listeners hear of the change only once the reader has accepted the new count.
    if (result == RESULT_OK)
        emit signatureChanged();
    return result;
}

int QzatZatMoxReader::getMaxAntennaCount(uchar &count)
{
    QByteArray value;
    const int result = getParam(PARAM_ANTENNA_COUNT, value);
    if (result != RESULT_OK)
        return result;
    // count is written only after both checks, so the caller's value survives a failure.
    if (value.size() != 1)
        return RESULT_NOK;
    count = uchar(value.at(0));
    return RESULT_OK;
}

int QzatZatMoxReader::setReflectedPowerSettings(uchar first, uchar second, ushort third)
{
    QByteArray value;
    value.append(char(first));
    value.append(char(second));
    value.append(QzatByteField::bytes(third, 2));
    return setParam(PARAM_REFLECTED_POWER_SETTINGS, value);
}

int QzatZatMoxReader::setFrequencyParam(uint frequency)
{
    // The same parameter takes the frequency and later delivers the measurement, which
    // measureReflectedPower() relies on for older readers.
    return setParam(PARAM_REFLECTED_POWER, QzatByteField::bytes(frequency, 3));
}

// Measures by one of three routes. From level 0x108 an analysis request carries the frequency and
// value, five bytes in all; level 0x107 gets the three frequency bytes only. Older readers have
// the frequency written to a parameter and the result read back from it, in that order, and value
// is not used.
int QzatZatMoxReader::measureReflectedPower(uint frequency, ushort value, uchar &result1,
                                            uchar &result2, uchar &result3)
{
    QByteArray measured;
    if (softwareLevel() >= 0x107) {
        QByteArray request = QzatByteField::bytes(frequency, 3);
        if (softwareLevel() >= 0x108)
            request.append(QzatByteField::bytes(value, 2));
        const int result
                = zatConnection->executeAnalysisFunction(ReflectedPowerFunction, request, measured);
        // The analysis call goes straight to the connection, so its result is reported here, on
        // failure too.
        handleResult(result);
        if (result != RESULT_OK)
            return result;
    } else {
        int result = setFrequencyParam(frequency);
        if (result != RESULT_OK)
            return result;
        result = getParam(PARAM_REFLECTED_POWER, measured);
        if (result != RESULT_OK)
            return result;
    }
    // Every route must deliver exactly three bytes; until then the caller's results are untouched.
    if (measured.size() != 3)
        return RESULT_NOK;
    result1 = uchar(measured.at(0));
    result2 = uchar(measured.at(1));
    result3 = uchar(measured.at(2));
    return RESULT_OK;
}

// --- Tag manipulator -----------------------------------------------------------------------

int QzatZatMoxReader::translateResult(int raw, int lastReturnCode)
{
    // The return code matters only for RESULT_NOK: with 0xA3 it becomes RESULT_TAG_ERROR_A3,
    // whereas a missing response stays RESULT_NO_RESPONSE whatever the code says. Raw results not
    // listed here become RESULT_NOK.
    switch (raw) {
    case RESULT_OK:
    case RESULT_DEVICE_CLOSED:
    case RESULT_NO_RESPONSE:
        return raw;
    case RESULT_NOK:
        switch (lastReturnCode) {
        case 0xA0:
            return RESULT_TAG_ERROR_A0;
        case 0xA1:
            return RESULT_TAG_ERROR_A1;
        case 0xA2:
            return RESULT_TAG_ERROR_A2;
        case 0xA3:
            return RESULT_TAG_ERROR_A3;
        case 0xA4:
            return RESULT_TAG_ERROR_A4;
        default:
            return RESULT_NOK;
        }
    default:
        return RESULT_NOK;
    }
}

int QzatZatMoxReader::translateResult(int raw) const
{
    return translateResult(raw, zatConnection->lastReturnCode());
}

// Repeats a command until it succeeds, meets a final tag error or has used its attempts. With
// three attempts, no response followed by A1 ends after the second and returns A1. With zero
// attempts nothing is sent and the result is RESULT_NOK.
int QzatZatMoxReader::runTagCommand(int attempts, const std::function<int()> &command)
{
    int raw = RESULT_NOK;
    int translated = RESULT_NOK;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        raw = command();
        // Read the status right away: it belongs to this attempt only.
        translated = translateResult(raw);
        if (!worthRetrying(translated))
            break;
    }
    // Intermediate failures are not reported: only the raw result of the last attempt gets here.
    handleResult(raw);
    return translated;
}

int QzatZatMoxReader::refuseTagCommand(const std::function<int()> &command)
{
    // The connection refuses these arguments before it sends, and its status byte is then
    // still the one of an earlier command, which must not turn into a tag error here.
    const int raw = command();
    handleResult(raw);
    // Code 0 matches none of the tag errors, so a refusal comes back as plain RESULT_NOK.
    return translateResult(raw, 0);
}

int QzatZatMoxReader::readFromTag(const QString &tagId, uchar bank, ushort address,
                                  const QByteArray &password, uchar count, QByteArray &data)
{
    QByteArray id;
    if (!tagIdFromText(tagId, &id))
        return RESULT_NOK;
    // The reply is collected in a local buffer, so data changes only on success, even after
    // several attempts.
    QByteArray read;
    const auto command
            = [&] { return zatConnection->readFromTag(id, bank, address, password, count, read); };
    // Only a four-byte password makes the command sendable; other lengths take the refusal path
    // and are not retried.
    const int result = password.size() == 4 ? runTagCommand(TagAttempts, command)
                                            : refuseTagCommand(command);
    if (result == RESULT_OK)
        data = read;
    return result;
}

int QzatZatMoxReader::writeToTag(const QString &tagId, uchar bank, ushort address,
                                 const QByteArray &password, const QByteArray &data, bool retry)
{
    QByteArray id;
    if (!tagIdFromText(tagId, &id))
        return RESULT_NOK;
    const auto command
            = [&] { return zatConnection->writeToTag(id, bank, address, password, data); };
    if (password.size() != 4)
        return refuseTagCommand(command);
    // With retry set, a write whose answer was lost may be sent again; without it there is exactly
    // one attempt.
    return runTagCommand(retry ? TagAttempts : 1, command);
}

int QzatZatMoxReader::readMultipleFromTag(const QString &tagId, const QList<uchar> &memBanks,
                                          const QList<ushort> &addresses,
                                          const QList<QByteArray> &passwords,
                                          const QList<uchar> &counts, QList<QByteArray> &data)
{
    QByteArray id;
    if (!tagIdFromText(tagId, &id))
        return RESULT_NOK;
    QList<QByteArray> read;
    const auto command = [&] {
        return zatConnection->readMultipleFromTag(id, memBanks, addresses, passwords, counts, read);
    };
    // The lists are parallel: entry i of each describes one read, so their lengths must agree. Two
    // banks with a single count are refused, and so is one password that is not four bytes long.
    // Four empty lists pass this check.
    const bool sendable = memBanks.size() == addresses.size() && memBanks.size() == passwords.size()
            && memBanks.size() == counts.size()
            && std::all_of(passwords.cbegin(), passwords.cend(),
                           [](const QByteArray &p) { return p.size() == 4; });
    const int result = sendable ? runTagCommand(TagAttempts, command) : refuseTagCommand(command);
    if (result == RESULT_OK)
        data = read;
    return result;
}

int QzatZatMoxReader::lockTag(const QString &tagId, uchar mode, uchar memory,
                              const QByteArray &password)
{
    QByteArray id;
    if (!tagIdFromText(tagId, &id))
        return RESULT_NOK;
    const auto command = [&] { return zatConnection->lockTag(id, mode, memory, password); };
    if (password.size() != 4)
        return refuseTagCommand(command);
    // Locking is repeated like reading, up to three attempts.
    return runTagCommand(TagAttempts, command);
}

int QzatZatMoxReader::killTag(const QString &tagId, const QByteArray &password)
{
    QByteArray id;
    if (!tagIdFromText(tagId, &id))
        return RESULT_NOK;
    const auto command = [&] { return zatConnection->killTag(id, 0, 0, password); };
    if (password.size() != 4)
        return refuseTagCommand(command);
    // A kill is sent once and not repeated, even when no response arrives.
    return runTagCommand(1, command);
}

// Common last step of the custom commands: one attempt, with the result translated as for other
// tag commands. reply is filled only on success and may be null when the caller needs no answer.
int QzatZatMoxReader::runCustomTagCommand(uchar id, const QByteArray &data, QByteArray *reply)
{
    QByteArray result;
    const int translated
            = runTagCommand(1, [&] { return zatConnection->customTagCommand(id, data, result); });
    if (translated == RESULT_OK && reply)
        *reply = result;
    return translated;
}

int QzatZatMoxReader::customTagCommand1(const QString &tagId, const QByteArray &data)
{
    QByteArray id;
    if (!tagIdFromText(tagId, &id))
        return RESULT_NOK;
    // Only the id carries a length byte; data follows as it is. Id 0A FF with data 01 is sent as
    // 02 0A FF 01.
    return runCustomTagCommand(1, withLength(id) + data, nullptr);
}

int QzatZatMoxReader::customTagCommand2(const QString &tagId, const QByteArray &data)
{
    QByteArray id;
    if (!tagIdFromText(tagId, &id))
        return RESULT_NOK;
    return runCustomTagCommand(2, withLength(id) + data, nullptr);
}

int QzatZatMoxReader::customTagCommand3(const QByteArray &a, uchar b, ushort c, const QByteArray &d,
                                        uchar e, const QByteArray &f)
{
    // Checked before the request is built, so on a wrong length nothing is sent and handleResult()
    // is not called.
    if (d.size() != 4)
        return RESULT_NOK;
    // The order of the appends is the message layout: a with its length, b, two bytes of c, four
    // of d, e, then f with its length.
    QByteArray request = withLength(a);
    request.append(char(b));
    request.append(QzatByteField::bytes(c, 2));
    request.append(d);
    request.append(char(e));
    request.append(withLength(f));
    return runCustomTagCommand(3, request, nullptr);
}

int QzatZatMoxReader::customTagCommand3Block(const QString &tagId, uchar b, const QByteArray &data)
{
    QByteArray id;
    if (!tagIdFromText(tagId, &id))
        return RESULT_NOK;
    QByteArray request = withLength(id);
    request.append(QByteArray::fromHex("03007f"));
    // The count covers b and data but not the padding: four data bytes give 5, three give 4.
    request.append(char(quint8(data.size() + 1)));
    request.append(char(b));
    request.append(data);
    // b and data together are brought to an even number of bytes; an even data size leaves them
    // odd, so one zero byte is added.
    if (data.size() % 2 == 0)
        request.append('\0');
    return runCustomTagCommand(3, request, nullptr);
}

int QzatZatMoxReader::customTagCommand4(const QString &tagId, QByteArray &result)
{
    QByteArray id;
    if (!tagIdFromText(tagId, &id))
        return RESULT_NOK;
    QByteArray reply;
    const int translated = runCustomTagCommand(4, withLength(id), &reply);
    if (translated != RESULT_OK)
        return translated;
    // Two bytes are required and further ones ignored; result keeps its old value when the reply
    // is shorter.
    if (reply.size() < 2) {
        warning(QStringLiteral("Custom Tag Command 4 - NOK - Reply too short: ")
                + QzatByteField::hex(reply));
        return RESULT_NOK;
    }
    result = reply.left(2);
    return RESULT_OK;
}

int QzatZatMoxReader::customTagCommand5(const QByteArray &a, uchar b, ushort c, const QByteArray &d,
                                        uchar e, QByteArray &result)
{
    // Here a has a fixed length of two and goes out without a length byte, unlike in command 3.
    if (a.size() != 2 || d.size() != 4)
        return RESULT_NOK;
    QByteArray request = a;
    request.append(char(b));
    request.append(QzatByteField::bytes(c, 2));
    request.append(d);
    request.append(char(e));
    QByteArray reply;
    const int translated = runCustomTagCommand(5, request, &reply);
    if (translated != RESULT_OK)
        return translated;
    // The first reply byte tells how many follow, and -1 marks an empty reply. 03 11 22 33 44
    // yields 11 22 33; a count larger than the bytes present is an error.
    const int n = reply.isEmpty() ? -1 : quint8(reply.at(0));
    if (n < 0 || reply.size() < 1 + n) {
        warning(QStringLiteral("Custom Tag Command 5 - NOK - Reply too short: ")
                + QzatByteField::hex(reply));
        return RESULT_NOK;
    }
    result = reply.mid(1, n);
    return RESULT_OK;
}

int QzatZatMoxReader::customTagCommand6(const QByteArray &a, uchar b, ushort c, const QByteArray &d,
                                        const QByteArray &f)
{
    if (a.size() != 2 || d.size() != 4)
        return RESULT_NOK;
    // Built like command 5, but with f and its length in place of e.
    QByteArray request = a;
    request.append(char(b));
    request.append(QzatByteField::bytes(c, 2));
    request.append(d);
    request.append(withLength(f));
    return runCustomTagCommand(6, request, nullptr);
}

int QzatZatMoxReader::customTagCommand8(const QByteArray &a, uchar b, ushort c, const QByteArray &d,
                                        uchar e, const QByteArray &f)
{
    if (a.size() != 2 || d.size() != 4)
        return RESULT_NOK;
    // Combines the layouts of commands 5 and 6: e is followed by f with its length.
    QByteArray request = a;
    request.append(char(b));
    request.append(QzatByteField::bytes(c, 2));
    request.append(d);
    request.append(char(e));
    request.append(withLength(f));
    return runCustomTagCommand(8, request, nullptr);
}

int QzatZatMoxReader::customTagCommand7(const QByteArray &a, const QByteArray &h,
                                        const QByteArray &d, uchar n, const QByteArray &bits,
                                        bool &flag, QByteArray &result)
{
    // Bits are rounded up to whole bytes: 12 bits need (12 + 7) / 8 = 2, and 0 bits need an empty
    // array.
    const int bitBytes = (n + 7) / 8;
    if (h.size() != 2 || d.size() != 4 || bits.size() != bitBytes) {
        trace(3, QStringLiteral("Custom Tag Command Handle - NOK - Data"));
        return RESULT_NOK;
    }
    // These three parts follow one another without length bytes; n then tells how many of the
    // appended bits count.
    QByteArray request = a + h + d;
    request.append(char(n));
    request.append(bits);
    QByteArray reply;
    const int translated = runCustomTagCommand(7, request, &reply);
    if (translated != RESULT_OK)
        return translated;
    // The reply holds a flag byte, a count and that many bytes: 01 02 AA BB gives flag true and
    // result AA BB. Both outputs are set only once the count has been checked against the reply
    // size.
    const int m = reply.size() < 2 ? -1 : quint8(reply.at(1));
    if (m < 0 || reply.size() < 2 + m) {
        warning(QStringLiteral("Custom Tag Command 7 - NOK - Reply too short: ")
                + QzatByteField::hex(reply));
        return RESULT_NOK;
    }
    flag = reply.at(0) == 1;
    result = reply.mid(2, m);
    return RESULT_OK;
}
