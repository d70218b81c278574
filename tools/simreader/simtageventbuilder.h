#ifndef SIMTAGEVENTBUILDER_H
#define SIMTAGEVENTBUILDER_H

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Builds the item bytes of one tag event, as a reader puts them into a cyclic-inventory
// interrupt or an entry of a single-inventory reply. Items come out in the order they were
// added; multi-byte numbers are written most significant byte first:
//
//   SimTagEventBuilder().tagId(QByteArray::fromHex("aabbcc")).antenna(2).items()
//       == QByteArray::fromHex("0103aabbcc0502")
//
// Application data swallows every byte after it on the program's side, so add it last.
class SimTagEventBuilder
{
public:
    SimTagEventBuilder &tagId(const QByteArray &id); // 01 len id (at most 255 bytes)
    SimTagEventBuilder &rssi(quint8 channelQ, quint8 channelI); // 02 q i
    SimTagEventBuilder &memory(quint8 bank, quint16 address, const QByteArray &data); // 03
    SimTagEventBuilder &trigger(quint8 trigger); // 04
    SimTagEventBuilder &antenna(quint8 antenna); // 05
    SimTagEventBuilder &readFrequency(quint32 kHz); // 06, low 24 bits
    SimTagEventBuilder &handle(quint16 handle); // 07
    SimTagEventBuilder &state(quint16 state); // 08
    SimTagEventBuilder &battery(quint8 battery); // 09
    SimTagEventBuilder &pc(quint16 pc); // 0A
    SimTagEventBuilder &messageId(quint8 id); // 0B
    SimTagEventBuilder &rn16(quint16 rn16); // 0C
    SimTagEventBuilder &nxpBrandId(quint16 brandId); // 0D
    SimTagEventBuilder &applicationData(const QByteArray &data); // 70 len data
    SimTagEventBuilder &rawItems(const QByteArray &bytes); // anything, for malformed events

    QByteArray items() const { return m_items; }

    // Payload of one reply frame of a single inventory: status 00, the inventory's total tag
    // count, the number of events in this frame, then each event as a length byte and its
    // items.
    static QByteArray singleInventoryPayload(quint8 totalTags, const QList<QByteArray> &events);

private:
    SimTagEventBuilder &add16(quint8 item, quint16 value);

    QByteArray m_items;
};

#endif // SIMTAGEVENTBUILDER_H
