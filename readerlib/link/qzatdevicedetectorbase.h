/*
 * Declares the signals by which device arrivals and removals reach listeners, so these can connect
 * without knowing the derived class that emits them.
 */
#ifndef QZATDEVICEDETECTORBASE_H
#define QZATDEVICEDETECTORBASE_H

#include <QObject>
#include <QString>

// Announces devices that come and go; the reader manager connects to these signals.
class QzatDeviceDetectorBase : public QObject
{
    Q_OBJECT
public:
    explicit QzatDeviceDetectorBase(QObject *parent = nullptr)
        : QObject(parent)
    { }

signals:
    void hidDeviceAttached(QString devicePath, ushort vendorID, ushort productID);
    void hidDeviceRemoved(QString devicePath, ushort vendorID, ushort productID);
    void usbDeviceAttached(QString devicePath, ushort vendorID, ushort productID);
    void usbDeviceRemoved(QString devicePath, ushort vendorID, ushort productID);
    // A serial port is identified by its string alone; no ids come with it to filter on.
    void serialPortAttached(QString serialPort);
    void serialPortRemoved(QString serialPort);
};

#endif // QZATDEVICEDETECTORBASE_H
