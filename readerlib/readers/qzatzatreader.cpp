/*
 * Drives one reader through its protocol handler and keeps what was last learned about it:
 * identity, revisions, antenna count, status register and GPIO values. initDevice has to run
 * before normal use, because it fills those fields, picks the command set and starts the
 * supervised heartbeat. After that the command methods send their request through zatConnection
 * and put the result code through the shared result rules before returning it. Events travel the
 * other way: the constructor ties the handler's signals to slots, which trace them and, for
 * several kinds, ask an accept function before storing the value and emitting the reader's own
 * signal.
 */
#include "qzatzatreader.h"

#include <QMetaMethod>
#include <QTimer>

#include "qzatbytefield.h"
#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"

namespace {

// Compared exactly with the text the reader reports for its running system; initDevice treats any
// other text as a boot loader.
const QString firmwareSystem = QStringLiteral("Firmware");

// Heartbeat types of the Set Heartbeat command: 0 while identifying, 2 once supervised.
const int heartBeatTypeIdentify = 0;
const int heartBeatTypeSupervised = 2;
const ushort identifyHeartBeatInterval = 250;
const ushort firmwareHeartBeatInterval = 250;
const ushort factoryHeartBeatInterval = 1000;

// From this software revision on (bit 15, the test-build mark, cleared) the reader takes the
// RF set commands under their older codes.
const ulong olderRfCommandsFromRevision = 0x108;

// Addresses of three texts that initDevice copies into m_informationText at the same index, so the
// order here fixes which text lands where. The loop there counts to 3 and has to follow the size
// of this array.
const ushort informationParams[3] = {0xFFF0, 0xFFF1, 0xFFF2};

} // namespace

// The same connection is kept twice: the base class gets it as its general connection, and
// zatConnection holds it with its concrete type for the commands in this class.
QzatZatReader::QzatZatReader(QzatProtocolHandlerZAT *connection, QObject *parent)
    : QzatReaderInterface(connection, parent)
    , zatConnection(connection)
{
    // Without a connection there is nothing to wire up, and the object stays without events. The
    // command methods use zatConnection unchecked, so they need a reader built with a real one.
    if (!connection)
        return;
    // deviceClosed comes from the worker thread when a socket is lost: the automatic
    // connection runs the state change in this object's thread, not in the worker.
    connect(connection, &QzatProtocolHandler::deviceClosed, this, &QzatZatReader::deviceClosed);
    // The interrupt signals are emitted in this object's thread already.
    connect(connection, &QzatProtocolHandlerZAT::heartBeat, this, &QzatZatReader::heartBeatSlot,
            Qt::DirectConnection);
    // A direct connection runs the slot inside the emit, so the handler continues only after the
    // slot, and whatever is directly connected to the signals it emits in turn, has returned. Long
    // work in such a slot holds up the handler.
    connect(connection, &QzatProtocolHandlerZAT::cyclicInventory, this,
            &QzatZatReader::cyclicInventorySlot, Qt::DirectConnection);
    connect(connection, &QzatProtocolHandlerZAT::stateChanged, this,
            &QzatZatReader::handleProtocolHandlerState, Qt::DirectConnection);
    connect(connection, &QzatProtocolHandlerZAT::statusRegisterChanged, this,
            &QzatZatReader::statusRegisterChanged, Qt::DirectConnection);
    connect(connection, &QzatProtocolHandlerZAT::bootUpFinished, this,
            &QzatZatReader::bootUpFinished, Qt::DirectConnection);
    // The pointer names this class's slot, but the call is virtual: a derived reader that
    // overrides notificationSlot, as QzatZatMoxReader does, receives the notification without a
    // connection of its own.
    connect(connection, &QzatProtocolHandlerZAT::notification, this,
            &QzatZatReader::notificationSlot, Qt::DirectConnection);
    connect(connection, &QzatProtocolHandlerZAT::applicationInterrupt, this,
            &QzatZatReader::applicationInterruptSlot, Qt::DirectConnection);
    connect(connection, &QzatProtocolHandlerZAT::gpioValuesChanged, this,
            &QzatZatReader::gpioValuesChanged, Qt::DirectConnection);
}

