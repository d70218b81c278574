#ifndef QZATMOXNOTIFICATIONDECODER_H
#define QZATMOXNOTIFICATIONDECODER_H

#include <QByteArray>
#include <QString>
#include <QVariant>

// The notifications of a MOX reader: their names and how their payloads turn into values.
class QzatMoxNotificationDecoder
{
public:
    enum : uchar {
        ANTENNA_POWER = 0,
        FREQUENCY = 1,
        INVENTORY_END = 2,
        LBT_RSSI_VALUE = 3,
        ANTENNA_CHANNEL_CHANGED = 4,
        RFP_VALUE_MEASURED = 5,
        RFP_ERROR = 6,
        DEBUG_CODE = 31
    };

    // The empty text for an id a MOX reader does not send.
    static QString name(uchar id);

    // False for an unknown id or a payload of another length than the id has; value and
    // traceLine are then left alone. traceLine stays empty for ids that trace nothing.
    static bool decode(uchar id, const QByteArray &data, QVariant *value, QString *traceLine);
};

#endif // QZATMOXNOTIFICATIONDECODER_H
