// The inventory, tag and application commands of the ZAT connection.

#include "qzatbytefield.h"
#include "qzatprotocolhandlerzat.h"

#include <QBitArray>

#include "qzatzatpasswordmask.h"

namespace {

// A command is named by its group and its id together. The id 0x01 occurs in the notification, tag
// and application groups alike, so an id means nothing without the group it is sent with.
const uchar notificationGroup = 0x10;
const uchar activateNotificationId = 0x01;
const uchar deactivateNotificationId = 0x02;

const uchar tagGroup = 0x50;
const uchar singleInventoryId = 0x01;
const uchar cyclicInventoryId = 0x02;
const uchar readFromTagId = 0x03;
const uchar writeToTagId = 0x04;
const uchar lockTagId = 0x05;
const uchar killTagId = 0x06;
const uchar customTagCommandId = 0x10;
const uchar readMultipleFromTagId = 0x20;

const uchar applicationGroup = 0x70;
const uchar applicationCommandId = 0x01;

// Passwords go into a payload with no length byte before them. One of another size would shift the
// fields behind it, such as the count in a read, so the commands below refuse it before anything
// is sent.
const int passwordSize = 4;
const uchar statusOk = 0x00;
// Not a failure: the command was accepted and its outcome follows later, under the handle in the
// second byte of the same reply.
const uchar statusPending = 0x01;

// A tag id as the reader delimits it. Ids over 255 bytes make the payload too long for a
// frame, so sendCommand refuses them before the wrong length byte could go out.
QByteArray delimitedTagId(const QByteArray &tagId)
{
    // An id of 12 bytes gives 0x0C and then the 12 bytes. An empty id still gives its length byte,
    // 0x00, so the fields after it keep their place.
    return char(tagId.size()) + tagId;
}

// The count of bytes announced in byte 1 and the bytes from byte 2 on; false when the data
// is shorter than announced. A status byte alone reads as no data.
bool takeTagData(const QByteArray &result, QByteArray *data)
{
    // This also lets an empty result through as no data. The status itself is not looked at here,
    // so the caller must have checked it before.
    if (result.size() < 2) {
        data->clear();
        return true;
    }
    const int count = uchar(result.at(1));
    // The bytes 00 02 AA BB announce 2 and have the 4 bytes needed, while 00 03 AA BB would need 5
    // and fails. On failure the output is left as it was, and bytes beyond the announced count are
    // ignored.
    if (result.size() < 2 + count)
        return false;
    *data = result.mid(2, count);
    return true;
}

// Entries of a length byte and that many bytes each, from offset on to the end of the bytes;
// false when an entry runs past the end.
bool takeEntries(const QByteArray &bytes, int offset, QList<QByteArray> *entries)
{
    // When a later entry turns out broken, the list keeps the entries before it, so a caller
    // should pass a local list and hand it on only after success.
    entries->clear();
    while (offset < bytes.size()) {
        const int length = uchar(bytes.at(offset));
        // Checked before the cut because mid would quietly return a shorter entry. With 00 02 AA
        // BB 01 CC and offset 1, the offset goes 1, 4, 6 and the entries are AA BB and CC. A zero
        // length gives an empty entry and still moves on by one byte, so the loop ends.
        if (offset + 1 + length > bytes.size())
            return false;
        entries->append(bytes.mid(offset + 1, length));
        offset += 1 + length;
    }
    return true;
}

} // namespace

void QzatProtocolHandlerZAT::traceSentBytes(const QByteArray &data) const
{
    // Frames in which no byte is marked as part of a password take the base class's trace
    // unchanged; the others get the masked dump below.
    if (QzatZatPasswordMask::passwordBytes(data).count(true) == 0) {
        QzatProtocolHandler::traceSentBytes(data);
        return;
    }
    // The same line as traceBytes gives, with the password bytes masked.
    trace(6,
          QStringLiteral("Sent ") + QString::number(data.size()) + QStringLiteral(" Bytes: ")
                  + QzatZatPasswordMask::dump(data, QStringLiteral("0x%1 ")));
}

