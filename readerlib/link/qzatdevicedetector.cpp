/*
 * Sits between a source of raw device events and the listeners of the base class's signals:
 * listenTo() wires the source to the private slots, and these emit the event again as the base
 * class's signal. USB and HID events get through only when their vendor and product pair is in the
 * filter of their own kind. The filters are consulted when an event arrives, so a pair added later
 * affects later events only and nothing is replayed.
 */
#include "qzatdevicedetector.h"

Win_QzatDeviceDetector::Win_QzatDeviceDetector(QObject *parent)
    : QzatDeviceDetectorBase(parent)
{ }

void Win_QzatDeviceDetector::addPair(QMultiMap<quint16, quint16> &filter, ushort vendorID,
                                     ushort productID)
{
    // QMultiMap would store an equal pair twice. One vendor can still have several products: 1:2
    // and 1:3 both stay.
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

// String-based connections are checked only at run time: for a signal the source lacks, Qt prints
// a warning and makes no connection. Calling this twice with one source doubles its events, since
// the connections are not unique.
void Win_QzatDeviceDetector::listenTo(QObject *changeDetector)
{
    // By signature: the window's class belongs to the widget library.
    connect(changeDetector, SIGNAL(usbDeviceAttached(QString, ushort, ushort)), this,
            SLOT(win_usbDeviceAttached(QString, ushort, ushort)));
    connect(changeDetector, SIGNAL(usbDeviceRemoved(QString, ushort, ushort)), this,
            SLOT(win_usbDeviceRemoved(QString, ushort, ushort)));
    connect(changeDetector, SIGNAL(hidDeviceAttached(QString, ushort, ushort)), this,
            SLOT(win_hidDeviceAttached(QString, ushort, ushort)));
    connect(changeDetector, SIGNAL(hidDeviceRemoved(QString, ushort, ushort)), this,
            SLOT(win_hidDeviceRemoved(QString, ushort, ushort)));
    connect(changeDetector, SIGNAL(serialPortAttached(QString)), this,
            SLOT(win_serialPortAttached(QString)));
    connect(changeDetector, SIGNAL(serialPortRemoved(QString)), this,
            SLOT(win_serialPortRemoved(QString)));
}

bool Win_QzatDeviceDetector::matches(const QMultiMap<quint16, quint16> &filter, ushort vendorID,
                                     ushort productID)
{
    // Both ids must match as one pair: with 1:2 and 3:4 registered, 1:4 is refused.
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
    // Removals consult the filter afresh, so a pair added while the device was plugged in gives a
    // removal without an earlier arrival.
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
