#ifndef QZATTAGREADEVENT_H
#define QZATTAGREADEVENT_H

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <functional>

#include "qzattagevent.h"

namespace QzatGlobal {

// The reader-level report of one tag observation: a TagEvent as the connection parsed it,
// with the reader's tag type, the tag id as text and the reader line's reading of RSSI,
// trigger and tag state. A value is meaningful only when its flag is set.
struct TagReadEvent
{
    int tagType = 0;
    QString tagIdText;
    QByteArray tagId;
    bool hasAntenna = false;
    uchar antennaId = 0;
    bool hasRssi = false;
    QByteArray rssi;
    bool hasReadFrequency = false;
    ulong readFrequency = 0;
    bool hasMemory = false;
    uchar memBank = 0;
    ushort memAddr = 0;
    QByteArray memData;
    bool hasTrigger = false;
    int trigger = 0;
    QString triggerName;
    bool hasHandle = false;
    QByteArray handle;
    bool hasState = false;
    ushort state = 0;
    QString stateName;
    bool hasBattery = false;
    uchar battery = 0;
    bool hasPC = false;
    QByteArray pc;
    bool hasRN16 = false;
    QByteArray rn16;
    bool hasNxpBrandId = false;
    QByteArray nxpBrandId;
    bool hasMessageId = false;
    uchar messageId = 0;
    bool hasApplicationData = false;
    QByteArray applicationData;

    // The reader line's interpretation of the raw items.
    using RssiConversion
            = std::function<QByteArray(const QByteArray &tagId, const QByteArray &rssi)>;
    using TriggerNaming = std::function<QString(const QByteArray &tagId, int trigger)>;
    using StateNaming = std::function<QString(const QByteArray &tagId, ushort state)>;

    // Copies every flag, and each value whose flag is set; the conversions run only for the
    // items that are present.
    static TagReadEvent fromTagEvent(const TagEvent &event, int tagType,
                                     const RssiConversion &convertRssi,
                                     const TriggerNaming &triggerName,
                                     const StateNaming &stateName);
};

// Names of the memory banks by tag type, then bank number.
const QMap<int, QMap<int, QString>> &memoryBankNames();

} // namespace QzatGlobal

Q_DECLARE_METATYPE(QzatGlobal::TagReadEvent)

#endif // QZATTAGREADEVENT_H