QzatZatReader::~QzatZatReader()
{
    // The derived part of the object is already destroyed here, so any virtual function reached
    // from this call resolves to the version of this class or its base, not to that of a derived
    // reader.
    setState(READER_STATE_OFFLINE);
}

// Derives the texts, the model and the tag type from m_readerId and m_readerType, so both must
// have been read before. It sends no command itself.
void QzatZatReader::describeReader()
{
    const ulong id = m_readerId;
    const ulong type = m_readerType;
    m_readerIdText = QzatGlobal::serialNumberToString(id);
    // The cast to 32 bits matters where ulong has 64 bits. The id is padded to eight hex digits:
    // 0x1F gives "ReaderIf-0000001f".
    setModuleName(QStringLiteral("ReaderIf-%1").arg(quint32(id), 8, 16, QLatin1Char('0')));

    // The line is the top byte of the 32-bit type: 0x81000005 gives 0x81, which selects model 0
    // and tag type 1 below. A line other than 0x80, 0x81 and 0x82 leaves readerModel and tagType
    // at the values they already had.
    const int line = int((quint32(type) >> 24) & 0xFF);
    if (line == 0x80 || line == 0x81) {
        readerModel = 0;
        tagType = 1;
    } else if (line == 0x82) {
        readerModel = 1;
        tagType = 1;
    }
    m_identificationPending = 0;

    const QString modelText = QzatGlobal::readerModelToString(readerModel);
    if (line == 0xFF)
        m_description = modelText + QStringLiteral(" @ ") + zatConnection->deviceName();
    else
        m_description = modelText + QStringLiteral(" - ") + m_readerIdText + QStringLiteral(" @ ")
                + zatConnection->deviceName();
    m_readerTypeText = QzatGlobal::serialNumberToString(type);
}

