/*
 * Answers the boot loader message of the simulated reader: a start frame opens a transfer, data
 * frames carry the image, and a normal reply is a marker, the flow counter and a flag.
 * bootloaderMessage sorts by the first payload byte and hands over to onStart or onData. They
 * share SimBootloaderState, where nextFrame is the block awaited (negative: a start is needed
 * first), flow the counter the next data frame must carry, and lastReply what a repeat request
 * gets. Faults queued there by frame number bend single steps.
 */
#include "simbootloaderfamily.h"

#include "simcommandregistry.h"

namespace {

const quint8 SystemGroup = 0x03;
const quint8 BootloaderMessage = 0xFF;

const quint8 StartFrame = 0x55;
const quint8 DataFrame = 0x88;
const quint8 RepeatRequest = 0x33;

const int HeaderSize = 12;
const int StartBlockOffset = 1 + HeaderSize + 4;
const int DataOffset = 65;
const int BlockSize = 240;

int lastFrameIndex(const QByteArray &image)
{
    // An image of 545 bytes holds 480 of data, two full blocks, so the last index is 1; one byte
    // more opens block 2.
    const int data = image.size() - DataOffset;
    return data % BlockSize != 0 ? data / BlockSize : data / BlockSize - 1;
}

// The flow counter steps (possibly backwards) within 0 to flowModulo - 1.
quint8 stepped(const SimBootloaderState &b, int steps)
{
    // The second modulo is needed because a C++ remainder keeps the sign: flow 1 stepped by -3
    // with modulo 4 gives -2, then 2. The bound rules out division by zero and keeps the result
    // within a byte.
    const int modulo = qBound(1, b.flowModulo, 256);
    return quint8(((int(b.flow) + steps) % modulo + modulo) % modulo);
}

QByteArray answer(quint8 flow, quint8 flag)
{
    QByteArray reply;
    reply.append(char(SimBootloaderFamily::ReplyMarker));
    reply.append(char(flow));
    reply.append(char(flag));
    return reply;
}

// The fault set for this frame, taken out so that it fires once.
bool takeFault(SimBootloaderState &b, int frame, SimBootloaderState::Fault *fault)
{
    // Only the first match goes; a second fault for the same frame waits until that frame is tried
    // again.
    for (int i = 0; i < b.faults.size(); ++i) {
        if (b.faults.at(i).frame == frame) {
            *fault = b.faults.takeAt(i);
            return true;
        }
    }
    return false;
}

void takeData(SimBootloaderState &b, const QByteArray &block)
{
    // The place follows from nextFrame, so callers take the block before they advance it: frame 2
    // lands at 480. A frame sent again overwrites its bytes but gets another entry in takenFrames.
    const int offset = b.nextFrame * BlockSize;
    if (b.receivedData.size() < offset + block.size())
        b.receivedData.resize(offset + block.size());
    b.receivedData.replace(offset, block.size(), block);
    b.takenFrames.append(b.nextFrame);
}

// The acknowledgement of a frame just taken: FINISH after the image's last frame.
QByteArray acknowledge(SimBootloaderState &b)
{
    // nextFrame and flow must already be advanced: with last index 1, taking frame 1 makes
    // nextFrame 2 and finishes.
    if (b.nextFrame > lastFrameIndex(b.image)) {
        b.finished = true;
        return answer(b.flow, SimBootloaderFamily::FlagFinish);
    }
    return answer(b.flow, SimBootloaderFamily::FlagOk);
}

QByteArray onStart(SimBootloaderState &b, const QByteArray &message)
{
    // The flow counter is not reset; the reply tells the sender which value its first data frame
    // must carry.
    b.receivedStart = message.mid(1, HeaderSize) + message.mid(StartBlockOffset);
    b.nextFrame = 0;
    b.finished = false;
    return answer(b.flow, SimBootloaderFamily::FlagOk);
}

QByteArray onData(SimBootloaderState &b, const QByteArray &message, bool *silent)
{
    if (b.nextFrame < 0)
        return answer(b.flow, SimBootloaderFamily::FlagReset);
    // Checked before the faults, so a frame with the wrong counter changes nothing and uses up no
    // fault; the reply names the value expected.
    if (quint8(message.at(1)) != b.flow)
        return answer(b.flow, SimBootloaderFamily::FlagError);

    SimBootloaderState::Fault fault;
    if (!takeFault(b, b.nextFrame, &fault)) {
        takeData(b, message.mid(2));
        ++b.nextFrame;
        b.flow = stepped(b, 1);
        return acknowledge(b);
    }

    switch (fault.kind) {
    case SimBootloaderState::Error:
        b.nextFrame = qMax(0, b.nextFrame - fault.value);
        return answer(stepped(b, -fault.value), SimBootloaderFamily::FlagError);
    case SimBootloaderState::Reset:
        b.nextFrame = -1;
        return answer(b.flow, SimBootloaderFamily::FlagReset);
    case SimBootloaderState::Flow:
        takeData(b, message.mid(2));
        // With value -2 at frame 3 and flow 3, both go to 2, so frames 2 and 3 are due again.
        b.nextFrame = qMax(0, b.nextFrame + 1 + fault.value);
        b.flow = stepped(b, 1 + fault.value);
        return answer(b.flow, SimBootloaderFamily::FlagOk);
    // The block is not taken, so the same frame with the same flow is still due.
    case SimBootloaderState::Flag:
        return answer(b.flow, quint8(fault.value));
    case SimBootloaderState::Silence:
        *silent = true;
        return QByteArray();
    // The block counts as taken and the reply is only withheld; the caller keeps it in lastReply,
    // where a repeat request finds it.
    case SimBootloaderState::LostReply: {
        takeData(b, message.mid(2));
        ++b.nextFrame;
        b.flow = stepped(b, 1);
        *silent = true;
        return acknowledge(b);
    }
    case SimBootloaderState::Mute:
        b.muted = true;
        *silent = true;
        return QByteArray();
    case SimBootloaderState::Reply:
        return fault.reply;
    }
    return QByteArray();
}

SimResponse bootloaderMessage(const SimFrame &request, SimReaderContext &context)
{
    SimBootloaderState &b = context.state().bootloader;
    const QByteArray &message = request.payload;
    if (b.muted)
        return SimResponse::silence();

    QByteArray reply;
    bool silent = false;
    const quint8 kind = message.isEmpty() ? 0 : quint8(message.at(0));
    if (kind == RepeatRequest && message.size() == 3) {
        ++b.repeatRequests;
        // lastReply is left alone, so asking twice gives the same bytes. It is empty after a
        // Silence fault on a data frame; the OK sent then carries the unchanged flow.
        return SimResponse::reply(
                b.lastReply.isEmpty() ? answer(b.flow, SimBootloaderFamily::FlagOk) : b.lastReply);
    }
    if (kind == StartFrame && message.size() >= 1 + HeaderSize + 4) {
        ++b.startFrames;
        SimBootloaderState::Fault fault;
        // Start faults are filed under frame -1. Except for Flow, each returns before onStart, so
        // nextFrame stays as it was.
        if (takeFault(b, -1, &fault)) {
            switch (fault.kind) {
            case SimBootloaderState::Mute:
                b.muted = true;
                return SimResponse::silence();
            case SimBootloaderState::Silence:
            case SimBootloaderState::LostReply:
                return SimResponse::silence();
            case SimBootloaderState::Reply:
                return SimResponse::reply(fault.reply);
            case SimBootloaderState::Error:
                b.lastReply = answer(stepped(b, -fault.value), SimBootloaderFamily::FlagError);
                return SimResponse::reply(b.lastReply);
            case SimBootloaderState::Reset:
            case SimBootloaderState::Flag:
                b.lastReply = answer(b.flow,
                                     fault.kind == SimBootloaderState::Reset
                                             ? quint8(SimBootloaderFamily::FlagReset)
                                             : quint8(fault.value));
                return SimResponse::reply(b.lastReply);
            case SimBootloaderState::Flow:
                break; // nothing to skip before the first frame
            }
        }
        reply = onStart(b, message);
    } else if (kind == DataFrame && message.size() >= 2) {
        reply = onData(b, message, &silent);
    } else {
        reply = answer(b.flow, SimBootloaderFamily::FlagUnknown);
    }

    b.lastReply = reply;
    return silent ? SimResponse::silence() : SimResponse::reply(reply);
}

} // namespace

// The earlier handler is read once, during this call, so it has to be registered before.
void SimBootloaderFamily::registerHandlers(SimCommandRegistry &registry)
{
    // While no image is loaded the message goes to whoever answered it before (the plain
    // recording answer of the configuration family), so that both kinds of test can run.
    const SimCommandHandler before
            = registry.handler(SimFrame::key(SystemGroup, BootloaderMessage));
    registry.setHandler(SystemGroup, BootloaderMessage,
                        [before](const SimFrame &request, SimReaderContext &context) {
                            // Asked for each message, so loading an image switches over without
                            // registering again.
                            if (context.state().bootloader.image.isEmpty())
                                return before ? before(request, context) : SimResponse::ok();
                            return bootloaderMessage(request, context);
                        });
}
