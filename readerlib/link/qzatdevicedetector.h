#ifndef QZATDEVICEDETECTOR_H
#define QZATDEVICEDETECTOR_H

#include "qzatdevicedetectorbase.h"

#include <QMultiMap>

// Passes on the USB and HID devices whose (vendor id, product id) pair is registered, and every
// serial port. The filters start empty. Plain Qt, so it builds on every platform.
class Win_QzatDeviceDetector : public QzatDeviceDetectorBase
{
    Q_OBJECT
public:
    explicit Win_QzatDeviceDetector(QObject *parent = nullptr);

    void addUsbFilter(ushort vendorID, ushort productID);
    void addHidFilter(ushort vendorID, ushort productID);
    // Takes the change window's signals (a Win_QzatDeviceChangeDetector, which lives in the
    // widget library) as the events to filter.
    void listenTo(QObject *changeDetector);

private slots:
    void win_usbDeviceAttached(QString devicePath, ushort vendorID, ushort productID);
    void win_usbDeviceRemoved(QString devicePath, ushort vendorID, ushort productID);
    void win_hidDeviceAttached(QString devicePath, ushort vendorID, ushort productID);
    void win_hidDeviceRemoved(QString devicePath, ushort vendorID, ushort productID);
    void win_serialPortAttached(QString serialPort);
    void win_serialPortRemoved(QString serialPort);

private:
    static bool matches(const QMultiMap<quint16, quint16> &filter, ushort vendorID,
                        ushort productID);
    static void addPair(QMultiMap<quint16, quint16> &filter, ushort vendorID, ushort productID);

    QMultiMap<quint16, quint16> m_usbFilter;
    QMultiMap<quint16, quint16> m_hidFilter;
};

#endif // QZATDEVICEDETECTOR_H