// Identifies the reader in two stages. Id, type, revisions and current system are required, and a
// failure among them returns at once with m_initialized not yet set. What follows is optional, and
// from there on the method returns RESULT_OK whatever the single commands answer.
int QzatZatReader::initDevice()
{
    // Sent straight to the connection and not through setHeartBeat of this class, so
    // m_heartBeatSet and the supervision are left alone while the reader is being identified. The
    // result is ignored.
    zatConnection->setHeartBeat(heartBeatTypeIdentify, identifyHeartBeatInterval);

    // The required reads, in their order: each result goes to the result rules, and the
    // first failure ends the identification with it. A read stores its value only when it
    // succeeds.
    int result = RESULT_OK;
    // Captures result by reference, so the value left by the last check is the one returned. The
    // conditions below are joined with ||, which stops at the first failure: if the id cannot be
    // read, the request for the type is not sent.
    const auto passes = [&result, this](int outcome) {
        result = handled(outcome);
        return result == RESULT_OK;
    };

    if (!passes(zatConnection->getReaderID(m_readerId))
        || !passes(zatConnection->getReaderType(m_readerType)))
        return result;
    // Needs both the id and the type, and therefore comes after the first pair of reads.
    describeReader();

    if (!passes(zatConnection->getHardwareRevision(m_hardwareRevision))
        || !passes(zatConnection->getSoftwareRevision(m_softwareRevision))
        || !passes(zatConnection->getBootloaderRevision(m_bootloaderRevision)))
        return result;
    m_hardwareRevisionText = QzatGlobal::hardwareRevisionToString(m_hardwareRevision);
    m_softwareRevisionText = QzatGlobal::softwareRevisionToString(m_softwareRevision);
    m_bootloaderRevisionText = QzatGlobal::bootloaderRevisionToString(m_bootloaderRevision);

    if (!passes(zatConnection->getCurrentSystem(m_currentSystemText)))
        return result;

    // The optional reads leave the state alone and fall back quietly.
    int readerState = 0;
    // Goes through the slot that also serves the stateChanged signal, so a state that was asked
    // for and one that was reported are treated alike.
    if (zatConnection->getCurrentState(readerState) == RESULT_OK)
        handleProtocolHandlerState(readerState);

    qulonglong statusRegister = 0;
    // The flag tells a register that really reads 0 from one that could not be read, since both
    // store 0.
    m_statusRegisterRead = zatConnection->getStatusRegister(statusRegister) == RESULT_OK;
    if (!m_statusRegisterRead)
        statusRegister = 0;
    m_statusRegister = statusRegister;

    ulong gpio = 0;
    if (zatConnection->getGPIO(gpio) != RESULT_OK)
        gpio = 0;
    m_gpioValues = gpio;

    // One antenna is the fallback. With a count of 1 the sequence and working antenna methods
    // below return RESULT_OK without sending anything.
    uchar antennas = 1;
    if (zatConnection->getAntennaCount(antennas) != RESULT_OK)
        antennas = 1;
    m_antennaCount = antennas;

    QString text;
    if (zatConnection->getDeviceName(text) != RESULT_OK)
        text.clear();
    m_name = text;
    text.clear();
    if (zatConnection->getDeviceLocation(text) != RESULT_OK)
        text.clear();
    m_location = text;

    if (m_currentSystemText == firmwareSystem) {
        m_currentSystem = 1;
        // A failure here goes through the result rules inside setHeartBeat, but it does not end
        // the identification.
        setHeartBeat(true, firmwareHeartBeatInterval);
    } else {
        // A boot loader keeps heartbeat type 0 and is not supervised.
        m_currentSystem = 0;
    }

    // The mask drops bit 15 before the comparison: 0x8108 becomes 0x108 and switches to the older
    // codes, while 0x8107 becomes 0x107 and does not. Unmasked, every test build would compare as
    // newer than 0x108.
    if ((m_softwareRevision & 0x7FFF) >= olderRfCommandsFromRevision)
        zatConnection->setUseNewRfCommands(false);

    // A text that cannot be read leaves its entry as it was; the failure is not reported and the
    // remaining addresses are still tried.
    for (int i = 0; i < 3; ++i) {
        QByteArray value;
        if (zatConnection->getParam(informationParams[i], value) == RESULT_OK)
            m_informationText[i] = QString::fromLatin1(value);
    }

    // Set before the device-specific step, so that initDeviceSpecific already runs on a reader
    // marked as initialized. Its result is not used: a failure there does not fail initDevice.
    m_initialized = true;
    initDeviceSpecific();
    return RESULT_OK;
}

// The stored name follows the reader: it changes only after the reader has accepted the new one.
// It is stored before the signal, so a directly connected slot that asks for the name sees the new
// value.
int QzatZatReader::setReaderName(const QString &name)
{
    const int result = zatConnection->setDeviceName(name);
    handleResult(result);
    if (result == RESULT_OK) {
        m_name = name;
        emit changedReaderName(name);
    }
    return result;
}

int QzatZatReader::setReaderLocation(const QString &location)
{
    const int result = zatConnection->setDeviceLocation(location);
    handleResult(result);
    if (result == RESULT_OK) {
        m_location = location;
        emit changedReaderLocation(location);
    }
    return result;
}

// One command delivers the maximum and the current attenuation together. This method and the next
// keep one value each, so a caller that needs both saves a round trip with getAttenuation.
int QzatZatReader::getMaxAttenuation(ushort &maximum)
{
    ushort current = 0;
    return handled(zatConnection->getAttenuation(maximum, current));
}

int QzatZatReader::getCurrentAttenuation(ushort &current)
{
    ushort maximum = 0;
    return handled(zatConnection->getAttenuation(maximum, current));
}

