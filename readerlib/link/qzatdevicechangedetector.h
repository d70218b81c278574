#ifndef QZATDEVICECHANGEDETECTOR_H
#define QZATDEVICECHANGEDETECTOR_H

#include <QString>
#include <QWidget>

// The window that hears of device changes. It only carries the signals; whoever learns of a
// change emits them, and a Win_QzatDeviceDetector filters them (see listenTo()). Plain Qt, so
// it builds on every platform.
class Win_QzatDeviceChangeDetector : public QWidget
{
    Q_OBJECT
public:
    explicit Win_QzatDeviceChangeDetector(QWidget *parent = nullptr)
        : QWidget(parent)
    { }

signals:
    void usbDeviceAttached(QString devicePath, ushort vendorID, ushort productID);
    void usbDeviceRemoved(QString devicePath, ushort vendorID, ushort productID);
    void hidDeviceAttached(QString devicePath, ushort vendorID, ushort productID);
    void hidDeviceRemoved(QString devicePath, ushort vendorID, ushort productID);
    void serialPortAttached(QString serialPort);
    void serialPortRemoved(QString serialPort);
};

#endif // QZATDEVICECHANGEDETECTOR_H
