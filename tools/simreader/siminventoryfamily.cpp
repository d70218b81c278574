/*
 * Plays the tags in the field: inventories list them, tag commands read and change them. Reading,
 * writing, locking and killing follow one path: SimPayloadReader takes the request apart, findTag
 * looks the tag up by its EPC, the password is checked, and only then is the tag touched. Read and
 * write end in tagResult, which chooses between an immediate and a pending answer. The data lives
 * in SimReaderState; this object itself keeps only the ids of the running periodic events, so that
 * the next cyclic command can stop them.
 */
#include "siminventoryfamily.h"

#include "simcommandregistry.h"
#include "siminterrupt.h"
#include "simpayloadreader.h"
#include "simreadercontext.h"
#include "simreaderstate.h"
#include "simtageventbuilder.h"

namespace {

const int passwordSize = 4;

// Four zero bytes stand for no password set. An array of another length, an empty one included,
// does not count as blank.
bool isBlank(const QByteArray &password)
{
    return password == QByteArray(passwordSize, '\0');
}

// The pointer leads into state.tagsInField, so it holds only until that list changes, and callers
// write to the tag through it. Killed tags are passed over and so answer TagNotFound from then on.
// Of two live tags with the same EPC the first one is taken.
SimTagInField *findTag(SimReaderState &state, const QByteArray &epc)
{
    for (SimTagInField &tag : state.tagsInField) {
        if (!tag.killed && tag.epc == epc)
            return &tag;
    }
    return nullptr;
}

// 0 when the password opens the tag, else the tag status.
quint8 checkAccess(const SimTagInField &tag, const QByteArray &password)
{
    // A tag without an access password accepts whatever password the request carries.
    if (!isBlank(tag.accessPassword) && password != tag.accessPassword)
        return SimInventoryFamily::WrongPassword;
    return 0;
}

// The bytes of one memory area, or a tag status.
quint8 readArea(const SimTagInField &tag, quint8 bank, quint16 address, quint8 count,
                QByteArray *data)
{
    // A bank the tag does not have reads as empty, so only 0 bytes at address 0 can be read from
    // it.
    const QByteArray memory = tag.banks.value(bank);
    // The sum is an int and cannot wrap at 16 bits. A read may end exactly at the last byte:
    // address 8 and count 4 fit a bank of 12 bytes.
    if (int(address) + count > memory.size())
        return SimInventoryFamily::MemoryOverrun;
    *data = memory.mid(address, count);
    return 0;
}

// The result must already begin with its status byte, since it goes out bare. An id is used up
// only for a pending answer. Failures do not come through here: the callers answer them at once,
// even when results are set to be pending.
SimResponse tagResult(SimReaderState &state, const QByteArray &result)
{
    if (!state.tagResultsPending)
        return SimResponse::reply(result);
    return SimResponse::pending(state.nextPendingId++, result, state.pendingResultDelayMs);
}

} // namespace

// The lambdas capture this, so the object has to live as long as the registry may call them.
void SimInventoryFamily::registerHandlers(SimCommandRegistry &registry)
{
    registry.setHandler(0x10, 0x01, [this](const SimFrame &r, SimReaderContext &c) {
        return notification(r, c, true);
    });
    registry.setHandler(0x10, 0x02, [this](const SimFrame &r, SimReaderContext &c) {
        return notification(r, c, false);
    });
    registry.setHandler(0x50, 0x01, [this](const SimFrame &, SimReaderContext &c) {
        return singleInventory(c);
    });
    registry.setHandler(0x50, 0x02, [this](const SimFrame &r, SimReaderContext &c) {
        return cyclicInventory(r, c);
    });
    registry.setHandler(0x50, 0x03, [this](const SimFrame &r, SimReaderContext &c) {
        return readFromTag(r, c);
    });
    registry.setHandler(0x50, 0x04, [this](const SimFrame &r, SimReaderContext &c) {
        return writeToTag(r, c);
    });
    registry.setHandler(0x50, 0x05,
                        [this](const SimFrame &r, SimReaderContext &c) { return lockTag(r, c); });
    registry.setHandler(0x50, 0x06,
                        [this](const SimFrame &r, SimReaderContext &c) { return killTag(r, c); });
    registry.setHandler(0x50, 0x10, [this](const SimFrame &r, SimReaderContext &c) {
        return customTagCommand(r, c);
    });
    registry.setHandler(0x50, 0x20, [this](const SimFrame &r, SimReaderContext &c) {
        return readMultipleFromTag(r, c);
    });
    registry.setHandler(0x70, 0x01, [this](const SimFrame &r, SimReaderContext &c) {
        return applicationCommand(r, c);
    });
}

