#ifndef QZATTAGEVENT_H
#define QZATTAGEVENT_H

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace QzatGlobal {

// One tag observation as a reader reports it: the tag id and optional items, each with a flag
// that tells whether the reader sent it. Parsed by QzatProtocolHandlerZAT::parseTagEvent.
struct TagEvent
{
    QByteArray tagId;
    bool hasAntenna = false;
    quint8 antennaId = 0;
    bool hasRssi = false;
    QByteArray rssi;
    bool hasReadFrequency = false;
    quint32 readFrequency = 0;
    bool hasMemory = false;
    quint8 memBank = 0;
    quint16 memAddr = 0;
    QByteArray memData;
    bool hasTrigger = false;
    quint8 trigger = 0;
    bool hasHandle = false;
    QByteArray handle;
    bool hasState = false;
    quint16 state = 0;
    bool hasBattery = false;
    quint8 battery = 0;
    bool hasPC = false;
    QByteArray pc;
    bool hasRN16 = false;
    QByteArray rn16;
    bool hasMessageId = false;
    quint8 messageId = 0;
    bool hasNxpBrandId = false;
    QByteArray nxpBrandId;
    bool hasApplicationData = false;
    QByteArray applicationData;

    // "[tagid]" followed by the present items; application data is left out.
    QString toString() const;
};

} // namespace QzatGlobal

Q_DECLARE_METATYPE(QzatGlobal::TagEvent)

#endif // QZATTAGEVENT_H
