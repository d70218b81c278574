/*
 * Checks how connection settings spread over numbered records. resize() fills all records from a
 * base connection and forgets the change points. Later base setters write to the records below the
 * lowest change point, while setConnectionFrom() writes from its index up to the next change
 * point. Most cases are short scripts run on a fresh object, whose ports are then printed as one
 * line and compared.
 */
#include "changereaderconnectioncontroller.h"
#include "globalsettings.h"

#include <QSignalSpy>
#include <QtTest>

#include <type_traits>

namespace {

using Connection = ChangeReaderConnectionController::Settings;
// The change step's record is the engine's connection record.
static_assert(std::is_same<Connection, ReaderConnection>::value, "one connection record");
// The compiler enforces that the names stand for one type, so a record can be passed between the
// change step and the settings without conversion.
static_assert(std::is_same<GlobalSettings::Connection, ReaderConnection>::value,
              "one connection record");

// Leaves the address empty, so it also clears the address of the records it is written to.
Connection serial(const QString &port)
{
    Connection c;
    c.interface = 0;
    c.port = port;
    return c;
}

// The counterpart with an empty port: hasReaderPort() turns false for the records it reaches.
Connection tcp(const QString &address)
{
    Connection c;
    c.interface = 1;
    c.address = address;
    return c;
}

// The port of every record, as one text ("COM1 COM1 COM2 ..."), and "-" for an empty one.
QString ports(const GlobalSettings &g, uint upTo)
{
    // Asking one index past the last record is allowed and adds "-": four records on COM1 give
    // "COM1 COM1 COM1 COM1 -".
    QStringList list;
    for (uint i = 0; i < upTo; ++i)
        list << (g.hasReaderPort(i) ? g.readerPort(i) : QStringLiteral("-"));
    return list.join(' ');
}

} // namespace

// Lets Qt Test store the scripts in a data column. It has to stand at global scope and before the
// first use of the type.
Q_DECLARE_METATYPE(std::function<void(GlobalSettings &)>)

