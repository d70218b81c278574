/*
 * Opens serial, HID and TCP devices, turns them into identified readers and keeps those under
 * their descriptions. Each kind of device has its own opening function, and all of them pass the
 * open device to addReader(QIODevice *), which identifies the reader, rejects duplicates and
 * announces it. A reader that reports its loss or asks for deletion moves from readers to
 * readersToDelete and waits there for cleanUp. Changes in the device lists lead, after a short
 * delay, to a port scan that adds matching serial readers if automatic attachment is on.
 */
#include "qzatreadermanager.h"

#include <QHostAddress>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

#include "qzatdevicedetectorbase.h"
#include "qzathiddevice.h"
#include "qzatreaderfactory.h"
#include "qzatreaderinterface.h"
#include "qzatserialline.h"

namespace {
const int tcpConnectTimeoutMs = 2000;
const quint16 defaultTcpPort = 12345;
const int deviceListSettleMs = 50;
const int serialAttempts = 2;
} // namespace

QzatReaderManager::QzatReaderManager(QObject *parent)
    : QObject(parent)
    , QzatTraceModule(QStringLiteral("QzatReaderManager"))
    , m_portListProvider(&QzatSerialPortEntry::availablePorts)
    , m_hidBackendFactory(&QzatHidBackend::createPlatformBackend)
{
    // Queued connections look argument types up by the name written in the signature, so each name
    // here must match the spelling used there, Result without its class included.
    qRegisterMetaType<QzatReaderInterface *>("QzatReaderInterface*");
    qRegisterMetaType<QzatReaderDeviceInformation>("QzatReaderDeviceInformation");
    qRegisterMetaType<QIODevice *>("QIODevice*");
    qRegisterMetaType<QSerialPortInfo>("QSerialPortInfo");
    qRegisterMetaType<QzatSerialPortEntry>("QzatSerialPortEntry");
    qRegisterMetaType<Result>("Result");
}

QzatReaderManager::~QzatReaderManager()
{
    // The readers are children and go with the object tree; nothing is to be
    // forgotten then.
    shuttingDown = true;
}

void QzatReaderManager::setPortListProvider(const QzatSerialPortListProvider &provider)
{
    m_portListProvider = provider
            ? provider
            : QzatSerialPortListProvider(&QzatSerialPortEntry::availablePorts);
}

void QzatReaderManager::setHidBackendFactory(const QzatHidBackendFactory &factory)
{
    m_hidBackendFactory
            = factory ? factory : QzatHidBackendFactory(&QzatHidBackend::createPlatformBackend);
}

void QzatReaderManager::watchDevices(QzatDeviceDetectorBase *detector)
{
    connect(detector, &QzatDeviceDetectorBase::serialPortAttached, this,
            &QzatReaderManager::processDeviceListsChanges);
    connect(detector, &QzatDeviceDetectorBase::serialPortRemoved, this,
            &QzatReaderManager::processDeviceListsChanges);
    connect(detector, &QzatDeviceDetectorBase::usbDeviceAttached, this,
            &QzatReaderManager::processDeviceListsChanges);
    connect(detector, &QzatDeviceDetectorBase::usbDeviceRemoved, this,
            &QzatReaderManager::processDeviceListsChanges);
    connect(detector, &QzatDeviceDetectorBase::hidDeviceAttached, this,
            &QzatReaderManager::hidDeviceAttached);
}

QzatReaderManager::Result QzatReaderManager::dispatch(int type, const QString &deviceName)
{
    switch (type) {
    case QzatGlobal::DEVICE_SERIAL:
        return addSerialReader(deviceName);
    case QzatGlobal::DEVICE_TCP:
        return addTcpReader(deviceName);
    case QzatGlobal::DEVICE_HID:
        return addHidReader(deviceName);
    default:
        return ADD_NOT_OPENED;
    }
}

QzatReaderManager::Result QzatReaderManager::addReader(QzatReaderDeviceInformation devInfo)
{
    return dispatch(devInfo.type, devInfo.deviceName);
}

QzatReaderManager::Result QzatReaderManager::addReader(QzatGlobal::DeviceType type,
                                                       QString deviceName)
{
    QzatFunctionTrace function(this, QStringLiteral("addReader"));
    return dispatch(type, deviceName);
}

