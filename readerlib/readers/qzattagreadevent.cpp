/*
 * Turns a reader's raw tag event into the TagReadEvent that is passed on, and holds the table of
 * memory bank names. The conversion keeps no state: what depends on the reader, such as the RSSI
 * scale and the names of triggers and states, comes from the callbacks of the caller, and any of
 * these may be empty.
 */
#include "qzattagreadevent.h"

#include "qzatglobal.h"

namespace {

// Registered before main so that the event can travel through queued signals by name.
const int tagReadEventTypeId
        = qRegisterMetaType<QzatGlobal::TagReadEvent>("QzatGlobal::TagReadEvent");

// The outer key selects a group of banks, of which only 1 exists; the inner key is the bank
// number, so 1 and then 2 leads to "TID".
QMap<int, QMap<int, QString>> makeMemoryBankNames()
{
    QMap<int, QString> gen2;
    gen2.insert(0, QStringLiteral("Reserved"));
    gen2.insert(1, QStringLiteral("EPC"));
    gen2.insert(2, QStringLiteral("TID"));
    gen2.insert(3, QStringLiteral("User"));
    QMap<int, QMap<int, QString>> names;
    names.insert(1, gen2);
    return names;
}

const QMap<int, QMap<int, QString>> bankNames = makeMemoryBankNames();

} // namespace

// The reference stays valid until the program's static objects are destroyed.
const QMap<int, QMap<int, QString>> &QzatGlobal::memoryBankNames()
{
    return bankNames;
}

QzatGlobal::TagReadEvent QzatGlobal::TagReadEvent::fromTagEvent(const TagEvent &event, int tagType,
                                                                const RssiConversion &convertRssi,
                                                                const TriggerNaming &triggerName,
                                                                const StateNaming &stateName)
{
    // Merely marks the constant as used; the type was registered when the constant was
    // initialised.
    Q_UNUSED(tagReadEventTypeId);

    TagReadEvent read;
    read.tagType = tagType;
    read.tagIdText = bytesToString(event.tagId);
    read.tagId = event.tagId;

    // The pattern for all optional parts: the has flag is always copied, the value only when the
    // flag is set. Otherwise the field keeps the default of TagReadEvent, so test the flag before
    // using the value.
    read.hasAntenna = event.hasAntenna;
    if (read.hasAntenna)
        read.antennaId = event.antennaId;

    read.hasRssi = event.hasRssi;
    // Without a converter hasRssi stays true although rssi was not filled in; the raw value is not
    // passed on in its place.
    if (read.hasRssi && convertRssi)
        read.rssi = convertRssi(event.tagId, event.rssi);

    read.hasMemory = event.hasMemory;
    if (read.hasMemory) {
        read.memBank = event.memBank;
        read.memAddr = event.memAddr;
        read.memData = event.memData;
    }

    read.hasTrigger = event.hasTrigger;
    if (read.hasTrigger) {
        // The number is stored even when no naming callback is given, and the callback receives
        // the converted int together with the raw tag id.
        read.trigger = int(event.trigger);
        if (triggerName)
            read.triggerName = triggerName(event.tagId, read.trigger);
    }

    read.hasReadFrequency = event.hasReadFrequency;
    if (read.hasReadFrequency)
        read.readFrequency = event.readFrequency;

    read.hasHandle = event.hasHandle;
    if (read.hasHandle)
        read.handle = event.handle;

    read.hasState = event.hasState;
    if (read.hasState) {
        read.state = event.state;
        if (stateName)
            read.stateName = stateName(event.tagId, read.state);
    }

    read.hasBattery = event.hasBattery;
    if (read.hasBattery)
        read.battery = event.battery;

    read.hasPC = event.hasPC;
    if (read.hasPC)
        read.pc = event.pc;

    read.hasRN16 = event.hasRN16;
    if (read.hasRN16)
        read.rn16 = event.rn16;

    read.hasMessageId = event.hasMessageId;
    if (read.hasMessageId)
        read.messageId = event.messageId;

    read.hasNxpBrandId = event.hasNxpBrandId;
    if (read.hasNxpBrandId)
        read.nxpBrandId = event.nxpBrandId;

    read.hasApplicationData = event.hasApplicationData;
    if (read.hasApplicationData)
        read.applicationData = event.applicationData;

    return read;
}
