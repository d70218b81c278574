/*
 * Turns what happens on a reader's connection into one state and one action, and announces changes
 * as signals. Operation results enter through handleResult and the reader's own reports through
 * handleProtocolHandlerState; both end in setState or setAction, which stay silent when nothing
 * changes. The supervision timer runs beside this and takes a reader that stops sending heartbeats
 * offline through deviceWasRemoved, the same path a closed device takes. Going offline also ends
 * the current action.
 */
#include "qzatreaderinterface.h"

#include <QTimer>

#include "qzatprotocolhandler.h"
#include "qzatresultcodes.h"

QzatReaderInterface::QzatReaderInterface(QzatProtocolHandler *connection, QObject *parent)
    : QObject(parent)
    , QzatTraceModule(QStringLiteral("QzatReaderInterface"), 6)
    , connection(connection)
    , m_description(QStringLiteral("Unknown"))
    , m_readerIdText(QStringLiteral("00-00-00-00"))
    , m_readerTypeText(QStringLiteral("00-00-00-00"))
    , m_hardwareRevisionText(QStringLiteral("v0.00"))
    , m_softwareRevisionText(QStringLiteral("v0.00"))
    , m_bootloaderRevisionText(QStringLiteral("v0.00"))
    , m_currentSystemText(QStringLiteral("Unknown"))
{
    heartBeatTimer = new QTimer(this);
    heartBeatTimer->setSingleShot(true);

    connect(heartBeatTimer, &QTimer::timeout, this, &QzatReaderInterface::heartBeatTimeOut);
    if (connection) {
        // The connection reports a lost socket from its worker thread; the automatic
        // connection brings the report into this object's thread.
        connect(connection, &QzatProtocolHandler::deviceClosed, this,
                &QzatReaderInterface::deviceWasRemoved);
    }
    // Queued, so that a restart asked for while an operation blocks this thread is applied
    // once control is back in the event loop.
    connect(this, &QzatReaderInterface::resetHeartBeat, this,
            &QzatReaderInterface::restartHeartBeatTimer, Qt::QueuedConnection);

    if (connection)
        connection->setParent(this);
}

QzatReaderInterface::~QzatReaderInterface()
{
    heartBeatTimer->stop();
    delete heartBeatTimer;
    heartBeatTimer = nullptr;
    // Its worker closes and deletes the device.
    delete connection;
    connection = nullptr;
}

QzatTagManipulatorInterface *QzatReaderInterface::getTagManipulator()
{
    return nullptr;
}

QStringList QzatReaderInterface::additionalStatusInfo()
{
    return QStringList();
}

QString QzatReaderInterface::informationText(int index) const
{
    if (index < 0 || index >= 3)
        return QString();
    return m_informationText[index];
}

QStringList QzatReaderInterface::statusRegisterBitNames()
{
    QStringList lines;
    for (int bit = 0; bit < 64; ++bit) {
        // The 64-bit constant is needed: an int shifted by 32 or more is undefined. A register of
        // 0x5 gives the lines for Bit #00 and Bit #02; a bit without a name keeps its line with
        // nothing after the equals sign.
        if (!(m_statusRegister & (Q_UINT64_C(1) << bit)))
            continue;
        lines.append(QStringLiteral("Bit #%1 = ").arg(bit, 2, 10, QLatin1Char('0'))
                     + statusBitNames.value(uchar(bit)));
    }
    lines.append(additionalStatusInfo());
    return lines;
}

void QzatReaderInterface::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit changedState(state);

    // A receiver of changedState may have moved the state on already.
    if (m_state != READER_STATE_OFFLINE)
        return;
    // The action falls to NONE before lostConnection goes out, so its receivers see a reader
    // without a running inventory.
    if (m_action != READER_ACTION_NONE) {
        emit inventoryStoped();
        m_action = READER_ACTION_NONE;
        emit changedAction(READER_ACTION_NONE);
    }
    // deviceWasRemoved emits lostConnection itself, so the signal is left out here for a
    // connection whose device is already marked as removed.
    if (!connection || !connection->deviceRemoved())
        emit lostConnection();
}