// Handles a command that was first announced as pending and then ended badly. It logs both the
// announcement and the later result, but the stored return code comes from the result, since the
// announcement's status says just that the command was pending.
int QzatProtocolHandlerZAT::rejectResult(const QString &name, const QByteArray &reply,
                                         const QByteArray &result)
{
    warning(name + QStringLiteral(" - NOK - Payl"));
    warning(QStringLiteral(" Sent: ") + sentFrameText() + QStringLiteral(" | Recvd: ")
            + QzatByteField::hex(reply) + QStringLiteral(" | Recvd: ")
            + QzatByteField::hex(result));
    m_lastReturnCode = statusOf(result);
    return RESULT_NOK;
}

// Picks the log form by how the result arrived. An empty announcement means it came in the direct
// reply; otherwise the announcement is logged along with it.
int QzatProtocolHandlerZAT::rejectMalformed(const QString &name, const QByteArray &result,
                                            const QByteArray &announcement)
{
    return announcement.isEmpty() ? rejectReply(name, result, statusOf(result))
                                  : rejectResult(name, announcement, result);
}

// Hides from the tag commands whether the reader answered at once or later. On RESULT_OK the
// result starts with the status byte statusOk in both cases, and the announcement is empty for a
// direct answer or holds the two-byte pending reply. On failure neither output is touched.
int QzatProtocolHandlerZAT::exchangeTagCommand(uchar cmd2, const QByteArray &payload, int timeoutMs,
                                               const QString &name, QByteArray &result,
                                               QByteArray &announcement)
{
    QByteArray reply;
    int code = sendCommandWaitForResponse(tagGroup, cmd2, payload, timeoutMs, name, reply);
    if (code != RESULT_OK)
        return code;
    // Must come before the status is read, as at(0) on an empty array is out of range.
    if (reply.isEmpty())
        return rejectReply(name, reply, 0);
    if (uchar(reply.at(0)) == statusOk) {
        result = reply;
        announcement.clear();
        return RESULT_OK;
    }
    if (uchar(reply.at(0)) != statusPending)
        return rejectReply(name, reply, statusOf(reply));

    warning(name + QStringLiteral(" - OK - Result Pending"));
    // A pending reply is exactly the status and the handle: 01 2A means that the outcome will
    // arrive under handle 0x2A. With any other size there is no handle to rely on, so no wait is
    // started.
    if (reply.size() != 2)
        return rejectReply(name, reply, statusPending);
    QByteArray operationResult;
    code = waitForPendingResult(uchar(reply.at(1)), pendingTimeoutMs, name, operationResult);
    if (code != RESULT_OK) {
        // Adds the sent frame and the announcement to the log, then passes the code of the wait on
        // unchanged.
        warning(QStringLiteral(" Sent: ") + sentFrameText() + QStringLiteral(" | Recvd: ")
                + QzatByteField::hex(reply));
        return code;
    }
    // A result that arrived in time may still report that the operation failed, so its own status
    // is checked as well.
    if (operationResult.isEmpty() || uchar(operationResult.at(0)) != statusOk)
        return rejectResult(name, reply, operationResult);
    result = operationResult;
    announcement = reply;
    return RESULT_OK;
}

int QzatProtocolHandlerZAT::activateNotification(uchar id)
{
    const QString name = QStringLiteral("Activate Notfication");
    trace(1,
          name + QStringLiteral(" - Trying to activate notifcation: Id = ") + QString::number(id));
    // The payload is the single id byte, and the answer is handled as a plain status reply.
    return statusCommand(notificationGroup, activateNotificationId, QByteArray(1, char(id)),
                         responseTimeoutMs, name, name, statusReply,
                         name + QStringLiteral(" - OK"));
}