class TstGlobalSettings : public QObject
{
    Q_OBJECT

private slots:
    // The trailing "-" in the expected texts marks the first index without a record, so each text
    // also fixes the number of records.
    void reach_data()
    {
        using Script = std::function<void(GlobalSettings &)>;
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("expected");

        QTest::newRow("resize copies the base") << Script([](GlobalSettings &g) {
            g.setReaderPort("COM1");
            g.resize(4);
        }) << "COM1 COM1 COM1 COM1 -";
        QTest::newRow("base setter without change point reaches every record")
                << Script([](GlobalSettings &g) {
                       // The records are made while the base port is still empty; the setter fills
                       // them afterwards.
                       g.resize(4);
                       g.setReaderPort("COM2");
                   })
                << "COM2 COM2 COM2 COM2 -";
        QTest::newRow("base setter stops below the first change point")
                << Script([](GlobalSettings &g) {
                       g.resize(6);
                       // Index 3 of 6 becomes a change point, so records 3 to 5 are COM9 and the
                       // base setter is left with 0 to 2.
                       g.setConnectionFrom(3, serial("COM9"));
                       g.setReaderPort("COM2");
                   })
                << "COM2 COM2 COM2 COM9 COM9 COM9 -";
        QTest::newRow("whole base connection stops below the first change point")
                << Script([](GlobalSettings &g) {
                       g.resize(6);
                       g.setConnectionFrom(3, serial("COM9"));
                       g.setBaseConnection(serial("COM2"));
                   })
                << "COM2 COM2 COM2 COM9 COM9 COM9 -";
        QTest::newRow("lowest change point counts, whatever the call order")
                << Script([](GlobalSettings &g) {
                       g.resize(6);
                       g.setConnectionFrom(4, serial("COM8"));
                       // The later call has the lower index and stops at the change point 4: it
                       // fills 2 and 3, and 4 and 5 keep COM8. The base setter then reaches 0 and
                       // 1 only.
                       g.setConnectionFrom(2, serial("COM9"));
                       g.setReaderPort("COM2");
                   })
                << "COM2 COM2 COM9 COM9 COM8 COM8 -";
        QTest::newRow("change point at the end changes no record") << Script([](GlobalSettings &g) {
            g.setReaderPort("COM1");
            g.resize(3);
            // An index equal to the record count is accepted but has no record to write to.
            g.setConnectionFrom(3, serial("COM9"));
        }) << "COM1 COM1 COM1 -";
        QTest::newRow("change point beyond the end is ignored") << Script([](GlobalSettings &g) {
            g.resize(3);
            // Index 4 with three records is dropped. The base setter after it still reaches all
            // three.
            g.setConnectionFrom(4, serial("COM9"));
            g.setReaderPort("COM1");
        }) << "COM1 COM1 COM1 -";
        QTest::newRow("resize forgets change points") << Script([](GlobalSettings &g) {
            g.resize(4);
            g.setConnectionFrom(1, serial("COM9"));
            // Same size, but the change point at 1 is gone, so COM3 reaches every record again.
            g.resize(4);
            g.setReaderPort("COM3");
        }) << "COM3 COM3 COM3 COM3 -";
        QTest::newRow("resize to nothing") << Script([](GlobalSettings &g) {
            g.setReaderPort("COM3");
            g.resize(0);
        }) << "-";
        // Two change steps at 2 and 5 of 8, loaded in index order.
        QTest::newRow("loaded change steps") << Script([](GlobalSettings &g) {
            g.setReaderPort("COM1");
            g.resize(8);
            g.setConnectionFrom(2, serial("COM2"));
            g.setConnectionFrom(5, serial("COM5"));
        }) << "COM1 COM1 COM2 COM2 COM2 COM5 COM5 COM5 -";
        // Handing the first one on again keeps the second one's reach.
        QTest::newRow("first change step again stops at the second")
                << Script([](GlobalSettings &g) {
                       g.setReaderPort("COM1");
                       g.resize(8);
                       g.setConnectionFrom(2, serial("COM2"));
                       g.setConnectionFrom(5, serial("COM5"));
                       // Replaces records 2 to 4 only. The change point at 5 bounds it just as it
                       // would a first call.
                       g.setConnectionFrom(2, serial("COM12"));
                   })
                << "COM1 COM1 COM12 COM12 COM12 COM5 COM5 COM5 -";
        QTest::newRow("second change step again") << Script([](GlobalSettings &g) {
            g.setReaderPort("COM1");
            g.resize(8);
            g.setConnectionFrom(2, serial("COM2"));
            g.setConnectionFrom(5, serial("COM5"));
            // Repeating the last change point rewrites 5 to 7, and the base setter that follows
            // still ends at 2.
            g.setConnectionFrom(5, serial("COM15"));
            g.setReaderPort("COM0");
        }) << "COM0 COM0 COM2 COM2 COM2 COM15 COM15 COM15 -";
    }

    void reach()
    {
        using Script = std::function<void(GlobalSettings &)>;
        QFETCH(Script, script);
        QFETCH(QString, expected);
        GlobalSettings g;
        script(g);
        // "COM1 COM1 COM1 -" splits into four words for three records, and "-" alone into one word
        // for none.
        const int shown = expected.split(' ').size();
        QCOMPARE(ports(g, uint(shown)), expected);
        QCOMPARE(g.recordCount(), shown - 1);
    }

