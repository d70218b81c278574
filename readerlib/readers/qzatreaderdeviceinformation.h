#ifndef QZATREADERDEVICEINFORMATION_H
#define QZATREADERDEVICEINFORMATION_H

#include <QMetaType>
#include <QString>
#include <QVariant>

class QzatSerialPortEntry;

// Describes one device a reader can be attached on, as the reader manager's add operations
// take it. Plain value; travels in queued signals.
class QzatReaderDeviceInformation
{
public:
    QzatReaderDeviceInformation() = default;
    QzatReaderDeviceInformation(int type, const QString &description, const QString &deviceName,
                                const QVariant &extra = QVariant());

    // A serial port: description "<port description> (<port name>)", the system location as
    // device name and the port's information as extra value.
    static QzatReaderDeviceInformation fromSerialPort(const QzatSerialPortEntry &port);
    // A HID device: description "HID-Reader <serial number>", the path as device name and as
    // extra value.
    static QzatReaderDeviceInformation fromHidDevice(const QString &devicePath,
                                                     const QString &serialNumber);

    // QzatGlobal::DeviceType: DEVICE_SERIAL, DEVICE_TCP or DEVICE_HID.
    int type = -1;
    // Text for a user.
    QString description;
    // What the add operations take: the serial port's system location, the HID device path,
    // the TCP address.
    QString deviceName;
    // The port's information (serial) or the device path as text (HID).
    QVariant extra;
};

Q_DECLARE_METATYPE(QzatReaderDeviceInformation)

#endif // QZATREADERDEVICEINFORMATION_H
