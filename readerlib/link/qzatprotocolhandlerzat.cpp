#include "qzatprotocolhandlerzat.h"

#include <QMetaObject>
#include <QMutexLocker>

#include "qzatbytefield.h"
#include "qzatglobal.h"
#include "qzatzatpasswordmask.h"

namespace {

const int maxPayloadSize = 255;

// Replies of these commands may say "accepted, the result follows as an operation result".
bool announcesPendingResult(int key, const QByteArray &payload)
{
    switch (key) {
    case 0x5003: // Read From Tag
    case 0x5004: // Write To Tag
    case 0x7001: // Application Command
        return payload.size() == 2 && quint8(payload.at(0)) == 0x01;
    default:
        return false;
    }
}

} // namespace

QzatProtocolHandlerZAT::QzatProtocolHandlerZAT(QIODevice *device, int deviceType, QObject *parent)
    : QzatProtocolHandler(device, deviceType, parent)
{
    responseTimeoutMs = deviceType == QzatGlobal::DEVICE_TCP ? 2000 : 1000;
    pendingTimeoutMs = 10000;
    m_lastReturnCode = 0;
    pendingQueue.setWaitWithEvents(false);

    // The parser belongs to the worker thread; its callbacks run there.
    parser.setFrameHandler([this](const QByteArray &frame) {
        if (traceWanted(5))
            trace(5, QStringLiteral("Received ") + QzatByteField::hex(frame));
        computeMessage(frame);
    });
    parser.setErrorHandler([this](quint32 state, const QByteArray &buffer, uchar c1, uchar c2) {
        parserError(state, buffer, c1, c2);
        if (state == QzatZatFrameParser::CHECKSUM)
            error(QStringLiteral("CHECKSUM NOK!!"));
    });

    initialized = true;
    useNewRfCommands = true;
    // Last: from here on the worker may call into this object.
    startWorker();
}

QzatProtocolHandlerZAT::~QzatProtocolHandlerZAT()
{
    closing = true;
    initialized = false;
    // The worker may be inside computeData right now; it must be gone before the parser and
    // the queues of this class are destroyed.
    stopWorker();
}

QByteArray QzatProtocolHandlerZAT::buildFrame(uchar cmd1, uchar cmd2, const QByteArray &payload)
{
    if (payload.size() > maxPayloadSize)
        return QByteArray();
    QByteArray frame;
    frame.reserve(11 + payload.size());
    const char header[]
            = {0x5A, 0x41, 0x54, 0x01, char(cmd1), char(cmd2), 0x02, char(payload.size())};
    frame.append(header, sizeof(header));
    if (!payload.isEmpty()) {
        frame.append(char(0x03));
        frame.append(payload);
    }
    frame.append(char(0x04));
    frame.append(char(QzatGlobal::xorChecksum(frame)));
    return frame;
}

int QzatProtocolHandlerZAT::sendCommand(uchar cmd1, uchar cmd2, const QByteArray &payload)
{
    if (deviceRemoved())
        return 2;
    // The length byte holds eight bits: a longer payload cannot be framed.
    if (payload.size() > maxPayloadSize) {
        error(QStringLiteral("Payload of %1 bytes does not fit into one frame")
                      .arg(payload.size()));
        return 1;
    }

    const int key = commandKey(cmd1, cmd2);
    // A late reply to an earlier identical command must not be taken for this one's.
    responseQueue.clearMessages(key);

    const QByteArray frame = buildFrame(cmd1, cmd2, payload);
    {
        QMutexLocker locker(&lastSentMutex);
        lastSentFrame = frame;
        lastFrameByCommand.insert(key, frame);
    }
    if (traceWanted(5))
        trace(5, QStringLiteral("Sending: ") + QzatZatPasswordMask::hex(frame));

    return send(frame) ? 0 : 1;
}

QByteArray QzatProtocolHandlerZAT::lastSent() const
{
    QMutexLocker locker(&lastSentMutex);
    return lastSentFrame;
}