// The handler returns maximum, minimum and current sensitivity in one reply, in that argument
// order. All three are short, so swapped arguments would compile unnoticed here and in the next
// two methods.
int QzatZatReader::getMaxSensitivity(short &maximum)
{
    short minimum = 0;
    short current = 0;
    return handled(zatConnection->getSensitivity(maximum, minimum, current));
}

int QzatZatReader::getMinSensitivity(short &minimum)
{
    short maximum = 0;
    short current = 0;
    return handled(zatConnection->getSensitivity(maximum, minimum, current));
}

int QzatZatReader::getCurrentSensitivity(short &current)
{
    short maximum = 0;
    short minimum = 0;
    return handled(zatConnection->getSensitivity(maximum, minimum, current));
}

int QzatZatReader::getFrequency(uchar &mode, uchar &extra, QList<uint> &frequencies)
{
    return handled(zatConnection->getFrequency(mode, extra, frequencies));
}

int QzatZatReader::reboot()
{
    // No reply comes; only a frame that could not be queued is a failure.
    const int result = zatConnection->reboot();
    if (result == RESULT_OK)
        return RESULT_OK;
    handleResult(result);
    return result;
}

// Sends the supervised heartbeat type whatever the value of on; that argument only decides whether
// this side supervises the reader. On failure the interval, the timer and the supervision keep
// their earlier settings.
int QzatZatReader::setHeartBeat(bool on, ushort interval)
{
    const int result = zatConnection->setHeartBeat(heartBeatTypeSupervised, interval);
    // Set before the result is looked at, so heartBeatSlot answers heartbeats from here on even if
    // this command failed.
    m_heartBeatSet = true;
    handleResult(result);
    if (result != RESULT_OK)
        return result;

    m_heartBeatInterval = interval;
    // The timer spans four heartbeat periods: an interval of 250 gives 1000 ms, and the 1000 used
    // after a factory reset gives 4000 ms.
    heartBeatTimer->setInterval(4 * int(interval));
    setSupervised(on);
    // Restarts the clock so that the time to the next heartbeat is counted from this change and
    // not from a heartbeat at the old interval.
    m_lastHeartBeat.start();
    return RESULT_OK;
}

int QzatZatReader::setAntennaPower(bool on)
{
    return handled(zatConnection->setAntennaPower(on));
}

int QzatZatReader::setAttenuation(ushort value)
{
    return handled(zatConnection->setAttenuation(value));
}

int QzatZatReader::setSensitivity(short requested, short &set)
{
    return handled(zatConnection->setSensitivity(requested, set));
}

int QzatZatReader::switchSystem()
{
    // No reply comes; only a frame that could not be queued is a failure.
    const int result = zatConnection->switchSystem();
    if (result == RESULT_OK)
        return RESULT_OK;
    handleResult(result);
    return result;
}

int QzatZatReader::setFrequency(uchar mode, const QList<uint> &frequencies)
{
    return handled(zatConnection->setFrequency(mode, frequencies));
}

int QzatZatReader::getParam(ushort address, QByteArray &value)
{
    return handled(zatConnection->getParam(address, value));
}

int QzatZatReader::setParam(ushort address, const QByteArray &value)
{
    return handled(zatConnection->setParam(address, value));
}

int QzatZatReader::setAntennaSequence(const QList<QPair<uchar, ulong>> &sequence)
{
    // With a single antenna there is no order to set, so the call succeeds without a command. The
    // count is the one initDevice stored, which is also 1 if it could not be read.
    if (m_antennaCount == 1)
        return RESULT_OK;
    return handled(zatConnection->setAntennaSequence(sequence));
}

int QzatZatReader::getAntennaSequence(QList<QPair<uchar, ulong>> &sequence)
{
    // The list is left as the caller passed it, so RESULT_OK does not mean that it was filled.
    if (m_antennaCount == 1)
        return RESULT_OK;
    return handled(zatConnection->getAntennaSequence(sequence));
}

int QzatZatReader::setWorkingAntenna(uchar antenna)
{
    if (m_antennaCount == 1)
        return RESULT_OK;
    return handled(zatConnection->setWorkingAntenna(antenna));
}

