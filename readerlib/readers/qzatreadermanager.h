#ifndef QZATREADERMANAGER_H
#define QZATREADERMANAGER_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "qzatglobal.h"
#include "qzathidbackend.h"
#include "qzatreaderdeviceinformation.h"
#include "qzatserialportentry.h"
#include "qzattracemodule.h"

class QIODevice;
class QzatDeviceDetectorBase;
class QzatReaderInterface;

// Keeps the set of connected readers of a host program: opens serial, TCP and
// HID connections, makes and initialises a reader on each through the reader
// factory, refuses a second reader of the same identity, follows readers that
// are lost or ask to be deleted, and, when asked to, attaches every free serial
// port of the reader's USB ids.
//
// GUI thread only. The add operations block while the reader is identified.
class QzatReaderManager : public QObject, public QzatTraceModule
{
    Q_OBJECT
public:
    // Result of the add operations (see AddResult).
    typedef int Result;
    enum AddResult {
        ADD_OK = 0,
        // The device does not open, the TCP address is no numeric host address, or
        // the device type is not one of serial, TCP and HID.
        ADD_NOT_OPENED = 1,
        // No reader was made, or it did not initialise.
        ADD_NO_READER = 2,
        // An active reader of the same identity is still online.
        ADD_DUPLICATE = 3
    };

    // Any other value leaves the port's default rate.
    enum SerialBaud {
        BAUD_115200 = 0,
        BAUD_57600 = 1,
        BAUD_38400 = 2,
        BAUD_19200 = 3,
        BAUD_9600 = 4
    };
    Q_ENUM(SerialBaud)

    // USB ids of the readers that are attached automatically.
    static const quint16 readerUsbVendorId = 0x1325;
    static const quint16 readerUsbProductId = 0xC02A;

    explicit QzatReaderManager(QObject *parent = nullptr);
    ~QzatReaderManager() override;

    // One record per serial port present, in the order of the list of ports.
    QList<QzatReaderDeviceInformation> availablePortList();

    // Where the list of present serial ports comes from; the platform's list by
    // default.
    void setPortListProvider(const QzatSerialPortListProvider &provider);
    // Makes the platform objects of the HID devices; the platform's by default.
    void setHidBackendFactory(const QzatHidBackendFactory &factory);
    // Port changes of the detector trigger a check for new devices, HID
    // attachments are announced as newReaderDeviceDetected.
    void watchDevices(QzatDeviceDetectorBase *detector);

    QMap<QString, QzatReaderInterface *> activeReaders() const { return readers; }
    QMap<QString, QzatReaderInterface *> readersWaitingForDeletion() const
    {
        return readersToDelete;
    }
    // Reader key to serial port name, for every active reader on a serial port.
    QMap<QString, QString> usedSerialPorts() const { return usedPorts; }
    bool attachesAutomatically() const { return attachAutomatically; }

signals:
    void gotReader(QzatReaderInterface *reader);
    void lostReader(QzatReaderInterface *reader);
    void deviceListsChanged();
    void newReaderDeviceDetected(QzatReaderDeviceInformation devInf);

public slots:
    Result addReader(QzatReaderDeviceInformation devInfo);
    Result addReader(QzatGlobal::DeviceType type, QString deviceName);
    // Takes over an open device; it belongs to the reader's connection from then
    // on, unless the result is ADD_NOT_OPENED.
    Result addReader(QIODevice *dev, QzatGlobal::DeviceType type);
    Result addSerialReader(QString port);
    Result addSerialReader(QString port, SerialBaud baudrate, bool hwFlowControl);
    Result addHidReader(QString path);
    // "a.b.c.d" (port 12345) or "a.b.c.d:port".
    Result addTcpReader(QString ip);
    // Deletes (later) the readers that were lost or asked to be deleted.
    void cleanUp();
    void attachUsbReaderAutomatically(bool attachAutomatically);
    void checkForNewDevice();

private slots:
    void lostConnectionToReader();
    void deleteRequest();
    void readerDestroyed(QObject *reader);
    void readerDestroyed();
    void hidDeviceAttached(QString devicePath, ushort vendorID, ushort productID);
    void processDeviceListsChanges();

private:
    Result dispatch(int type, const QString &deviceName);
    // A reader that will not be kept lets go of its device at once, so that the
    // port can be opened again, and is deleted later.
    void release(QzatReaderInterface *reader);
    void fileForDeletion(const QString &key, QzatReaderInterface *reader);
    QzatReaderInterface *announceLostSender(QString &key);
    static bool findKey(const QMap<QString, QzatReaderInterface *> &map, const QObject *reader,
                        QString &key);

    QMap<QString, QzatReaderInterface *> readers;
    QMap<QString, QzatReaderInterface *> readersToDelete;
    bool shuttingDown = false;
    bool attachAutomatically = false;
    QMap<QString, QString> usedPorts;

    QzatSerialPortListProvider m_portListProvider;
    QzatHidBackendFactory m_hidBackendFactory;
};

#endif // QZATREADERMANAGER_H