int QzatProtocolHandlerZAT::deactivateNotification(uchar id)
{
    const QString name = QStringLiteral("Deactivate Notfication");
    trace(1,
          name + QStringLiteral(" - Trying to deactivate notifcation: Id = ")
                  + QString::number(id));
    // Same payload as for activation; the command id alone tells the reader which of the two is
    // meant.
    return statusCommand(notificationGroup, deactivateNotificationId, QByteArray(1, char(id)),
                         responseTimeoutMs, name, name, statusReply,
                         name + QStringLiteral(" - OK"));
}

// Sends one command and then gathers reply frames until the number of tags announced by the reader
// has arrived. Tags are appended as they are parsed, so after a failure in a later frame the list
// holds those read up to then.
int QzatProtocolHandlerZAT::doSingleInventory(QList<QzatGlobal::TagEvent> &tags)
{
    const QString name = QStringLiteral("Single Inventory");
    trace(1, name + QStringLiteral(" - Trying to do an inventory"));
    // Straight through sendCommand: the inventory's replies come as several frames.
    const int sent = sendCommand(tagGroup, singleInventoryId, QByteArray());
    if (sent != 0)
        return sent;

    // Cleared after the command has gone out, so a failed send leaves the caller's list as it was.
    tags.clear();
    quint8 received = 0;
    // The frames of one inventory all answer the same command, so one key serves for the whole
    // loop.
    const int key = commandKey(tagGroup, singleInventoryId);
    for (;;) {
        bool ok = false;
        // The timeout starts anew for each frame, so an inventory of several frames may take
        // longer in total than responseTimeoutMs.
        const QByteArray frame = responseQueue.waitForMessage(key, uint(responseTimeoutMs), &ok);
        if (!ok) {
            error(name + QStringLiteral(" - NOK - Resp | Sent: ") + sentFrameText());
            return RESULT_NO_RESPONSE;
        }
        // The status, the inventory's total and this frame's count must all be there.
        if (frame.isEmpty() || uchar(frame.at(0)) != statusOk || frame.size() < 3)
            return rejectReply(name, frame, statusOf(frame));
        const quint8 total = quint8(frame.at(1));
        const quint8 inFrame = quint8(frame.at(2));
        // The entries start behind the status, the total and the frame's count; each is a length
        // byte followed by the tag event.
        int offset = 3;
        for (int i = 0; i < inFrame; ++i) {
            // The first test guards the second, which reads the length byte at the offset.
            // Together they make sure that the entry lies wholly inside the frame before it is cut
            // out.
            if (offset >= frame.size() || offset + 1 + uchar(frame.at(offset)) > frame.size())
                return rejectReply(name, frame, statusOf(frame));
            const int length = uchar(frame.at(offset));
            bool parsed = false;
            const QzatGlobal::TagEvent tag = parseTagEvent(frame.mid(offset + 1, length), &parsed);
            if (!parsed)
                return RESULT_NOK;
            tags.append(tag);
            offset += 1 + length;
        }
        received = quint8(received + inFrame);
        // With a total of 5, a frame of 2 tags leaves the loop waiting and a further frame of 3
        // ends it. When no tag was found, a total of 0 ends it on the first frame.
        if (received >= total) {
            trace(1, name + QStringLiteral(" - OK"));
            return RESULT_OK;
        }
    }
}

int QzatProtocolHandlerZAT::setCyclicInventory(bool on, ulong time)
{
    const QString name = QStringLiteral("Cyclic Inventory");
    trace(1,
          name + QStringLiteral(" - Trying to set cyclic inventory to ")
                  + QString::number(on ? 1 : 0));
    QByteArray payload(1, char(on ? 0x01 : 0x00));
    // The time is sent just when switching on with a value other than zero. Otherwise the payload
    // is the on/off byte alone, and a time passed with off is ignored.
    if (on && time != 0)
        QzatByteField::append32(payload, quint32(time));
    return statusCommand(tagGroup, cyclicInventoryId, payload, responseTimeoutMs, name, name,
                         statusReply, name + QStringLiteral(" - OK"));
}

