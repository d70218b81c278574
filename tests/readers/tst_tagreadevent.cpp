/*
 * Checks how a parsed tag event becomes a TagReadEvent, the form passed on through signals. Hex
 * literals go through parseTagEvent(), then through fromTagEvent() together with three callbacks
 * that interpret RSSI, trigger and state. The callbacks record their calls, so the tests see both
 * the resulting fields and which items were interpreted. Further tests cover absent items,
 * application data, delivery over a queued connection and the memory bank names.
 */
#include "qzatprotocolhandlerzat.h"
#include "qzattagreadevent.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Parses a hex literal into an event. The literals are fixed in the tests, so a parse failure is
// an error in the test itself and is asserted, not reported as a test result.
QzatGlobal::TagEvent eventOf(const char *items)
{
    bool ok = false;
    const QzatGlobal::TagEvent event
            = QzatProtocolHandlerZAT::parseTagEvent(QByteArray::fromHex(items), &ok);
    Q_ASSERT(ok);
    return event;
}

// Every item a reader can report, as the wire carries it.
const char everyItem[] = "0103aabbcc" // tag id
                         "022010" // RSSI
                         "0307000204deadbeef" // memory: bank 7, address 2, 4 bytes
                         "0405" // trigger
                         "0502" // antenna
                         "060d3a10" // read frequency
                         "070a0b" // handle
                         "08001a" // state
                         "0964" // battery
                         "0a3000" // PC
                         "0b2a" // message id
                         "0c1234" // RN16
                         "0d5678"; // NXP brand id

// Records the calls of the reader line's interpretation.
struct Interpretation
{
    QStringList calls;

    QzatGlobal::TagReadEvent build(const QzatGlobal::TagEvent &event, int tagType = 1)
    {
        return QzatGlobal::TagReadEvent::fromTagEvent(
                event, tagType,
                [this](const QByteArray &id, const QByteArray &rssi) {
                    calls << "rssi " + id.toHex() + " " + rssi.toHex();
                    // The extra leading byte makes the interpreted value differ from the raw one:
                    // 2010 becomes 642010. A conversion that copied the raw RSSI would be noticed.
                    return QByteArray::fromHex("64") + rssi;
                },
                [this](const QByteArray &id, int trigger) {
                    calls << "trigger " + id.toHex() + " " + QString::number(trigger);
                    return QStringLiteral("T%1").arg(trigger);
                },
                [this](const QByteArray &id, ushort state) {
                    calls << "state " + id.toHex() + " " + QString::number(state);
                    return QStringLiteral("S%1").arg(state);
                });
    }
};

// Provides a signal with the event as its argument, which the queued delivery test needs.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void tag(QzatGlobal::TagReadEvent event);
};

} // namespace

class TstTagReadEvent : public QObject
{
    Q_OBJECT

private slots:
    void everyItemIsTakenOver()
    {
        Interpretation reader;
        // Type 2 differs from the default of build(), so the first comparison shows that the
        // argument is passed through.
        const QzatGlobal::TagReadEvent e = reader.build(eventOf(everyItem), 2);

        QCOMPARE(e.tagType, 2);
        QCOMPARE(e.tagId, QByteArray::fromHex("aabbcc"));
        // The text form is upper-case hex with a dash between the bytes, while tagId keeps the raw
        // bytes.
        QCOMPARE(e.tagIdText, QStringLiteral("AA-BB-CC"));
        QVERIFY(e.hasAntenna);
        QCOMPARE(int(e.antennaId), 2);
        QVERIFY(e.hasRssi);
        QCOMPARE(e.rssi, QByteArray::fromHex("642010"));
        QVERIFY(e.hasMemory);
        QCOMPARE(int(e.memBank), 7);
        QCOMPARE(int(e.memAddr), 2);
        QCOMPARE(e.memData, QByteArray::fromHex("deadbeef"));
        QVERIFY(e.hasTrigger);
        QCOMPARE(e.trigger, 5);
        QCOMPARE(e.triggerName, QStringLiteral("T5"));
        QVERIFY(e.hasReadFrequency);
        QCOMPARE(quint32(e.readFrequency), quint32(866832));
        QVERIFY(e.hasHandle);
        QCOMPARE(e.handle, QByteArray::fromHex("0a0b"));
        QVERIFY(e.hasState);
        QCOMPARE(int(e.state), 0x1a);
        // The callback formats the state in decimal: 0x1a gives S26.
        QCOMPARE(e.stateName, QStringLiteral("S26"));
        QVERIFY(e.hasBattery);
        QCOMPARE(int(e.battery), 100);
        QVERIFY(e.hasPC);
        QCOMPARE(e.pc, QByteArray::fromHex("3000"));
        QVERIFY(e.hasRN16);
        QCOMPARE(e.rn16, QByteArray::fromHex("1234"));
        QVERIFY(e.hasMessageId);
        QCOMPARE(int(e.messageId), 42);
        QVERIFY(e.hasNxpBrandId);
        QCOMPARE(e.nxpBrandId, QByteArray::fromHex("5678"));
        // No item in the literal sets application data; applicationDataIsTakenOver() fills it in
        // by hand.
        QVERIFY(!e.hasApplicationData);

        // Each interpretation sees the tag id and the raw item.
        QCOMPARE(reader.calls,
                 QStringList({"rssi aabbcc 2010", "trigger aabbcc 5", "state aabbcc 26"}));
    }

