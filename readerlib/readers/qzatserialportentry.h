#ifndef QZATSERIALPORTENTRY_H
#define QZATSERIALPORTENTRY_H

#include <QList>
#include <QMetaType>
#include <QSerialPortInfo>
#include <QString>
#include <QVariant>

#include <functional>

Q_DECLARE_METATYPE(QSerialPortInfo)

// One serial port as the reader manager sees it in the list of present ports. The platform's
// own port information cannot be made up (and never lists pseudo-terminals), so the list comes
// through QzatSerialPortListProvider, and entries can also be built from plain values.
class QzatSerialPortEntry
{
public:
    QzatSerialPortEntry() = default;
    // A port the platform listed; info() keeps the platform's record.
    explicit QzatSerialPortEntry(const QSerialPortInfo &info);
    // A port described by plain values; info() is then a null record. systemLocation defaults
    // to the device that the name stands for.
    QzatSerialPortEntry(const QString &portName, const QString &description, quint16 vendorId,
                        quint16 productId, const QString &systemLocation = QString());

    QString portName() const { return m_portName; }
    QString systemLocation() const { return m_systemLocation; }
    QString description() const { return m_description; }
    // 0 when the port has none (not a USB port).
    quint16 vendorIdentifier() const { return m_vendorId; }
    quint16 productIdentifier() const { return m_productId; }
    QSerialPortInfo info() const { return m_info; }
    bool isNull() const { return m_portName.isEmpty(); }

    // What a device information record carries as extra value: the platform's record when
    // there is one, else this entry.
    QVariant toVariant() const;
    // Reads back either form of toVariant(); a null entry for anything else.
    static QzatSerialPortEntry fromVariant(const QVariant &value);

    // The ports the platform lists, in its order; on Linux followed by the /dev/COMn links
    // that point at an existing device.
    static QList<QzatSerialPortEntry> availablePorts();
    // The device that a port name stands for ("ttyUSB0" -> "/dev/ttyUSB0").
    static QString locationOfPortName(const QString &portName);

private:
    QString m_portName;
    QString m_systemLocation;
    QString m_description;
    quint16 m_vendorId = 0;
    quint16 m_productId = 0;
    QSerialPortInfo m_info;
};

Q_DECLARE_METATYPE(QzatSerialPortEntry)

// Gives the list of present serial ports; replaceable so that the list can be set by hand.
using QzatSerialPortListProvider = std::function<QList<QzatSerialPortEntry>()>;

#endif // QZATSERIALPORTENTRY_H