QByteArray SimInventoryFamily::tagEvent(const SimTagInField &tag)
{
    return SimTagEventBuilder().tagId(tag.epc).antenna(tag.antenna).items();
}

SimResponse SimInventoryFamily::notification(const SimFrame &request, SimReaderContext &context,
                                             bool on)
{
    if (request.payload.size() != 1)
        return SimResponse::failure(BadRequest);
    const quint8 id = quint8(request.payload.at(0));
    QList<quint8> &active = context.state().activeNotifications;
    // Removing the id first, also when it is switched on, keeps it from being listed twice.
    // Switching off an id that is not active succeeds as well.
    active.removeAll(id);
    if (on)
        active.append(id);
    return SimResponse::ok();
}

SimResponse SimInventoryFamily::singleInventory(SimReaderContext &context)
{
    const SimReaderState &state = context.state();
    QList<QByteArray> events;
    // Killed tags are left out before the total is taken, so the total counts the events of all
    // frames together. With 5 events and 2 per frame, the frames carry 2, 2 and 1, each with the
    // total 5.
    for (const SimTagInField &tag : state.tagsInField) {
        if (!tag.killed)
            events.append(tagEvent(tag));
    }
    const quint8 total = quint8(events.size());
    // A step of 0 would keep the loop below from ending.
    const int perFrame = qMax(1, state.tagsPerInventoryFrame);
    // Built outside the loop, so that an empty field still gets its answer, with a total of 0.
    SimResponse response = SimResponse::reply(
            SimTagEventBuilder::singleInventoryPayload(total, events.mid(0, perFrame)));
    for (int first = perFrame; first < events.size(); first += perFrame) {
        response.then(SimResponse::reply(
                SimTagEventBuilder::singleInventoryPayload(total, events.mid(first, perFrame))));
    }
    return response;
}

SimResponse SimInventoryFamily::cyclicInventory(const SimFrame &request, SimReaderContext &context)
{
    const QByteArray &payload = request.payload;
    // Only 01 means on; another single byte switches off. The five-byte form, with a time, is
    // accepted only together with 01.
    const bool on = payload.size() >= 1 && payload.at(0) == 0x01;
    if (payload.isEmpty() || (payload.size() != 1 && !(on && payload.size() == 5)))
        return SimResponse::failure(BadRequest);

    SimReaderState &state = context.state();
    // Has to come before new events are started: a second switch-on would otherwise leave the old
    // ones running, and each tag would report twice per interval.
    stopCyclicInventory(context);
    state.cyclicInventoryOn = on;
    if (!on) {
        state.activity = SimReaderState::Idle;
        return SimResponse::ok().then(
                SimResponse::frame(SimInterrupt::readerState(SimReaderState::Idle)));
    }
    // Without a time in the request, the one set earlier stays in the state.
    if (payload.size() == 5) {
        SimPayloadReader reader(payload.mid(1));
        // Two statements fix the order of the reads, as the high word comes first: 00 01 86 A0
        // gives 0x10000 + 0x86A0 = 100000 ms.
        state.cyclicInventoryTimeMs = quint32(reader.word()) << 16;
        state.cyclicInventoryTimeMs |= reader.word();
    }
    state.activity = SimReaderState::Scanning;
    // As a reader in front of its tags: the first round right after the scanning state, then
    // one every interval.
    SimResponse response = SimResponse::ok().then(
            SimResponse::frame(SimInterrupt::readerState(SimReaderState::Scanning)));
    // The field is read once, here: the set of periodic events follows the tags present when the
    // command arrives.
    for (const SimTagInField &tag : state.tagsInField) {
        if (tag.killed)
            continue;
        const SimFrame event = SimInterrupt::cyclicInventory(tagEvent(tag));
        response = response.then(SimResponse::frame(event));
        // The id is kept for stopCyclicInventory; the interval is held at 1 ms or more.
        m_cyclicEvents.append(context.startPeriodic(event, qMax(1, state.cyclicTagIntervalMs)));
    }
    return response;
}