void QzatReaderInterface::setAction(int action)
{
    if (action == m_action)
        return;
    // The inventory signals go out while currentAction() still returns the old action; only
    // changedAction follows the update.
    if (m_action == READER_ACTION_SCANNING && action == READER_ACTION_IDLE)
        emit inventoryStoped();
    else if (m_action == READER_ACTION_IDLE && action == READER_ACTION_SCANNING)
        emit inventoryStarted();
    else if (action == READER_ACTION_NONE)
        emit inventoryStoped();
    m_action = action;
    emit changedAction(action);
}

void QzatReaderInterface::handleResult(int result)
{
    switch (result) {
    case RESULT_OK:
    case RESULT_NOT_SUPPORTED:
        // An answered operation counts as a sign of life and postpones the heartbeat check;
        // RESULT_NOT_SUPPORTED is an answer too. An inactive timer is left alone, so operations do
        // not start the supervision.
        if (heartBeatTimer && heartBeatTimer->isActive())
            emit resetHeartBeat();
        setState(READER_STATE_ONLINE);
        break;
    case RESULT_NOK: // the reader answered
        setState(READER_STATE_ONLINE);
        break;
    case RESULT_DEVICE_CLOSED:
        setState(READER_STATE_OFFLINE);
        break;
    case RESULT_NO_RESPONSE:
        setState(READER_STATE_NOT_RESPONDING);
        break;
    default:
        break;
    }
}

void QzatReaderInterface::handleProtocolHandlerState(int state)
{
    switch (state) {
    case HANDLER_STATE_IDLE:
        setAction(READER_ACTION_IDLE);
        break;
    case HANDLER_STATE_SCANNING:
        setAction(READER_ACTION_SCANNING);
        break;
    case HANDLER_STATE_OFFLINE:
        // Goes through setState, which also sets the action to NONE.
        setState(READER_STATE_OFFLINE);
        break;
    default:
        break;
    }
}

void QzatReaderInterface::setSupervised(bool on)
{
    m_supervised = on;
    if (on)
        heartBeatTimer->start();
    else
        heartBeatTimer->stop();
}

void QzatReaderInterface::restartHeartBeatTimer()
{
    // A restart queued before the supervision was switched off must not switch it on again.
    if (m_supervised && heartBeatTimer)
        heartBeatTimer->start();
}

qint64 QzatReaderInterface::elapsedSinceHeartBeat() const
{
    return m_lastHeartBeat.isValid() ? m_lastHeartBeat.elapsed() : 0;
}

void QzatReaderInterface::heartBeatTimeOut()
{
    if (!m_initialized || !connection || connection->deviceRemoved())
        return;

    // A heartbeat seen since the last check buys one more timer period, and clearing the flag
    // makes the next check need a fresh one. The timer is single shot, so without the restart no
    // further check would come.
    if (m_heartBeatSeen) {
        trace(4, QStringLiteral("HeartBeat Check OK"));
        m_heartBeatSeen = false;
        heartBeatTimer->start();
        return;
    }

    warning(QStringLiteral("HeartBeat Check ERROR"));
    warning(m_description + QStringLiteral(" - Did not receive heartbeat for ")
            + QString::number(elapsedSinceHeartBeat()) + QStringLiteral("ms -> going offline"));
    deviceWasRemoved();
}

void QzatReaderInterface::deviceWasRemoved()
{
    if (m_removed)
        return;
    m_removed = true;

    if (connection) {
        // Its deviceClosed comes back into this slot and returns at once.
        connection->deviceWasRemoved();
        connection->releaseDeviceImmediatly();
    }
    setState(READER_STATE_OFFLINE);
    // Needed even if the state was offline already, when setState returns without any signal.
    emit lostConnection();
}

void QzatReaderInterface::destroy()
{
    if (connection)
        connection->releaseDeviceImmediatly();
    setState(READER_STATE_OFFLINE);
    emit requestForDelete();
}