int QzatProtocolHandlerZAT::readFromTag(const QByteArray &tagId, uchar memBank, ushort address,
                                        const QByteArray &password, uchar count, QByteArray &data)
{
    const QString name = QStringLiteral("Read From Tag");
    trace(1,
          name + QStringLiteral(" - Trying to read from tag ") + QzatByteField::hex(tagId)
                  + QStringLiteral(" from memory bank ") + QString::number(memBank)
                  + QStringLiteral(" and address ") + QString::number(address)
                  + QStringLiteral(" the count ") + QString::number(count));
    if (password.size() != passwordSize) {
        error(name + QStringLiteral(" - NOK - Data"));
        return RESULT_NOK;
    }
    // The order is fixed: delimited id, bank, address, password, count.
    QByteArray payload = delimitedTagId(tagId);
    payload.append(char(memBank));
    QzatByteField::append16(payload, address);
    payload.append(password);
    payload.append(char(count));

    QByteArray result;
    QByteArray announcement;
    const int code = exchangeTagCommand(readFromTagId, payload, 4 * responseTimeoutMs, name, result,
                                        announcement);
    if (code != RESULT_OK)
        return code;
    QByteArray read;
    // Fewer bytes than the reply announces: nothing is read past its end.
    if (!takeTagData(result, &read))
        return rejectMalformed(name, result, announcement);
    // Assigned after the reply has been taken apart completely, so the caller's data survives a
    // failed read.
    data = read;
    trace(1,
          name + QStringLiteral(" - OK : Read the data from the tag: ") + QzatByteField::hex(data));
    return RESULT_OK;
}

int QzatProtocolHandlerZAT::writeToTag(const QByteArray &tagId, uchar memBank, ushort address,
                                       const QByteArray &password, const QByteArray &data)
{
    const QString name = QStringLiteral("Write To Tag");
    // The trace names the target and the bytes to write but leaves the password out.
    traceBytes(1,
               name + QStringLiteral(" - Trying to write to tag ") + QzatByteField::hex(tagId)
                       + QStringLiteral(" at bank ") + QString::number(memBank)
                       + QStringLiteral(" and address ") + QString::number(address)
                       + QStringLiteral(" the bytes "),
               data, QStringLiteral("0x%1 "));
    if (password.size() != passwordSize) {
        trace(1, name + QStringLiteral(" - NOK - Data"));
        return RESULT_NOK;
    }
    // Starts like the payload of a read, but ends with the data behind its length byte.
    QByteArray payload = delimitedTagId(tagId);
    payload.append(char(memBank));
    QzatByteField::append16(payload, address);
    payload.append(password);
    // Data over 255 bytes cannot fit into the frame either; sendCommand refuses it.
    payload.append(char(data.size()));
    payload.append(data);

    QByteArray result;
    QByteArray announcement;
    const int code = exchangeTagCommand(writeToTagId, payload, 4 * responseTimeoutMs, name, result,
                                        announcement);
    // exchangeTagCommand has already checked the status, and a write returns nothing further, so
    // the result bytes are not examined.
    if (code == RESULT_OK)
        trace(1, name + QStringLiteral(" - OK"));
    return code;
}

// Common path of lockTag and killTag, whose payloads differ just in the fields between the tag id
// and the password.
int QzatProtocolHandlerZAT::passwordTagCommand(uchar cmd2, const QString &name,
                                               const QString &trying, const QByteArray &tagId,
                                               const QByteArray &fields, const QByteArray &password)
{
    trace(1, name + trying);
    if (password.size() != passwordSize) {
        error(name + QStringLiteral(" - NOK - Data"));
        return RESULT_NOK;
    }
    // For a tag id of 12 bytes, a lock with its two field bytes makes 1 + 12 + 2 + 4 = 19 bytes of
    // payload, and a kill with one field byte makes 18.
    return statusCommand(tagGroup, cmd2, delimitedTagId(tagId) + fields + password,
                         2 * responseTimeoutMs, name, name, statusReply,
                         name + QStringLiteral(" - OK"));
}