// Does nothing when no inventory runs, since the list is empty then. Clearing it keeps ids already
// stopped from being stopped again.
void SimInventoryFamily::stopCyclicInventory(SimReaderContext &context)
{
    for (const int id : qAsConst(m_cyclicEvents))
        context.stopPeriodic(id);
    m_cyclicEvents.clear();
}

SimResponse SimInventoryFamily::readFromTag(const SimFrame &request, SimReaderContext &context)
{
    // The calls must stay in this order, as each takes its field where the last one ended. A field
    // that does not fit makes ok() fail for the rest of the request, so one check after the last
    // read is enough; atEnd() also refuses surplus bytes.
    SimPayloadReader reader(request.payload);
    const QByteArray epc = reader.delimited();
    const quint8 bank = reader.byte();
    const quint16 address = reader.word();
    const QByteArray password = reader.bytes(passwordSize);
    const quint8 count = reader.byte();
    if (!reader.ok() || !reader.atEnd())
        return SimResponse::failure(BadRequest);

    SimReaderState &state = context.state();
    const SimTagInField *tag = findTag(state, epc);
    if (!tag)
        return SimResponse::failure(TagNotFound);
    quint8 status = checkAccess(*tag, password);
    QByteArray data;
    // The password goes first: if it is wrong, that is the status reported, even when the area is
    // out of range too.
    if (!status)
        status = readArea(*tag, bank, address, count, &data);
    if (status)
        return SimResponse::failure(status);
    // The status byte is written by hand because tagResult adds none. The length fits its byte, as
    // count is a single byte itself.
    return tagResult(state, QByteArray(1, '\0') + char(data.size()) + data);
}

SimResponse SimInventoryFamily::writeToTag(const SimFrame &request, SimReaderContext &context)
{
    SimPayloadReader reader(request.payload);
    const QByteArray epc = reader.delimited();
    const quint8 bank = reader.byte();
    const quint16 address = reader.word();
    const QByteArray password = reader.bytes(passwordSize);
    const QByteArray data = reader.delimited();
    if (!reader.ok() || !reader.atEnd())
        return SimResponse::failure(BadRequest);

    SimReaderState &state = context.state();
    SimTagInField *tag = findTag(state, epc);
    if (!tag)
        return SimResponse::failure(TagNotFound);
    if (const quint8 status = checkAccess(*tag, password))
        return SimResponse::failure(status);
    // A mode other than 0 blocks writing; a bank never locked gives 0. Reads do not look at the
    // locks.
    if (tag->locks.value(bank) != 0)
        return SimResponse::failure(MemoryLocked);
    // Creates the bank when the tag lacks it, so it must follow the checks: a refused write leaves
    // the tag unchanged.
    QByteArray &memory = tag->banks[bank];
    // Unlike a read, a write may pass the end, and the gap is filled with zeros: 3 bytes at
    // address 6 of a 4-byte bank make it 9 long, with bytes 4 and 5 zero. The replace below then
    // keeps the size.
    if (memory.size() < address + data.size())
        memory.append(QByteArray(address + data.size() - memory.size(), '\0'));
    memory.replace(address, data.size(), data);
    return tagResult(state, QByteArray(1, '\0'));
}

