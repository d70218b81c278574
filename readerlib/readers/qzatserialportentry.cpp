#include "qzatserialportentry.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QzatSerialPortEntry::QzatSerialPortEntry(const QSerialPortInfo &info)
    : m_portName(info.portName())
    , m_systemLocation(info.systemLocation())
    , m_description(info.description())
    , m_vendorId(info.hasVendorIdentifier() ? info.vendorIdentifier() : 0)
    , m_productId(info.hasProductIdentifier() ? info.productIdentifier() : 0)
    , m_info(info)
{ }

QzatSerialPortEntry::QzatSerialPortEntry(const QString &portName, const QString &description,
                                         quint16 vendorId, quint16 productId,
                                         const QString &systemLocation)
    : m_portName(portName)
    , m_systemLocation(systemLocation)
    , m_description(description)
    , m_vendorId(vendorId)
    , m_productId(productId)
{
    if (m_systemLocation.isEmpty() && !portName.isEmpty())
        m_systemLocation = locationOfPortName(portName);
}

QString QzatSerialPortEntry::locationOfPortName(const QString &portName)
{
    // The rule by which the serial port class finds the device of a name.
#ifdef Q_OS_WIN
    static const QString prefix = QStringLiteral("\\\\.\\");
    return portName.startsWith(prefix) ? portName : prefix + portName;
#else
    return portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
#endif
}

QVariant QzatSerialPortEntry::toVariant() const
{
    if (!m_info.isNull())
        return QVariant::fromValue(m_info);
    return QVariant::fromValue(*this);
}

QzatSerialPortEntry QzatSerialPortEntry::fromVariant(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QSerialPortInfo>())
        return QzatSerialPortEntry(value.value<QSerialPortInfo>());
    if (value.userType() == qMetaTypeId<QzatSerialPortEntry>())
        return value.value<QzatSerialPortEntry>();
    return QzatSerialPortEntry();
}

QList<QzatSerialPortEntry> QzatSerialPortEntry::availablePorts()
{
    QList<QzatSerialPortEntry> entries;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        entries.append(QzatSerialPortEntry(info));
#ifdef Q_OS_LINUX
    // "COM7" opens /dev/COM7, which on Linux is a link to the real device. The platform lists
    // only the device, so a port configured by its COM name would never be seen; the links
    // whose device is there are listed as well (without USB ids, so nothing attaches twice).
    static const QRegularExpression comName(QStringLiteral("^COM[0-9]+$"));
    const QFileInfoList links = QDir(QStringLiteral("/dev"))
                                        .entryInfoList({QStringLiteral("COM*")},
                                                       QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo &link : links) {
        if (!link.isSymLink() || !comName.match(link.fileName()).hasMatch() || !link.exists())
            continue;
        entries.append(QzatSerialPortEntry(link.fileName(),
                                           QStringLiteral("Link to ") + link.symLinkTarget(), 0, 0,
                                           link.absoluteFilePath()));
    }
#endif
    return entries;
}