int QzatZatReader::getWorkingAntenna(uchar &antenna)
{
    // As with the sequence, antenna is not written here; the caller should give it a sensible
    // value before the call.
    if (m_antennaCount == 1)
        return RESULT_OK;
    return handled(zatConnection->getWorkingAntenna(antenna));
}

int QzatZatReader::unsupportedOperation(ulong value)
{
    Q_UNUSED(value);
    return RESULT_NOT_SUPPORTED;
}

// The raw events go into a local list first. The caller's list is replaced only on success, and
// after a failure it still holds its earlier content.
int QzatZatReader::doSingleInventory(QList<QzatGlobal::TagReadEvent> &tags)
{
    QList<QzatGlobal::TagEvent> events;
    const int result = zatConnection->doSingleInventory(events);
    handleResult(result);
    if (result != RESULT_OK)
        return result;
    tags.clear();
    for (const QzatGlobal::TagEvent &event : qAsConst(events))
        tags.append(tagReadEventOf(event));
    return RESULT_OK;
}

// inventoryStarted is emitted for each successful start, even if a scan was already running, while
// changedAction comes only when the action really changes. Tags arrive later through
// cyclicInventorySlot.
int QzatZatReader::startCyclicInventory(ulong time)
{
    const int result = zatConnection->setCyclicInventory(true, time);
    handleResult(result);
    if (result != RESULT_OK)
        return result;
    emit inventoryStarted();
    if (m_action != READER_ACTION_SCANNING) {
        m_action = READER_ACTION_SCANNING;
        emit changedAction(m_action);
    }
    return RESULT_OK;
}

// The counterpart of startCyclicInventory. If the command fails, the action stays as it was and no
// signal is sent, so listeners are not told of a stop that the reader did not confirm.
int QzatZatReader::stopCyclicInventory()
{
    const int result = zatConnection->setCyclicInventory(false, 0);
    handleResult(result);
    if (result != RESULT_OK)
        return result;
    emit inventoryStoped();
    if (m_action != READER_ACTION_IDLE) {
        m_action = READER_ACTION_IDLE;
        emit changedAction(m_action);
    }
    return RESULT_OK;
}

int QzatZatReader::getAttenuation(ushort &maximum, ushort &current)
{
    return handled(zatConnection->getAttenuation(maximum, current));
}

int QzatZatReader::getSensitivity(short &maximum, short &minimum, short &current)
{
    return handled(zatConnection->getSensitivity(maximum, minimum, current));
}

int QzatZatReader::getLBTParams(ushort &listenTime, ushort &idleTime, ushort &maxAllocationTime,
                                short &rssiThreshold)
{
    const int result
            = zatConnection->getLBTParams(listenTime, idleTime, maxAllocationTime, rssiThreshold);
    handleResult(result);
    return result;
}

int QzatZatReader::setLBTParams(ushort listenTime, ushort idleTime, ushort maxAllocationTime,
                                short rssiThreshold)
{
    const int result
            = zatConnection->setLBTParams(listenTime, idleTime, maxAllocationTime, rssiThreshold);
    handleResult(result);
    return result;
}

int QzatZatReader::switchCommBaudrate(ulong baudrate)
{
    return handled(zatConnection->switchCommBaudrate(baudrate));
}

int QzatZatReader::switchCommInterface(uchar commInterface)
{
    return handled(zatConnection->switchCommInterface(commInterface));
}

int QzatZatReader::bootloaderCommandWithoutReply(const QByteArray &message)
{
    return handled(zatConnection->bootloaderCommandWithoutReply(message));
}

int QzatZatReader::bootloaderCommand(QByteArray &reply, const QByteArray &message)
{
    return handled(zatConnection->bootloaderCommand(reply, message));
}

int QzatZatReader::saveSettingsPermanent()
{
    return handled(zatConnection->saveSettings());
}

