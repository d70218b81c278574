/*
 * Builds plain descriptions of attachable devices. The two factory functions fill the same four
 * fields from a serial port entry or a HID path, so the manager can take both alike.
 */
#include "qzatreaderdeviceinformation.h"

#include "qzatglobal.h"
#include "qzatserialportentry.h"

QzatReaderDeviceInformation::QzatReaderDeviceInformation(int type, const QString &description,
                                                         const QString &deviceName,
                                                         const QVariant &extra)
    : type(type)
    , description(description)
    , deviceName(deviceName)
    , extra(extra)
{ }

QzatReaderDeviceInformation QzatReaderDeviceInformation::fromSerialPort(
        const QzatSerialPortEntry &port)
{
    // The whole port goes into extra because the device name holds only the system location; the
    // manager's port scan turns extra back into an entry to read port name, vendor and product.
    return QzatReaderDeviceInformation(QzatGlobal::DEVICE_SERIAL,
                                       port.description() + QStringLiteral(" (") + port.portName()
                                               + QLatin1Char(')'),
                                       port.systemLocation(), port.toVariant());
}

QzatReaderDeviceInformation QzatReaderDeviceInformation::fromHidDevice(const QString &devicePath,
                                                                       const QString &serialNumber)
{
    return QzatReaderDeviceInformation(QzatGlobal::DEVICE_HID,
                                       QStringLiteral("HID-Reader ") + serialNumber, devicePath,
                                       devicePath);
}