int QzatProtocolHandlerZAT::lockTag(const QByteArray &tagId, uchar mode, uchar memory,
                                    const QByteArray &password)
{
    // The mode must come before the memory.
    QByteArray fields(1, char(mode));
    fields.append(char(memory));
    return passwordTagCommand(lockTagId, QStringLiteral("Lock Tag"),
                              QStringLiteral(" - Trying to lock tag ") + QzatByteField::hex(tagId)
                                      + QStringLiteral(" with the mode ") + QString::number(mode)
                                      + QStringLiteral(" the memory ") + QString::number(memory),
                              tagId, fields, password);
}

int QzatProtocolHandlerZAT::killTag(const QByteArray &tagId, uchar rfu, uchar recom,
                                    const QByteArray &password)
{
    // Both values share one byte, rfu in the upper four bits and recom in the lower four. An rfu
    // of 1 and a recom of 5 give 0x15. Higher bits of either value are dropped, while the trace
    // below shows them as passed.
    const QByteArray fields(1, char((rfu * 16 + (recom & 0x0F)) & 0xFF));
    return passwordTagCommand(killTagId, QStringLiteral("Kill Tag"),
                              QStringLiteral(" - Trying to kill tag ") + QzatByteField::hex(tagId)
                                      + QStringLiteral(" with the rfu ") + QString::number(rfu)
                                      + QStringLiteral(" the recom ") + QString::number(recom),
                              tagId, fields, password);
}

int QzatProtocolHandlerZAT::customTagCommand(uchar commandId, const QByteArray &data,
                                             QByteArray &result)
{
    // Two hex digits with a leading zero, so command 5 appears as 05 in the log name.
    const QString idText = QStringLiteral("%1").arg(uint(commandId), 2, 16, QLatin1Char('0'));
    const QString name = QStringLiteral("Custom Tag Command ") + idText;
    trace(1,
          name + QStringLiteral(" - Trying to execute custom tag command ")
                  + QString::number(commandId) + QStringLiteral(" with data ")
                  + QzatByteField::hex(data));
    QByteArray reply;
    // The custom command's own id travels as the first payload byte, ahead of its data; the
    // reader's command id stays customTagCommandId.
    const int code = exchangeCommand(
            tagGroup, customTagCommandId, char(commandId) + data, 2 * responseTimeoutMs, name,
            QStringLiteral("Custom Tag Command") + idText, statusReply, reply);
    if (code != RESULT_OK)
        return code;
    // Drops the status byte, so a reply of the status alone gives an empty result.
    result = reply.mid(1);
    trace(1, name + QStringLiteral(" - OK : Result data: ") + QzatByteField::hex(result));
    return RESULT_OK;
}

