/*
 * Turns the bytes of one tag report into an event and prints such an event as text. The parser is
 * a state machine fed one byte at a time: an item byte selects the state that collects its
 * payload, and a completed payload leads back to waiting for the next item byte, except for
 * application data, which has no way back. Fixed-size items raise their flag with their last byte,
 * so readers of the event must test the flag before they use the field. The text form follows
 * these flags and has its own fixed order, whatever order the items came in.
 */
#include "qzattagevent.h"

#include "qzatbytefield.h"
#include "qzatprotocolhandlerzat.h"

namespace {

// Registered before main so that the event can travel through queued calls by name.
const int tagEventTypeId = qRegisterMetaType<QzatGlobal::TagEvent>("QzatGlobal::TagEvent");

// Where the next byte of an event goes.
enum ItemState {
    // The start state, and the one each finished item returns to; the others name the payload byte
    // expected next.
    ITEM,
    TAG_ID_LENGTH,
    TAG_ID,
    RAW_TWO_BYTES,
    MEM_BANK,
    MEM_ADDR_HIGH,
    MEM_ADDR_LOW,
    MEM_LENGTH,
    MEM_DATA,
    ONE_BYTE,
    STATE_VALUE,
    FREQUENCY_VALUE,
    APP_DATA_LENGTH,
    APP_DATA
};

} // namespace

// The id is printed even when it is empty, giving whatever the hex helper makes of no bytes
// between the brackets. Fields kept as raw bytes go through that helper, while most numeric ones
// are printed in decimal.
QString QzatGlobal::TagEvent::toString() const
{
    QString text = QLatin1Char('[') + QzatByteField::hex(tagId) + QLatin1Char(']');
    if (hasRssi)
        text += QLatin1String(" (RSSI:") + QzatByteField::hex(rssi) + QLatin1Char(')');
    if (hasMemory)
        text += QLatin1String(" (MEM: ") + QString("%1, %2, ").arg(memBank).arg(memAddr)
                + QzatByteField::hex(memData) + QLatin1Char(')');
    if (hasTrigger)
        text += QLatin1String(" (TRIGGER: ") + QString::number(trigger) + QLatin1Char(')');
    if (hasAntenna)
        text += QLatin1String(" (ANTENNA: ") + QString::number(antennaId) + QLatin1Char(')');
    if (hasReadFrequency)
        text += QLatin1String(" (FREQUENCY: ") + QString::number(readFrequency) + QLatin1Char(')');
    if (hasHandle)
        text += QLatin1String(" (HANDLE: ") + QzatByteField::hex(handle) + QLatin1Char(')');
    // Padded to four hex digits, so a state of 0x1A prints as 001a.
    if (hasState)
        text += QLatin1String(" (STATE: ") + QString("%1").arg(state, 4, 16, QLatin1Char('0'))
                + QLatin1Char(')');
    if (hasBattery)
        text += QLatin1String(" (BATTERY: ") + QString::number(battery) + QLatin1Char(')');
    if (hasPC)
        text += QLatin1String(" (PC: ") + QzatByteField::hex(pc) + QLatin1Char(')');
    if (hasRN16)
        text += QLatin1String(" (RN16: ") + QzatByteField::hex(rn16) + QLatin1Char(')');
    if (hasMessageId)
        text += QLatin1String(" (MessageID: ") + QString::number(messageId) + QLatin1Char(')');
    if (hasNxpBrandId)
        text += QLatin1String(" (NXP-BrandID: ") + QzatByteField::hex(nxpBrandId)
                + QLatin1Char(')');
    return text;
}