// After a successful restore the heartbeat is set up again with the factory interval, which also
// adapts the timer to it. The result returned is that of the restore alone; a failing heartbeat
// command does not change it.
int QzatZatReader::restoreFactorySettings()
{
    const int result = zatConnection->restoreSettings();
    handleResult(result);
    if (result == RESULT_OK)
        setHeartBeat(true, factoryHeartBeatInterval);
    return result;
}

int QzatZatReader::getGPIOCaps(ulong &mask, ulong &output, ulong &input)
{
    return handled(zatConnection->getGPIOCaps(mask, output, input));
}

int QzatZatReader::getGPIODirection(ulong &direction)
{
    return handled(zatConnection->getGPIODirection(direction));
}

int QzatZatReader::setGPIODirection(ulong direction)
{
    return handled(zatConnection->setGPIODirection(direction));
}

int QzatZatReader::getGPIO(ulong &values)
{
    return handled(zatConnection->getGPIO(values));
}

int QzatZatReader::setGPIO(ulong mask)
{
    return handled(zatConnection->setGPIO(mask));
}

int QzatZatReader::clearGPIO(ulong mask)
{
    return handled(zatConnection->clearGPIO(mask));
}

int QzatZatReader::activateNotification(uchar id)
{
    return handled(zatConnection->activateNotification(id));
}

int QzatZatReader::deactivateNotification(uchar id)
{
    return handled(zatConnection->deactivateNotification(id));
}

int QzatZatReader::applicationCommand(const QByteArray &command, QByteArray &result)
{
    const int code = zatConnection->applicationCommand(command, result);
    handleResult(code);
    return code;
}

int QzatZatReader::applicationCommandNoResult(const QByteArray &command)
{
    return handled(zatConnection->applicationCommandNoResult(command));
}

void QzatZatReader::deviceClosed()
{
    setState(READER_STATE_OFFLINE);
}

void QzatZatReader::heartBeatSlot()
{
    // A heartbeat the worker queued before the reader let go of its device is stale: it must
    // not bring a released reader back online, which would make it answer, and on deletion
    // switch the field off, through a connection that is gone.
    if (!connection || connection->deviceRemoved())
        return;
    // Has to be taken before the clock restarts in the next line; otherwise the trace would report
    // about 0 ms each time.
    const qint64 elapsed = elapsedSinceHeartBeat();
    m_lastHeartBeat.start();
    m_heartBeatSeen = true;

    // The state is set and the answer sent before acceptHeartBeat is asked, so a refusal there
    // holds back only the heartBeat signal.
    setState(READER_STATE_ONLINE);
    trace(4,
          QStringLiteral("[E] Heartbeat - after ") + QString::number(elapsed)
                  + QStringLiteral("ms"));

    // No answer is sent until setHeartBeat has been called, so heartbeats of the identifying
    // phase, and those of a boot loader that was never supervised, stay unanswered.
    if (m_heartBeatSet)
        zatConnection->sendHeartBeat();
    if (acceptHeartBeat())
        emit heartBeat();
}

// The event is traced first, so a refused tag read still shows up in the trace. Only accepted
// events are converted and emitted.
void QzatZatReader::cyclicInventorySlot(QzatGlobal::TagEvent event)
{
    trace(3, QStringLiteral("[E] CyclicInventory ") + event.toString());
    if (!acceptCyclicInventory(event))
        return;
    const QzatGlobal::TagReadEvent tag = tagReadEventOf(event);
    static const QMetaMethod exclusiveSignal
            = QMetaMethod::fromSignal(&QzatReaderInterface::exclusive_cyclicInventory);
    // A listener on the exclusive signal takes the tag reads away from the ordinary one: while it
    // is connected, cyclicInventory is not emitted. The check is made for each event, so
    // connecting or disconnecting takes effect with the next tag.
    if (isSignalConnected(exclusiveSignal))
        emit exclusive_cyclicInventory(tag);
    else
        emit cyclicInventory(tag);
}

