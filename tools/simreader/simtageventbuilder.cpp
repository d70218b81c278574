/*
 * Apart from rawItems(), each item method appends an item byte and its value to one shared buffer;
 * all return the builder, so calls chain. Sixteen-bit items go through add16(). The static
 * singleInventoryPayload() does not use that buffer: it wraps finished item strings into one reply
 * payload.
 */
#include "simtageventbuilder.h"

SimTagEventBuilder &SimTagEventBuilder::tagId(const QByteArray &id)
{
    m_items.append('\x01');
    m_items.append(char(id.size()));
    m_items.append(id.left(255));
    return *this;
}

SimTagEventBuilder &SimTagEventBuilder::rssi(quint8 channelQ, quint8 channelI)
{
    m_items.append('\x02');
    m_items.append(char(channelQ));
    m_items.append(char(channelI));
    return *this;
}

// The length byte follows the address: bank 3, address 0x0102 and data aabb give 03 03 01 02 02 aa
// bb.
SimTagEventBuilder &SimTagEventBuilder::memory(quint8 bank, quint16 address, const QByteArray &data)
{
    m_items.append('\x03');
    m_items.append(char(bank));
    m_items.append(char(address >> 8));
    m_items.append(char(address & 0xFF));
    m_items.append(char(data.size()));
    m_items.append(data.left(255));
    return *this;
}

SimTagEventBuilder &SimTagEventBuilder::trigger(quint8 trigger)
{
    m_items.append('\x04');
    m_items.append(char(trigger));
    return *this;
}

SimTagEventBuilder &SimTagEventBuilder::antenna(quint8 antenna)
{
    m_items.append('\x05');
    m_items.append(char(antenna));
    return *this;
}

// Three bytes hold the value: 866300 (0x0D37FC) becomes 06 0d 37 fc, and higher bits are dropped.
SimTagEventBuilder &SimTagEventBuilder::readFrequency(quint32 kHz)
{
    m_items.append('\x06');
    m_items.append(char((kHz >> 16) & 0xFF));
    m_items.append(char((kHz >> 8) & 0xFF));
    m_items.append(char(kHz & 0xFF));
    return *this;
}

SimTagEventBuilder &SimTagEventBuilder::handle(quint16 handle)
{
    return add16(0x07, handle);
}

SimTagEventBuilder &SimTagEventBuilder::state(quint16 state)
{
    return add16(0x08, state);
}

SimTagEventBuilder &SimTagEventBuilder::battery(quint8 battery)
{
    m_items.append('\x09');
    m_items.append(char(battery));
    return *this;
}

SimTagEventBuilder &SimTagEventBuilder::pc(quint16 pc)
{
    return add16(0x0A, pc);
}

SimTagEventBuilder &SimTagEventBuilder::messageId(quint8 id)
{
    m_items.append('\x0B');
    m_items.append(char(id));
    return *this;
}

SimTagEventBuilder &SimTagEventBuilder::rn16(quint16 rn16)
{
    return add16(0x0C, rn16);
}

SimTagEventBuilder &SimTagEventBuilder::nxpBrandId(quint16 brandId)
{
    return add16(0x0D, brandId);
}

SimTagEventBuilder &SimTagEventBuilder::applicationData(const QByteArray &data)
{
    m_items.append('\x70');
    m_items.append(char(data.size()));
    m_items.append(data);
    return *this;
}

// Adds no item byte or length, so the bytes can break the item format on purpose.
SimTagEventBuilder &SimTagEventBuilder::rawItems(const QByteArray &bytes)
{
    m_items.append(bytes);
    return *this;
}

// As an example, handle(0x1234) comes out as 07 12 34.
SimTagEventBuilder &SimTagEventBuilder::add16(quint8 item, quint16 value)
{
    m_items.append(char(item));
    m_items.append(char(value >> 8));
    m_items.append(char(value & 0xFF));
    return *this;
}

// The total is taken as given and not derived from events, since it counts the whole inventory and
// not this frame: total 5 with the single event 0502 gives 00 05 01 02 05 02.
QByteArray SimTagEventBuilder::singleInventoryPayload(quint8 totalTags,
                                                      const QList<QByteArray> &events)
{
    QByteArray payload;
    payload.append('\0');
    payload.append(char(totalTags));
    payload.append(char(events.size()));
    for (const QByteArray &event : events) {
        payload.append(char(event.size()));
        payload.append(event);
    }
    return payload;
}