SimResponse SimInventoryFamily::lockTag(const SimFrame &request, SimReaderContext &context)
{
    SimPayloadReader reader(request.payload);
    const QByteArray epc = reader.delimited();
    const quint8 mode = reader.byte();
    const quint8 memory = reader.byte();
    const QByteArray password = reader.bytes(passwordSize);
    if (!reader.ok() || !reader.atEnd())
        return SimResponse::failure(BadRequest);

    SimTagInField *tag = findTag(context.state(), epc);
    if (!tag)
        return SimResponse::failure(TagNotFound);
    if (const quint8 status = checkAccess(*tag, password))
        return SimResponse::failure(status);
    // Replaces the earlier mode, so mode 0 opens the bank to writeToTag again. The answer is
    // immediate even when tag results are pending.
    tag->locks[memory] = mode;
    return SimResponse::ok();
}

SimResponse SimInventoryFamily::killTag(const SimFrame &request, SimReaderContext &context)
{
    SimPayloadReader reader(request.payload);
    const QByteArray epc = reader.delimited();
    // Read only to reach the password behind it; the value has no effect.
    reader.byte(); // rfu and recom
    const QByteArray password = reader.bytes(passwordSize);
    if (!reader.ok() || !reader.atEnd())
        return SimResponse::failure(BadRequest);

    SimTagInField *tag = findTag(context.state(), epc);
    if (!tag)
        return SimResponse::failure(TagNotFound);
    // A tag without a kill password cannot be killed.
    if (isBlank(tag->killPassword) || password != tag->killPassword)
        return SimResponse::failure(WrongPassword);
    // The tag stays in the list with its data; the flag alone hides it from findTag and from later
    // inventories.
    tag->killed = true;
    return SimResponse::ok();
}

SimResponse SimInventoryFamily::customTagCommand(const SimFrame &request, SimReaderContext &context)
{
    if (request.payload.isEmpty())
        return SimResponse::failure(BadRequest);
    // The first byte picks the result and the rest is ignored. An id without a result gets the
    // status byte alone.
    return SimResponse::ok(context.state().customTagResults.value(quint8(request.payload.at(0))));
}

SimResponse SimInventoryFamily::readMultipleFromTag(const SimFrame &request,
                                                    SimReaderContext &context)
{
    SimPayloadReader reader(request.payload);
    const QByteArray epc = reader.delimited();
    if (!reader.ok())
        return SimResponse::failure(BadRequest);
    const SimTagInField *tag = findTag(context.state(), epc);
    if (!tag)
        return SimResponse::failure(TagNotFound);

    QByteArray reply(1, '\0');
    // Each area takes 8 bytes: bank, address, password and count. A shorter tail makes ok() fail,
    // so the loop always ends. A request without areas is answered with 00 alone.
    while (!reader.atEnd()) {
        const quint8 bank = reader.byte();
        const quint16 address = reader.word();
        const QByteArray password = reader.bytes(passwordSize);
        const quint8 count = reader.byte();
        if (!reader.ok())
            return SimResponse::failure(BadRequest);
        quint8 status = checkAccess(*tag, password);
        QByteArray data;
        if (!status)
            status = readArea(*tag, bank, address, count, &data);
        // One failing area discards the data gathered so far; the answer is then just its status.
        if (status)
            return SimResponse::failure(status);
        reply.append(char(data.size()));
        reply.append(data);
    }
    return SimResponse::reply(reply);
}

SimResponse SimInventoryFamily::applicationCommand(const SimFrame &request,
                                                   SimReaderContext &context)
{
    SimReaderState &state = context.state();
    // Recorded before anything else and whatever it holds, an empty payload included.
    state.applicationCommands.append(request.payload);
    const QByteArray result = QByteArray(1, '\0') + state.applicationResult;
    if (!state.applicationResultsPending)
        return SimResponse::reply(result);
    // Draws its id from the same counter as tagResult and waits the same delay.
    return SimResponse::pending(state.nextPendingId++, result, state.pendingResultDelayMs);
}