    void absentItemsStayEmptyAndAreNotInterpreted()
    {
        // A parsed event whose items are all absent, with stale values behind the flags.
        QzatGlobal::TagEvent event = eventOf("0100");
        // These values are set without their has-flags. The conversion must go by the flags, so
        // none of them may appear in the result.
        event.rssi = QByteArray::fromHex("0102");
        event.trigger = 9;
        event.state = 9;
        event.memData = QByteArray::fromHex("ff");
        event.readFrequency = 1;

        Interpretation reader;
        const QzatGlobal::TagReadEvent e = reader.build(event);

        // A tag id of length 0 has a text of its own, so it stays visible where an empty string
        // would not.
        QCOMPARE(e.tagIdText, QStringLiteral("<zero>"));
        QVERIFY(e.tagId.isEmpty());
        QVERIFY(!e.hasRssi);
        QVERIFY(e.rssi.isEmpty());
        QVERIFY(!e.hasTrigger);
        QCOMPARE(e.trigger, 0);
        QVERIFY(e.triggerName.isEmpty());
        QVERIFY(!e.hasState);
        QVERIFY(e.stateName.isEmpty());
        QVERIFY(!e.hasMemory);
        QVERIFY(e.memData.isEmpty());
        QVERIFY(!e.hasReadFrequency);
        QCOMPARE(quint32(e.readFrequency), quint32(0));
        // The has-flags must also guard the callbacks, or stale bytes would be interpreted as real
        // items.
        QVERIFY(reader.calls.isEmpty());
    }

    void applicationDataIsTakenOver()
    {
        QzatGlobal::TagEvent event = eventOf("0101ee");
        event.hasApplicationData = true;
        event.applicationData = QByteArray::fromHex("c0ffee");
        Interpretation reader;
        const QzatGlobal::TagReadEvent e = reader.build(event);
        QVERIFY(e.hasApplicationData);
        QCOMPARE(e.applicationData, QByteArray::fromHex("c0ffee"));
    }

    void queuedSignalKeepsEveryMember()
    {
        // A queued connection stores copies of its arguments and finds their type by the name in
        // the signal's signature. If that name were not registered, the event could not be
        // delivered.
        QCOMPARE(QMetaType::type("QzatGlobal::TagReadEvent"),
                 qMetaTypeId<QzatGlobal::TagReadEvent>());

        Interpretation reader;
        const QzatGlobal::TagReadEvent sent = reader.build(eventOf(everyItem), 2);

        Emitter emitter;
        QzatGlobal::TagReadEvent received;
        bool arrived = false;
        // Sender and receiver live in one thread, where the default connection would call the
        // lambda directly; the queued type is therefore asked for.
        connect(
                &emitter, &Emitter::tag, this,
                [&](QzatGlobal::TagReadEvent e) {
                    received = e;
                    arrived = true;
                },
                Qt::QueuedConnection);
        emit emitter.tag(sent);
        // Still false right after the signal, which shows that delivery waits for the event loop.
        // QTRY_VERIFY then runs that loop until the flag is set or its timeout passes.
        QVERIFY(!arrived);
        QTRY_VERIFY(arrived);

        QCOMPARE(received.tagType, sent.tagType);
        QCOMPARE(received.tagIdText, sent.tagIdText);
        QCOMPARE(received.tagId, sent.tagId);
        QCOMPARE(received.rssi, sent.rssi);
        QCOMPARE(received.memData, sent.memData);
        QCOMPARE(received.triggerName, sent.triggerName);
        QCOMPARE(received.stateName, sent.stateName);
        QCOMPARE(received.readFrequency, sent.readFrequency);
        QCOMPARE(received.handle, sent.handle);
        QCOMPARE(received.nxpBrandId, sent.nxpBrandId);
        QCOMPARE(received.messageId, sent.messageId);
        QCOMPARE(received.hasBattery, sent.hasBattery);
        QCOMPARE(received.battery, sent.battery);
    }

    void memoryBankNamesOfGen2Tags()
    {
        const auto &names = QzatGlobal::memoryBankNames();
        QCOMPARE(names.size(), 1);
        // values() and keys() both follow key order, so the two lists pair up: 0 is Reserved, 1
        // EPC, 2 TID and 3 User.
        QCOMPARE(names.value(1).values(), QStringList({"Reserved", "EPC", "TID", "User"}));
        QCOMPARE(names.value(1).keys(), QList<int>({0, 1, 2, 3}));
    }
};

QTEST_GUILESS_MAIN(TstTagReadEvent)
#include "tst_tagreadevent.moc"