// The common end of the ways to add a reader. With ADD_NOT_OPENED the device still belongs to the
// caller; from getReader on it belongs to the connection, and each later failure closes and
// deletes it.
QzatReaderManager::Result QzatReaderManager::addReader(QIODevice *dev, QzatGlobal::DeviceType type)
{
    QzatFunctionTrace function(this, QStringLiteral("addReader"));
    if (!dev || !dev->isOpen())
        return ADD_NOT_OPENED;

    // Read now: the device belongs to the reader's connection thread from here
    // on.
    QString portName;
    if (type == QzatGlobal::DEVICE_SERIAL) {
        if (auto *serial = qobject_cast<QSerialPort *>(dev))
            portName = serial->portName();
    }

    QzatReaderInterface *reader = QzatReaderFactory::getReader(dev, type, this);
    if (!reader)
        return ADD_NO_READER;
    if (reader->initDevice() != 0) {
        release(reader);
        return ADD_NO_READER;
    }

    // The description is the key of the manager's maps. It starts as "Unknown", so it is read only
    // after initDevice has succeeded.
    const QString key = reader->description();
    if (readers.contains(key)) {
        QzatReaderInterface *existing = readers.value(key);
        // A reader that is not responding still counts as present, so the newcomer is dropped. An
        // offline one gives way: it leaves the map at once, and when it is destroyed later
        // readerDestroyed searches by pointer and so does not touch the new entry under the same
        // key.
        if (existing->currentState() != QzatReaderInterface::READER_STATE_OFFLINE) {
            release(reader);
            return ADD_DUPLICATE;
        }
        readers.remove(key);
        existing->deleteLater();
    }

    if (type == QzatGlobal::DEVICE_SERIAL) {
        usedPorts.insert(key, portName);
        trace(1,
              QStringLiteral("Insert port: ") + portName + QStringLiteral(" from reader: ") + key);
    }

    // Connected only after the reader is accepted, so the signals of a failed initDevice or of
    // release never reach the manager's maps.
    connect(reader, &QzatReaderInterface::lostConnection, this,
            &QzatReaderManager::lostConnectionToReader);
    connect(reader, &QzatReaderInterface::requestForDelete, this,
            &QzatReaderManager::deleteRequest);
    connect(reader, QOverload<QObject *>::of(&QObject::destroyed), this,
            QOverload<QObject *>::of(&QzatReaderManager::readerDestroyed));

    // In the map before gotReader goes out: a loss during that signal could not be handled
    // otherwise, as announceLostSender looks senders up there.
    readers.insert(key, reader);
    emit gotReader(reader);
    return ADD_OK;
}

void QzatReaderManager::release(QzatReaderInterface *reader)
{
    // Ends the connection's worker, which closes and deletes the device.
    reader->destroy();
    reader->deleteLater();
}

QzatReaderManager::Result QzatReaderManager::addSerialReader(QString port)
{
    QzatFunctionTrace function(this, QStringLiteral("addSerialReader"), {port});
    return addSerialReader(port, BAUD_115200, false);
}

QzatReaderManager::Result QzatReaderManager::addSerialReader(QString port, SerialBaud baudrate,
                                                             bool hwFlowControl)
{
    QzatFunctionTrace function(this, QStringLiteral("addSerialReader"), {port});
    Result result = ADD_NOT_OPENED;
    // A second attempt follows only when the port opened but gave no accepted reader; a port that
    // does not open ends the call at once.
    for (int attempt = 0; attempt < serialAttempts; ++attempt) {
        // New for each attempt, since addReader has taken over the last one, and without a parent,
        // since Qt does not move an object with a parent to another thread.
        auto *serial = new QSerialPort;
        serial->setPortName(port);
        qint32 rate = QSerialPort::Baud115200;
        switch (baudrate) {
        case BAUD_115200:
            rate = QSerialPort::Baud115200;
            break;
        case BAUD_57600:
            rate = QSerialPort::Baud57600;
            break;
        case BAUD_38400:
            rate = QSerialPort::Baud38400;
            break;
        case BAUD_19200:
            rate = QSerialPort::Baud19200;
            break;
        case BAUD_9600:
            rate = QSerialPort::Baud9600;
            break;
        }
        QzatSerialLine::set8N1(serial, rate);
        if (hwFlowControl)
            serial->setFlowControl(QSerialPort::HardwareControl);

        if (!serial->open(QIODevice::ReadWrite)) {
            trace(1, QStringLiteral("Could not open ") + serial->portName() + QStringLiteral("."));
            serial->deleteLater();
            return ADD_NOT_OPENED;
        }
        trace(1, serial->portName() + QStringLiteral(" opened."));
        result = addReader(serial, QzatGlobal::DEVICE_SERIAL);
        if (result == ADD_OK)
            return result;
    }
    return result;
}