QByteArray QzatProtocolHandlerZAT::takeReply(int key, int timeoutMs, bool *ok)
{
    bool found = false;
    const QByteArray reply = responseQueue.waitForMessage(key, uint(qMax(0, timeoutMs)), &found);
    if (ok)
        *ok = found;
    return reply;
}

void QzatProtocolHandlerZAT::computeData(const QByteArray &data)
{
    parser.parse(data);
}

void QzatProtocolHandlerZAT::parserError(uint state, const QByteArray &buffer, uchar cmd1,
                                         uchar cmd2)
{
    error(QStringLiteral("Got a parser error in state ") + QzatZatFrameParser::stateName(state)
          + QStringLiteral(" MSG: (") + QString::number(buffer.size()) + QStringLiteral(")  ")
          + QzatByteField::hex(buffer));

    if (state <= QzatZatFrameParser::LENGTH_START_BYTE)
        return;

    QByteArray frame;
    {
        QMutexLocker locker(&lastSentMutex);
        const auto it = lastFrameByCommand.find(commandKey(cmd1, cmd2));
        if (it == lastFrameByCommand.end())
            return;
        frame = it.value();
        lastFrameByCommand.erase(it);
    }
    warning(QStringLiteral("Trying to resend the last message of type ")
            + QStringLiteral("%1-%2")
                      .arg(cmd1, 2, 16, QLatin1Char('0'))
                      .arg(cmd2, 2, 16, QLatin1Char('0'))
            + QStringLiteral("  ") + QzatZatPasswordMask::hex(frame));
    send(frame);
}

void QzatProtocolHandlerZAT::computeMessage(const QByteArray &frame)
{
    // The parser only hands on whole frames; anything shorter than a header is not one.
    if (frame.size() < 9)
        return;
    const uchar cmd1 = uchar(frame.at(4));
    const uchar cmd2 = uchar(frame.at(5));
    const int length = uchar(frame.at(7));
    const QByteArray payload = length > 0 ? frame.mid(9, length) : QByteArray();

    if (cmd1 != INTERRUPT_GROUP || cmd2 == 0 || cmd2 > INTERRUPT_GPIO_VALUES) {
        const int key = commandKey(cmd1, cmd2);
        // Results of an earlier operation with this pending id that came after its wait
        // had given up must not be taken for the result of the operation announced now.
        // The reader sends those before this announcement, so here they are told apart.
        if (announcesPendingResult(key, payload))
            pendingQueue.clearMessages(uchar(payload.at(1)));
        responseQueue.enqueueMessage(key, payload);
        return;
    }

    switch (cmd2) {
    case INTERRUPT_HEARTBEAT:
        heartBeatISR(payload);
        break;
    case INTERRUPT_CYCLIC_INVENTORY:
        cyclicInventoryISR(payload);
        break;
    case INTERRUPT_STATE_CHANGED:
        stateChangedISR(payload);
        break;
    case INTERRUPT_STATUS_REGISTER:
        statusRegChangedISR(payload);
        break;
    case INTERRUPT_BOOT_UP_FINISHED:
        bootUpFinishedISR(payload);
        break;
    case INTERRUPT_NOTIFICATION:
        notificationISR(payload);
        break;
    case INTERRUPT_APPLICATION:
        applicationISR(payload);
        break;
    case INTERRUPT_OPERATION_RESULT:
        operationResultISR(payload);
        break;
    case INTERRUPT_GPIO_VALUES:
        gpioValuesChangedISR(payload);
        break;
    default:
        break;
    }
}

// The interrupt handlers run in the worker thread; each signal goes out through a queued call,
// so it is emitted in the thread that owns this object.

void QzatProtocolHandlerZAT::heartBeatISR(QByteArray payload)
{
    if (payload.size() != 1 || payload.at(0) != 0)
        return;
    QMetaObject::invokeMethod(this, "_q_emit_heartBeat", Qt::QueuedConnection);
}

void QzatProtocolHandlerZAT::cyclicInventoryISR(QByteArray payload)
{
    bool ok = false;
    const QzatGlobal::TagEvent event = parseTagEvent(payload, &ok);
    if (!ok)
        return;
    QMetaObject::invokeMethod(this, "_q_emit_cyclicInventory", Qt::QueuedConnection,
                              Q_ARG(QzatGlobal::TagEvent, event));
}