// The four lists run in parallel: index i in each of them describes the same read. The caller's
// data is replaced after the entire reply has been split.
int QzatProtocolHandlerZAT::readMultipleFromTag(const QByteArray &tagId,
                                                const QList<uchar> &memBanks,
                                                const QList<ushort> &addresses,
                                                const QList<QByteArray> &passwords,
                                                const QList<uchar> &counts, QList<QByteArray> &data)
{
    const QString name = QStringLiteral("Read Multiple From Tag");
    const int entries = memBanks.size();
    // Equal sizes are what allow the loops below to use one index for all four lists.
    if (addresses.size() != entries || passwords.size() != entries || counts.size() != entries) {
        error(name + QStringLiteral(" - NOK - Data"));
        return RESULT_NOK;
    }
    trace(1, name + QStringLiteral(" - Trying to read from tag ") + QzatByteField::hex(tagId));
    for (int i = 0; i < entries; ++i) {
        trace(1,
              QStringLiteral("     From memory bank ") + QString::number(memBanks.at(i))
                      + QStringLiteral(" and address ") + QString::number(addresses.at(i))
                      + QStringLiteral(" the count ") + QString::number(counts.at(i)));
    }

    QByteArray payload = delimitedTagId(tagId);
    for (int i = 0; i < entries; ++i) {
        // Checked while the payload is being built, but still before the exchange, so one bad
        // password means that none of the reads is sent.
        if (passwords.at(i).size() != passwordSize) {
            trace(1, name + QStringLiteral(" - NOK - Data"));
            return RESULT_NOK;
        }
        payload.append(char(memBanks.at(i)));
        QzatByteField::append16(payload, addresses.at(i));
        payload.append(passwords.at(i));
        payload.append(char(counts.at(i)));
    }

    QByteArray reply;
    const int code = exchangeCommand(tagGroup, readMultipleFromTagId, payload,
                                     4 * responseTimeoutMs, name, name, statusReply, reply);
    if (code != RESULT_OK)
        return code;
    // Splitting starts at offset 1 to skip the status byte. The entries carry just a length and
    // bytes, with no bank or address.
    QList<QByteArray> read;
    // An entry that runs past the end of the reply makes the whole reply unreadable.
    if (!takeEntries(reply, 1, &read))
        return rejectReply(name, reply, statusOk);
    data = read;
    trace(1, name + QStringLiteral(" - OK : Read the data from the tag:"));
    for (const QByteArray &entry : qAsConst(data))
        trace(1, QStringLiteral("     -> ") + QzatByteField::hex(entry));
    return RESULT_OK;
}

// Follows the same two steps as exchangeTagCommand, a direct answer or a pending one, but waits on
// the pending queue itself and hands out the result without its status byte. The result is left
// alone on failure.
int QzatProtocolHandlerZAT::applicationCommand(const QByteArray &command, QByteArray &result)
{
    const QString name = QStringLiteral("App Command");
    trace(1,
          name + QStringLiteral(" - Trying to send application command ")
                  + QzatByteField::hex(command));
    QByteArray reply;
    const int code = sendCommandWaitForResponse(applicationGroup, applicationCommandId, command,
                                                responseTimeoutMs, name, reply);
    if (code != RESULT_OK)
        return code;
    const uchar status = statusOf(reply);
    // The empty test stands on its own so that a reply without a status byte cannot pass as either
    // status.
    if (reply.isEmpty() || (status != statusOk && status != statusPending))
        return rejectReply(name, reply, status);
    if (status == statusOk) {
        result = reply.mid(1);
        trace(1, name + QStringLiteral(" - OK"));
        return RESULT_OK;
    }

    warning(name + QStringLiteral(" - OK - Result Pending"));
    if (reply.size() != 2)
        return rejectReply(name, reply, statusPending);
    bool ok = false;
    // The handle from the announcement is the key under which the late result is awaited.
    const QByteArray operationResult
            = pendingQueue.waitForMessage(uchar(reply.at(1)), uint(pendingTimeoutMs), &ok);
    if (!ok) {
        warning(name + QStringLiteral(" - NOK - Pending Resp"));
        warning(QStringLiteral(" Sent: ") + sentFrameText() + QStringLiteral(" | Recvd: ")
                + QzatByteField::hex(reply));
        return RESULT_NO_RESPONSE;
    }
    // Arriving is not enough: an empty result or one with another status counts as a failed
    // command.
    if (operationResult.isEmpty() || uchar(operationResult.at(0)) != statusOk)
        return rejectResult(name, reply, operationResult);
    result = operationResult.mid(1);
    trace(1, name + QStringLiteral(" - OK"));
    return RESULT_OK;
}

// Drops just the result bytes. It still waits for a pending outcome and returns the same codes as
// applicationCommand.
int QzatProtocolHandlerZAT::applicationCommandNoResult(const QByteArray &command)
{
    QByteArray ignored;
    return applicationCommand(command, ignored);
}