QzatReaderManager::Result QzatReaderManager::addHidReader(QString path)
{
    QzatFunctionTrace function(this, QStringLiteral("addHidReader"), {path});
    auto *device = new QzatHidDevice(path, m_hidBackendFactory);
    if (!device->open(QIODevice::ReadWrite)) {
        trace(1, QStringLiteral("Could not open ") + path + QStringLiteral("."));
        device->deleteLater();
        return ADD_NOT_OPENED;
    }
    trace(1, path + QStringLiteral(" opened."));
    return addReader(device, QzatGlobal::DEVICE_HID);
}

QzatReaderManager::Result QzatReaderManager::addTcpReader(QString ip)
{
    QzatFunctionTrace function(this, QStringLiteral("addTcpReader"), {ip});
    QString host = ip;
    quint16 port = defaultTcpPort;
    const int colon = ip.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = ip.left(colon);
        bool ok = false;
        // A suffix of :4001 gives port 4001; :70000 exceeds 16 bits, so ok is false and the port
        // becomes 0. Without a colon the default 12345 stays.
        port = ip.mid(colon + 1).toUShort(&ok);
        if (!ok)
            port = 0;
    }

    QHostAddress address;
    // Accepts numeric addresses only; a host name is not looked up and ends here.
    if (!address.setAddress(host))
        return ADD_NOT_OPENED;

    auto *socket = new QTcpSocket;
    socket->connectToHost(address, port, QIODevice::ReadWrite);
    // Blocks the calling thread for up to 2000 ms. On failure nobody has taken the socket over
    // yet, so it is deleted here.
    if (!socket->waitForConnected(tcpConnectTimeoutMs)) {
        trace(1, QStringLiteral("Could not open ") + host + QStringLiteral("."));
        delete socket;
        return ADD_NOT_OPENED;
    }
    trace(1, host + QStringLiteral(" opened."));
    return addReader(socket, QzatGlobal::DEVICE_TCP);
}

void QzatReaderManager::cleanUp()
{
    QzatFunctionTrace function(this, QStringLiteral("cleanUp"));
    trace(2, QStringLiteral("Cleaning up..."));
    const auto waiting = readersToDelete.values();
    readersToDelete.clear();
    for (QzatReaderInterface *reader : waiting)
        reader->deleteLater();
}

void QzatReaderManager::attachUsbReaderAutomatically(bool attachAutomatically)
{
    QzatFunctionTrace function(
            this, QStringLiteral("attachUsbReaderAutomatically"),
            {attachAutomatically ? QStringLiteral("ON") : QStringLiteral("OFF")});
    // Switching on does not scan by itself: a device already plugged in is tried at the next
    // change of the device lists.
    this->attachAutomatically = attachAutomatically;
}

QList<QzatReaderDeviceInformation> QzatReaderManager::availablePortList()
{
    QzatFunctionTrace function(this, QStringLiteral("availablePortList"));
    QList<QzatReaderDeviceInformation> list;
    const auto ports = m_portListProvider();
    for (const QzatSerialPortEntry &port : ports)
        list.append(QzatReaderDeviceInformation::fromSerialPort(port));
    return list;
}

// Each change starts its own timer, so three quick signals cause three scans; ports taken by the
// first are skipped as used in the others. With the manager as context, a pending timer does
// nothing once the manager is gone.
void QzatReaderManager::processDeviceListsChanges()
{
    // Lets a device that just appeared settle before its port is opened.
    QTimer::singleShot(deviceListSettleMs, this, &QzatReaderManager::checkForNewDevice);
}

void QzatReaderManager::checkForNewDevice()
{
    if (!attachAutomatically)
        return;
    QzatFunctionTrace function(this, QStringLiteral("processDeviceListsChanges"));
    trace(1, QStringLiteral("Checking available ports..."));
    const auto list = availablePortList();
    for (const QzatReaderDeviceInformation &info : list) {
        const QzatSerialPortEntry port = QzatSerialPortEntry::fromVariant(info.extra);
        trace(1, QStringLiteral(" Port ") + port.portName());
        if (port.vendorIdentifier() != readerUsbVendorId
            || port.productIdentifier() != readerUsbProductId) {
            trace(1, QStringLiteral("  -> Port ntz suitable"));
        } else if (usedPorts.values().contains(port.portName())) {
            trace(1, QStringLiteral("  -> Port already used"));
        } else {
            trace(1, QStringLiteral("  -> Add port"));
            // A success adds the port to usedPorts; a failure leaves it out, so the next scan
            // tries it again.
            addSerialReader(port.portName());
        }
    }
}