void QzatZatReader::statusRegisterChanged(qulonglong statusRegister)
{
    trace(3,
          QStringLiteral("[E] StatusRegisterChanged ")
                  + QStringLiteral("%1").arg(statusRegister, 16, 16, QLatin1Char('0')));
    if (!acceptStatusRegister(statusRegister))
        return;
    // The value is stored before the signal is emitted, so directly connected slots find it up to
    // date. A refused value leaves both the register and its flag untouched.
    m_statusRegister = statusRegister;
    // A reported change also makes up for a register that initDevice could not read.
    m_statusRegisterRead = true;
    emit changedStatusRegister(statusRegister);
}

void QzatZatReader::bootUpFinished(bool finished)
{
    trace(3,
          QStringLiteral("[E] bootUp ")
                  + (finished ? QStringLiteral("Finished") : QStringLiteral("Started")));
}

void QzatZatReader::notificationSlot(uchar id, QByteArray data)
{
    trace(3,
          QStringLiteral("[E] Notification ")
                  + QStringLiteral("[%1]").arg(uint(id), 2, 16, QLatin1Char('0'))
                  + QStringLiteral(" ") + QzatByteField::hex(data));
}

// The accept function is the only receiver of the data here: its answer is not used, and no signal
// follows.
void QzatZatReader::applicationInterruptSlot(QByteArray data)
{
    trace(3, QStringLiteral("[E] Application Interrupt ") + QzatByteField::hex(data));
    acceptApplicationInterrupt(data);
}

void QzatZatReader::gpioValuesChanged(ulong gpioValues)
{
    trace(3,
          QStringLiteral("[E] GpioValuesChanged ")
                  + QStringLiteral("%1").arg(quint32(gpioValues), 8, 16, QLatin1Char('0')));
    // Refused values are neither stored nor emitted, so m_gpioValues then keeps the last accepted
    // ones.
    if (!acceptGpioValues(gpioValues))
        return;
    m_gpioValues = gpioValues;
    emit changedGpioValues(gpioValues);
}

// The default answer is yes, as in the other accept functions below. An answer of false would keep
// heartBeatSlot from emitting its signal.
bool QzatZatReader::acceptHeartBeat()
{
    return true;
}

// Asked before the conversion, so it sees the raw event and not the converted TagReadEvent.
bool QzatZatReader::acceptCyclicInventory(const QzatGlobal::TagEvent &event)
{
    Q_UNUSED(event);
    return true;
}

bool QzatZatReader::acceptStatusRegister(qulonglong statusRegister)
{
    Q_UNUSED(statusRegister);
    return true;
}

bool QzatZatReader::acceptBootUp(bool finished)
{
    Q_UNUSED(finished);
    return true;
}

bool QzatZatReader::acceptNotification(uchar id, const QByteArray &data)
{
    Q_UNUSED(id);
    Q_UNUSED(data);
    return true;
}

bool QzatZatReader::acceptApplicationInterrupt(const QByteArray &data)
{
    Q_UNUSED(data);
    return true;
}

bool QzatZatReader::acceptGpioValues(ulong gpioValues)
{
    Q_UNUSED(gpioValues);
    return true;
}

// Single and cyclic inventory share this conversion, so a tag looks the same from either. The tag
// type comes from describeReader, and the three callbacks lead RSSI, trigger and state to the
// functions that a reader line overrides with its own meaning.
QzatGlobal::TagReadEvent QzatZatReader::tagReadEventOf(const QzatGlobal::TagEvent &event)
{
    return QzatGlobal::TagReadEvent::fromTagEvent(
            event, tagType,
            [this](const QByteArray &tagId, const QByteArray &rssi) {
                // Called on this object, so the virtual convertRssi of the actual reader does the
                // work; QzatZatMoxReader brings its own.
                return convertRssi(tagId, rssi);
            },
            [this](const QByteArray &tagId, int trigger) { return triggerName(tagId, trigger); },
            [this](const QByteArray &tagId, ushort state) { return stateName(tagId, state); });
}