    void wholeRecordsTravel()
    {
        GlobalSettings g;
        g.setReaderInterface(0);
        g.setReaderPort("COM1");
        g.setReaderAddress("10.0.0.1:1");
        g.resize(3);
        // Records 1 and 2 take the whole record, including its empty port, so COM1 remains only in
        // record 0.
        g.setConnectionFrom(1, tcp("10.0.0.7:52460"));
        QCOMPARE(g.readerInterface(0), 0u);
        QCOMPARE(g.readerInterface(1), 1u);
        QCOMPARE(g.readerAddress(2), QString("10.0.0.7:52460"));
        QVERIFY(!g.hasReaderPort(2));
        QVERIFY(g.hasReaderAddress(1));
        // Each base setter touches its own field only.
        g.setReaderInterface(1);
        QCOMPARE(g.readerInterface(0), 1u);
        QCOMPARE(g.readerPort(0), QString("COM1"));
        QCOMPARE(g.readerInterface(2), 1u);
        QCOMPARE(g.baseReaderPort(), QString("COM1"));
        QCOMPARE(g.basePort, QString("COM1"));
        // The whole base connection replaces all three fields of the records it reaches.
        g.setBaseConnection(tcp("10.0.0.9:9"));
        QVERIFY(!g.hasReaderPort(0));
        QCOMPARE(g.readerAddress(0), QString("10.0.0.9:9"));
        // Record 1 lies at the change point and keeps its own address.
        QCOMPARE(g.readerAddress(1), QString("10.0.0.7:52460"));
        QCOMPARE(g.baseConnection().interface, 1u);
        QCOMPARE(g.baseConnection().port, QString());
        QCOMPARE(g.baseConnection().address, QString("10.0.0.9:9"));
    }

    void beyondTheRecords_data()
    {
        QTest::addColumn<uint>("records");
        QTest::addColumn<uint>("step");
        QTest::newRow("equal") << 3u << 3u;
        QTest::newRow("larger") << 3u << 100u;
        QTest::newRow("no records") << 0u << 0u;
    }

    void beyondTheRecords()
    {
        QFETCH(uint, records);
        QFETCH(uint, step);
        GlobalSettings g;
        // The base gets values that differ from the defaults, so a fallback to the base beyond the
        // last record would be noticed.
        g.setReaderInterface(1);
        g.setReaderPort("COM1");
        g.setReaderAddress("10.0.0.1:5");
        g.resize(records);
        // Interface 0 is also the serial one, so this number alone does not tell whether a record
        // exists.
        QCOMPARE(g.readerInterface(step), 0u);
        QCOMPARE(g.readerPort(step), QString());
        QCOMPARE(g.readerAddress(step), QString());
        QVERIFY(!g.hasReaderPort(step));
        QVERIFY(!g.hasReaderAddress(step));
    }

    void announcesEveryChange()
    {
        GlobalSettings g;
        QSignalSpy spy(&g, &GlobalSettings::globalSettingsChanged);
        g.resize(2);
        // Resizing alone is silent, although it rewrites the records.
        QCOMPARE(spy.count(), 0);
        g.setReaderInterface(0);
        g.setReaderPort("COM1");
        // The address was empty already and the call still counts: the setter announces without
        // comparing old and new.
        g.setReaderAddress("");
        QCOMPARE(spy.count(), 3);
        // Index 2 of two records changes no record but is stored as a change point, and that is
        // announced.
        g.setConnectionFrom(2, serial("COM2"));
        QCOMPARE(spy.count(), 4);
        QCOMPARE(g.changePointList(), QList<uint>{2});
        // Beyond the end nothing is stored, so nothing is announced either.
        g.setConnectionFrom(3, serial("COM2"));
        QCOMPARE(spy.count(), 4);
        // Three fields change at once with a single signal.
        g.setBaseConnection(tcp("10.0.0.1:1"));
        QCOMPARE(spy.count(), 5);
    }

    void interfaceNames()
    {
        QCOMPARE(GlobalSettings::interfaceName(0), QString("SERIAL"));
        QCOMPARE(GlobalSettings::interfaceName(1), QString("TCP"));
        QCOMPARE(GlobalSettings::interfaceName(2), QString("UNKNOWN"));
        // The largest unsigned value would be -1 as a signed number; it too must end in the
        // fallback name.
        QCOMPARE(GlobalSettings::interfaceName(0xFFFFFFFFu), QString("UNKNOWN"));
    }
};

QTEST_MAIN(TstGlobalSettings)
#include "tst_globalsettings.moc"