void QzatProtocolHandlerZAT::stateChangedISR(QByteArray payload)
{
    if (payload.size() != 1)
        return;
    int state;
    switch (quint8(payload.at(0))) {
    case 0x00:
        state = HANDLER_STATE_IDLE;
        break;
    case 0x10:
        state = HANDLER_STATE_SCANNING;
        break;
    case 0x01:
        state = HANDLER_STATE_OFFLINE;
        break;
    default:
        return;
    }
    QMetaObject::invokeMethod(this, "_q_emit_stateChanged", Qt::QueuedConnection,
                              Q_ARG(int, state));
}

void QzatProtocolHandlerZAT::statusRegChangedISR(QByteArray payload)
{
    if (payload.size() != 8)
        return;
    const qulonglong value = QzatByteField::read64(payload, 0);
    QMetaObject::invokeMethod(this, "_q_emit_statusRegisterChanged", Qt::QueuedConnection,
                              Q_ARG(qulonglong, value));
}

void QzatProtocolHandlerZAT::bootUpFinishedISR(QByteArray payload)
{
    if (payload.size() != 1)
        return;
    const bool finished = payload.at(0) != 0;
    QMetaObject::invokeMethod(this, "_q_emit_bootUpFinished", Qt::QueuedConnection,
                              Q_ARG(bool, finished));
}

void QzatProtocolHandlerZAT::notificationISR(QByteArray payload)
{
    const uchar id = payload.isEmpty() ? 0 : uchar(payload.at(0));
    const QByteArray data = payload.mid(1);
    QMetaObject::invokeMethod(this, "_q_emit_notification", Qt::QueuedConnection, Q_ARG(uchar, id),
                              Q_ARG(QByteArray, data));
}

void QzatProtocolHandlerZAT::applicationISR(QByteArray payload)
{
    QMetaObject::invokeMethod(this, "_q_emit_applicationInterrupt", Qt::QueuedConnection,
                              Q_ARG(QByteArray, payload));
}

void QzatProtocolHandlerZAT::operationResultISR(QByteArray payload)
{
    trace(1, QStringLiteral("Operation Result"));
    if (payload.size() < 2)
        return;
    const uchar id = uchar(payload.at(0));
    trace(1, QStringLiteral("Operation Result for id ") + QString::number(id));
    pendingQueue.enqueueMessage(id, payload.mid(1));
}

void QzatProtocolHandlerZAT::gpioValuesChangedISR(QByteArray payload)
{
    if (payload.size() != 4)
        return;
    const ulong value = QzatByteField::read32(payload, 0);
    QMetaObject::invokeMethod(this, "_q_emit_gpioValuesChanged", Qt::QueuedConnection,
                              Q_ARG(ulong, value));
}

void QzatProtocolHandlerZAT::_q_emit_heartBeat()
{
    emit heartBeat();
}

void QzatProtocolHandlerZAT::_q_emit_cyclicInventory(QzatGlobal::TagEvent tagInfo)
{
    emit cyclicInventory(tagInfo);
}

void QzatProtocolHandlerZAT::_q_emit_stateChanged(int newState)
{
    emit stateChanged(newState);
}

void QzatProtocolHandlerZAT::_q_emit_statusRegisterChanged(qulonglong statusRegister)
{
    emit statusRegisterChanged(statusRegister);
}

void QzatProtocolHandlerZAT::_q_emit_bootUpFinished(bool finished)
{
    emit bootUpFinished(finished);
}

void QzatProtocolHandlerZAT::_q_emit_notification(uchar id, QByteArray data)
{
    emit notification(id, data);
}

void QzatProtocolHandlerZAT::_q_emit_applicationInterrupt(QByteArray data)
{
    emit applicationInterrupt(data);
}

void QzatProtocolHandlerZAT::_q_emit_gpioValuesChanged(ulong gpioValues)
{
    emit gpioValuesChanged(gpioValues);
}