// Compares addresses as QObject pointers and never follows them, because readerDestroyed passes an
// object whose reader part is already destroyed. key is written only on a match.
bool QzatReaderManager::findKey(const QMap<QString, QzatReaderInterface *> &map,
                                const QObject *reader, QString &key)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (static_cast<const QObject *>(it.value()) == reader) {
            key = it.key();
            return true;
        }
    }
    return false;
}

void QzatReaderManager::lostConnectionToReader()
{
    QzatFunctionTrace function(this, QStringLiteral("lostConnectionToReader"));
    trace(1, QStringLiteral("Lost connection to reader"));
    QString key;
    QzatReaderInterface *reader = announceLostSender(key);
    if (!reader)
        return;
    if (usedPorts.contains(key)) {
        trace(1,
              QStringLiteral("Remove port: ") + usedPorts.value(key)
                      + QStringLiteral(" from reader: ") + key);
        usedPorts.remove(key);
    }
    readers.remove(key);
    // The reader is still inside the code that emitted the signal, so it is only set aside here,
    // until cleanUp or a later entry under its key schedules its deletion.
    fileForDeletion(key, reader);
}

void QzatReaderManager::deleteRequest()
{
    QzatFunctionTrace function(this, QStringLiteral("deleteRequest"));
    trace(1, QStringLiteral("Reader requests to be deleted"));
    QString key;
    // If lostConnection was handled first, the reader has already left the map and this gives
    // null.
    QzatReaderInterface *reader = announceLostSender(key);
    if (!reader)
        return;
    readers.remove(key);
    fileForDeletion(key, reader);
}

// The active reader that sent the signal being handled, announced as lost; null when it is
// not (or, after the receivers of lostReader, no longer) an active reader. key is its key then.
QzatReaderInterface *QzatReaderManager::announceLostSender(QString &key)
{
    // sender() is valid only while a slot runs for a signal, so this may be called only from such
    // a slot. A second loss signal from the same reader finds no entry and is ignored.
    if (!findKey(readers, sender(), key))
        return nullptr;
    QzatReaderInterface *reader = readers.value(key);
    emit lostReader(reader);
    // A receiver may have changed the maps.
    if (!findKey(readers, reader, key))
        return nullptr;
    return reader;
}

void QzatReaderManager::fileForDeletion(const QString &key, QzatReaderInterface *reader)
{
    // A reader filed earlier under the same key would otherwise stay until the
    // manager goes.
    QzatReaderInterface *displaced = readersToDelete.value(key);
    if (displaced && displaced != reader)
        displaced->deleteLater();
    readersToDelete.insert(key, reader);
}

// Drops the entry of a reader deleted elsewhere, so no map keeps a dangling pointer. A reader
// deleted by cleanUp or displaced by a newer one has no entry left and is passed over.
void QzatReaderManager::readerDestroyed(QObject *reader)
{
    QzatFunctionTrace function(this, QStringLiteral("readerDestroyed"));
    if (shuttingDown)
        return;
    QString key;
    if (findKey(readers, reader, key))
        readers.remove(key);
    else if (findKey(readersToDelete, reader, key))
        readersToDelete.remove(key);
}

void QzatReaderManager::readerDestroyed()
{
    QzatFunctionTrace function(this, QStringLiteral("readerDestroyed"));
}

// Works whatever attachAutomatically says and adds nothing: a receiver passes the announced
// description to addReader if it wants the reader. The identifiers are not checked here.
void QzatReaderManager::hidDeviceAttached(QString devicePath, ushort vendorID, ushort productID)
{
    Q_UNUSED(vendorID);
    Q_UNUSED(productID);
    // Made only to ask for the serial number; it is not opened.
    QzatHidDevice device(devicePath, m_hidBackendFactory);
    emit newReaderDeviceDetected(
            QzatReaderDeviceInformation::fromHidDevice(devicePath, device.serialNumber()));
}
