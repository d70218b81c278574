#include "qzatdevicedetector.h"

#include "qzatdevicechangedetector.h"

Win_QzatDeviceDetector::Win_QzatDeviceDetector(QObject *parent)
    : QzatDeviceDetectorBase(parent)
{ }

void Win_QzatDeviceDetector::addPair(QMultiMap<quint16, quint16> &filter, ushort vendorID,
                                     ushort productID)
{
    if (!filter.contains(vendorID, productID))
        filter.insert(vendorID, productID);
}

void Win_QzatDeviceDetector::addUsbFilter(ushort vendorID, ushort productID)
{
    addPair(m_usbFilter, vendorID, productID);
}

void Win_QzatDeviceDetector::addHidFilter(ushort vendorID, ushort productID)
{
    addPair(m_hidFilter, vendorID, productID);
}

void Win_QzatDeviceDetector::listenTo(Win_QzatDeviceChangeDetector *changeDetector)
{
    connect(changeDetector, &Win_QzatDeviceChangeDetector::usbDeviceAttached, this,
            &Win_QzatDeviceDetector::win_usbDeviceAttached);
    connect(changeDetector, &Win_QzatDeviceChangeDetector::usbDeviceRemoved, this,
            &Win_QzatDeviceDetector::win_usbDeviceRemoved);
    connect(changeDetector, &Win_QzatDeviceChangeDetector::hidDeviceAttached, this,
            &Win_QzatDeviceDetector::win_hidDeviceAttached);
    connect(changeDetector, &Win_QzatDeviceChangeDetector::hidDeviceRemoved, this,
            &Win_QzatDeviceDetector::win_hidDeviceRemoved);
    connect(changeDetector, &Win_QzatDeviceChangeDetector::serialPortAttached, this,
            &Win_QzatDeviceDetector::win_serialPortAttached);
    connect(changeDetector, &Win_QzatDeviceChangeDetector::serialPortRemoved, this,
            &Win_QzatDeviceDetector::win_serialPortRemoved);
}

bool Win_QzatDeviceDetector::matches(const QMultiMap<quint16, quint16> &filter, ushort vendorID,
                                     ushort productID)
{
    return filter.contains(vendorID, productID);
}

void Win_QzatDeviceDetector::win_usbDeviceAttached(QString devicePath, ushort vendorID,
                                                   ushort productID)
{
    if (matches(m_usbFilter, vendorID, productID))
        emit usbDeviceAttached(devicePath, vendorID, productID);
}

void Win_QzatDeviceDetector::win_usbDeviceRemoved(QString devicePath, ushort vendorID,
                                                  ushort productID)
{
    if (matches(m_usbFilter, vendorID, productID))
        emit usbDeviceRemoved(devicePath, vendorID, productID);
}

void Win_QzatDeviceDetector::win_hidDeviceAttached(QString devicePath, ushort vendorID,
                                                   ushort productID)
{
    if (matches(m_hidFilter, vendorID, productID))
        emit hidDeviceAttached(devicePath, vendorID, productID);
}

void Win_QzatDeviceDetector::win_hidDeviceRemoved(QString devicePath, ushort vendorID,
                                                  ushort productID)
{
    if (matches(m_hidFilter, vendorID, productID))
        emit hidDeviceRemoved(devicePath, vendorID, productID);
}

void Win_QzatDeviceDetector::win_serialPortAttached(QString serialPort)
{
    emit serialPortAttached(serialPort);
}

void Win_QzatDeviceDetector::win_serialPortRemoved(QString serialPort)
{
    emit serialPortRemoved(serialPort);
}