void QzatProtocolHandlerZAT::deviceWasRemoved()
{
    QzatProtocolHandler::deviceWasRemoved();
}

int QzatProtocolHandlerZAT::sendCommandWaitForResponse(uchar cmd1, uchar cmd2,
                                                       const QByteArray &payload, int timeoutMs,
                                                       const QString &name, QByteArray &reply)
{
    m_lastReturnCode = 0;
    const int sent = sendCommand(cmd1, cmd2, payload);
    if (sent != 0) {
        error(name + QStringLiteral(" - NOK - Send"));
        return sent;
    }
    bool ok = false;
    reply = takeReply(commandKey(cmd1, cmd2), timeoutMs, &ok);
    if (ok)
        return RESULT_OK;
    error(name + QStringLiteral(" - NOK - Resp | Sent: ")
          + QzatZatPasswordMask::hex(lastSentFrame));
    return RESULT_NO_RESPONSE;
}

int QzatProtocolHandlerZAT::sendCommandWithoutResponse(uchar cmd1, uchar cmd2,
                                                       const QByteArray &payload,
                                                       const QString &name)
{
    m_lastReturnCode = 0;
    const int sent = sendCommand(cmd1, cmd2, payload);
    if (sent != 0)
        error(name + QStringLiteral(" - NOK - Send"));
    return sent;
}

int QzatProtocolHandlerZAT::waitForPendingResult(uchar id, int timeoutMs, const QString &name,
                                                 QByteArray &result)
{
    bool ok = false;
    result = pendingQueue.waitForMessage(id, uint(qMax(0, timeoutMs)), &ok);
    if (ok)
        return RESULT_OK;
    error(name + QStringLiteral(" - NOK - Pending Resp | Sent: ")
          + QzatZatPasswordMask::hex(lastSentFrame));
    return RESULT_NO_RESPONSE;
}

const QzatProtocolHandlerZAT::ReplyRule QzatProtocolHandlerZAT::statusReply{1, false, true, true};

int QzatProtocolHandlerZAT::exchangeCommand(uchar cmd1, uchar cmd2, const QByteArray &payload,
                                            int timeoutMs, const QString &displayName,
                                            const QString &exchangeName, const ReplyRule &rule,
                                            QByteArray &reply)
{
    const int result
            = sendCommandWaitForResponse(cmd1, cmd2, payload, timeoutMs, exchangeName, reply);
    if (result != RESULT_OK)
        return result;
    const bool sizeOk = rule.exactSize ? reply.size() == rule.size : reply.size() >= rule.size;
    const bool statusOk = !rule.checkStatus || (!reply.isEmpty() && reply.at(0) == 0);
    if (sizeOk && statusOk)
        return RESULT_OK;
    return rejectReply(displayName, reply, rule.recordsStatus ? statusOf(reply) : 0,
                       rule.firstLineTraced);
}

int QzatProtocolHandlerZAT::statusCommand(uchar cmd1, uchar cmd2, const QByteArray &payload,
                                          int timeoutMs, const QString &displayName,
                                          const QString &exchangeName, const ReplyRule &rule,
                                          const QString &okLine)
{
    QByteArray reply;
    const int result = exchangeCommand(cmd1, cmd2, payload, timeoutMs, displayName, exchangeName,
                                       rule, reply);
    if (result == RESULT_OK)
        trace(1, okLine);
    return result;
}

int QzatProtocolHandlerZAT::rejectReply(const QString &name, const QByteArray &reply,
                                        int returnCode, bool firstLineTraced)
{
    const QString first = name + QStringLiteral(" - NOK - Payl");
    if (firstLineTraced)
        trace(1, first);
    else
        warning(first);
    warning(QStringLiteral(" Sent: ") + sentFrameText() + QStringLiteral(" | Recvd: ")
            + QzatByteField::hex(reply));
    m_lastReturnCode = returnCode;
    return RESULT_NOK;
}

QString QzatProtocolHandlerZAT::sentFrameText() const
{
    return QzatZatPasswordMask::hex(lastSentFrame);
}