// Lives here, beside the event type, so that linking the parser always links the meta-type
// registration above.
QzatGlobal::TagEvent QzatProtocolHandlerZAT::parseTagEvent(const QByteArray &items, bool *ok)
{
    Q_UNUSED(tagEventTypeId);
    QzatGlobal::TagEvent event;
    ItemState state = ITEM;
    // Both lengths come from a single byte, so an id or a memory block can announce at most 255
    // bytes.
    quint8 announcedIdLength = 0;
    quint8 announcedMemLength = 0;
    // Remembered because RAW_TWO_BYTES and ONE_BYTE are each shared by several items and need it
    // to choose the field they fill.
    quint8 item = 0;
    // Bytes of the numeric item (state, frequency) being collected.
    int valueBytes = 0;
    quint32 value = 0;

    // Example: 01 02 AB CD 05 03 announces a two-byte id, collects AB CD, returns to ITEM, then
    // takes 05 as the antenna item and 03 as its value.
    for (const char c : items) {
        const quint8 byte = static_cast<quint8>(c);
        switch (state) {
        case ITEM:
            item = byte;
            // Both must start from zero for each item: the state and frequency branches count and
            // shift on from whatever is here.
            valueBytes = 0;
            value = 0;
            switch (byte) {
            case 0x01:
                state = TAG_ID_LENGTH;
                break;
            case 0x02:
            case 0x07:
            case 0x0A:
            case 0x0C:
            case 0x0D:
                state = RAW_TWO_BYTES;
                break;
            case 0x03:
                state = MEM_BANK;
                break;
            case 0x04:
            case 0x05:
            case 0x09:
            case 0x0B:
                state = ONE_BYTE;
                break;
            case 0x06:
                state = FREQUENCY_VALUE;
                break;
            case 0x08:
                state = STATE_VALUE;
                break;
            case 0x70:
                state = APP_DATA_LENGTH;
                break;
            default:
                // Not an item byte: skipped alone.
                break;
            }
            break;
        case TAG_ID_LENGTH:
            announcedIdLength = byte;
            // A zero length has to go straight back to ITEM. TAG_ID appends before it compares, so
            // it would swallow the next item byte as part of the id.
            state = announcedIdLength == 0 ? ITEM : TAG_ID;
            break;
        case TAG_ID:
            event.tagId.append(c);
            if (event.tagId.size() == announcedIdLength)
                state = ITEM;
            break;
        case RAW_TWO_BYTES: {
            QByteArray *target = nullptr;
            bool *flag = nullptr;
            switch (item) {
            case 0x02:
                target = &event.rssi;
                flag = &event.hasRssi;
                break;
            case 0x07:
                target = &event.handle;
                flag = &event.hasHandle;
                break;
            case 0x0A:
                target = &event.pc;
                flag = &event.hasPC;
                break;
            case 0x0C:
                target = &event.rn16;
                flag = &event.hasRN16;
                break;
            // Of the five items that lead to this state only 0x0D is left here.
            default:
                target = &event.nxpBrandId;
                flag = &event.hasNxpBrandId;
                break;
            }
            // The byte is stored before the item is complete. A report cut off after one byte
            // leaves that byte in the field with the flag still false.
            target->append(c);
            // A repeated item never reaches exactly two again and takes the rest of the event.
            if (target->size() == 2) {
                *flag = true;
                state = ITEM;
            }
            break;
        }
        case MEM_BANK:
            event.memBank = byte;
            state = MEM_ADDR_HIGH;
            break;
        case MEM_ADDR_HIGH:
            // The address comes high byte first: 01 then 20 gives 0x0100 here and 0x0120 after the
            // low byte.
            event.memAddr = quint16(byte << 8);
            state = MEM_ADDR_LOW;
            break;
        case MEM_ADDR_LOW:
            event.memAddr = quint16(event.memAddr | byte);
            state = MEM_LENGTH;
            break;
        case MEM_LENGTH:
            announcedMemLength = byte;
            state = MEM_DATA;
            break;
        case MEM_DATA:
            event.memData.append(c);
            if (event.memData.size() == announcedMemLength) {
                // Raised only once the announced number of bytes is in, so bank, address and data
                // are valid together; a block cut short leaves them partly filled without the
                // flag.
                event.hasMemory = true;
                state = ITEM;
            }
            break;
        case ONE_BYTE:
            switch (item) {
            case 0x04:
                event.trigger = byte;
                event.hasTrigger = true;
                break;
            case 0x05:
                event.antennaId = byte;
                event.hasAntenna = true;
                break;
            case 0x09:
                event.battery = byte;
                event.hasBattery = true;
                break;
            // Only 0x0B is left here; 0x04, 0x05 and 0x09 are handled above.
            default:
                event.messageId = byte;
                event.hasMessageId = true;
                break;
            }
            state = ITEM;
            break;
        case STATE_VALUE:
            // High byte first, two bytes: 12 34 becomes 0x1234.
            value = (value << 8) | byte;
            if (++valueBytes == 2) {
                event.state = quint16(value);
                event.hasState = true;
                state = ITEM;
            }
            break;
        case FREQUENCY_VALUE:
            // The same shift over three bytes: 01 02 03 becomes 0x010203, which is 66051. The
            // result stays within 24 bits, so it cannot overflow the 32-bit value.
            value = (value << 8) | byte;
            if (++valueBytes == 3) {
                event.readFrequency = value;
                event.hasReadFrequency = true;
                state = ITEM;
            }
            break;
        case APP_DATA_LENGTH:
            // The length bounds nothing: the data runs to the end of the event.
            event.hasApplicationData = true;
            // Set on the length byte already, so the flag can be true with no data after it. From
            // here no byte is taken as an item, so items placed behind application data are not
            // recognised.
            state = APP_DATA;
            break;
        case APP_DATA:
            event.applicationData.append(c);
            break;
        }
    }

    // Judges the id alone. An announced length of 12 with 5 bytes present gives false, a report
    // without an id item compares 0 with 0 and gives true, and other items cut short show only in
    // their flags.
    if (ok)
        *ok = event.tagId.size() == announcedIdLength;
    return event;
}
