/*
 * Runs the reader factory against a simulated reader and checks which class it makes, what it
 * sends, what it traces and what becomes of the device. Each case with a device opens it through
 * SimClientDevice, hands it to getReader and then compares the simulator's recorded frames with
 * the expected ones. The factory takes over the device: it is gone after a failed creation, and
 * its connection closes when the reader is deleted. Creation asks for the type only, so a case
 * that needs an identified reader calls initDevice itself.
 */
#include "qzatprotocolhandlerzat.h"
#include "qzatreaderfactory.h"
#include "qzatzatmoxhidkeyboardreader.h"
#include "qzatzatmoxreader.h"
#include "simclientdevice.h"
#include "simreader.h"
#include "tracecollector.h"

#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

const int Timeout = 10000;

// Takes the payload as hex text, so "00" is one zero byte and the default gives a frame with no
// payload.
QByteArray frame(quint8 cmd1, quint8 cmd2, const char *payloadHex = "")
{
    return SimFrame::encode(cmd1, cmd2, QByteArray::fromHex(payloadHex));
}

// The factory's own lines (its module name), by their text.
QStringList factoryLines(const TraceCollector &traces)
{
    QStringList lines;
    for (const QString &line : traces.lines()) {
        // The bar directly after the padded name ties the match to the module column, so a text
        // that merely mentions the factory does not count.
        if (line.contains(QzatTraceModule::padName("QzatReaderFactory") + "|"))
            lines << TraceCollector::textOf(line);
    }
    return lines;
}

// The frames of the program, without its answers to heartbeats.
QList<QByteArray> requests(const SimReader &sim)
{
    QList<QByteArray> list;
    for (const QByteArray &f : sim.receivedFrames()) {
        // Heartbeats are answered whenever they arrive, so their number depends on timing and
        // would make exact comparisons of the list fail.
        if (f != frame(0x90, 0x01))
            list << f;
    }
    return list;
}

} // namespace

class TstReaderFactory : public QObject
{
    Q_OBJECT

private slots:
    void typeChoosesTheReaderClass_data()
    {
        // An empty readerClass means that getReader must return null. The rows show that the top
        // byte alone does not decide: 0x82000001 gives the plain reader, but 0x84000114 gives the
        // keyboard class.
        QTest::addColumn<uint>("type");
        QTest::addColumn<QString>("readerClass");
        QTest::addColumn<QString>("creationLine");
        QTest::newRow("80, HID keyboard variant") << 0x80000014u << "QzatZatMoxHidKeyboardReader"
                                                  << "Creating a zat HID Keyboard reader object";
        QTest::newRow("82-01") << 0x82000001u << "QzatZatMoxReader"
                               << "Creating a zat MOX object";
        QTest::newRow("84-14 is a keyboard too") << 0x84000114u << "QzatZatMoxHidKeyboardReader"
                                                 << "Creating a zat HID Keyboard reader object";
        QTest::newRow("ff-00") << 0xFF000000u << "QzatZatMoxReader"
                               << "Creating a zat MOX object";
        QTest::newRow("85 is no reader of the line") << 0x85000001u << QString() << QString();
        QTest::newRow("7f is no reader of the line") << 0x7F000014u << QString() << QString();
    }

    void typeChoosesTheReaderClass()
    {
        QFETCH(uint, type);
        QFETCH(QString, readerClass);
        QFETCH(QString, creationLine);
        TraceCollector traces;
        SimReader sim;
        sim.updateState([type](SimReaderState &s) { s.readerType = type; });
        int deviceType = 0;
        QIODevice *device = SimClientDevice::open(sim, "tcp", &deviceType);
        QVERIFY(device);
        // Turns null when the device is deleted, which a raw pointer could not show.
        QPointer<QIODevice> watch(device);
        // Declared before the reader's unique_ptr and so destroyed after it. The reader then
        // leaves its parent first and is not deleted a second time as a child.
        QObject parent;

        std::unique_ptr<QzatReaderInterface> reader(
                QzatReaderFactory::getReader(device, deviceType, &parent));

        // Eight lower-case hex digits, filled with zeros: 0x7F000014 is expected as "7f000014".
        // The line is traced even for a type that gives no reader.
        QStringList expected{"Creating a zat protocol handler",
                             QStringLiteral("Reader Type = %1").arg(type, 8, 16, QLatin1Char('0'))};
        if (readerClass.isEmpty()) {
            QVERIFY(!reader);
            // The device went with the connection.
            QVERIFY(watch.isNull());
            QVERIFY(sim.waitForNoClient(Timeout));
        } else {
            QVERIFY(reader);
            QCOMPARE(QString(reader->metaObject()->className()), readerClass);
            QCOMPARE(reader->parent(), &parent);
            // Still pending, because getReader has asked for the type and not yet for the
            // identity.
            QCOMPARE(reader->identificationPending(), 1);
            expected << creationLine;
            QVERIFY(!watch.isNull());
        }
        QCOMPARE(factoryLines(traces), expected);
        // One type query is enough when the first answer is usable, whether or not a class matches
        // it.
        QCOMPARE(requests(sim), QList<QByteArray>{frame(0x01, 0x02)});
    }

    void thirdTypeReplyIsAccepted()
    {
        TraceCollector traces;
        SimReader sim;
        // Two replies the type query cannot use, then the reader's own answer.
        sim.scriptOnce(0x01, 0x02, SimResponse::reply(QByteArray::fromHex("82")));
        sim.scriptOnce(0x01, 0x02, SimResponse::reply(QByteArray::fromHex("8200000100")));
        int deviceType = 0;
        QIODevice *device = SimClientDevice::open(sim, "local", &deviceType);
        QVERIFY(device);

        std::unique_ptr<QzatReaderInterface> reader(
                QzatReaderFactory::getReader(device, deviceType));
        QVERIFY(reader);
        // Two unusable replies and the good one make three queries. The list goes through QVector
        // for its constructor with a count and a value.
        QCOMPARE(requests(sim), QVector<QByteArray>(3, frame(0x01, 0x02)).toList());
        QCOMPARE(factoryLines(traces),
                 QStringList({"Creating a zat protocol handler", "Reader Type = 82000001",
                              "Creating a zat MOX object"}));

        // Made, not identified: identification is the caller's.
        QCOMPARE(reader->initDevice(), int(RESULT_OK));
        QCOMPARE(reader->readerID(), ulong(sim.state().readerId));
    }

    void noReaderOnThePort()
    {
        TraceCollector traces;
        SimReader sim;
        // The simulator keeps the connection but no longer answers, so each query has to run into
        // its timeout.
        sim.goSilent();
        int deviceType = 0;
        QIODevice *device = SimClientDevice::open(sim, "serial", &deviceType);
        QVERIFY(device);
        QPointer<QIODevice> watch(device);

        QVERIFY(!QzatReaderFactory::getReader(device, deviceType));
        QVERIFY(watch.isNull());
        // The type is asked for five times before the factory gives up and deletes the device.
        QCOMPARE(requests(sim), QVector<QByteArray>(5, frame(0x01, 0x02)).toList());
        QCOMPARE(factoryLines(traces),
                 QStringList({"Creating a zat protocol handler",
                              "WARNING: Could not get reader type"}));
    }

    void noDevice()
    {
        TraceCollector traces;
        QVERIFY(!QzatReaderFactory::getReader(nullptr, 0));
        // A null device is reported in a single line and never gets as far as the protocol
        // handler.
        QCOMPARE(factoryLines(traces).size(), 1);
    }

    // What a reader leaves behind when its owner deletes it.
    void deletedReaderSwitchesTheFieldOffWhileOnline()
    {
        SimReader sim;
        int deviceType = 0;
        QIODevice *device = SimClientDevice::open(sim, "tcp", &deviceType);
        QVERIFY(device);
        std::unique_ptr<QzatReaderInterface> reader(
                QzatReaderFactory::getReader(device, deviceType));
        QVERIFY(reader);
        QCOMPARE(reader->initDevice(), int(RESULT_OK));
        // The field has to be on first, or the check that deletion switches it off would prove
        // nothing.
        QCOMPARE(reader->setAntennaPower(true), int(RESULT_OK));
        // Drops the frames of creation and identification, so that what remains comes from the
        // deletion alone.
        sim.clearRecording();

        reader.reset();
        // The deletion itself sends these two frames, in this order and before the connection
        // closes.
        QCOMPARE(requests(sim),
                 QList<QByteArray>({frame(0x50, 0x02, "00"), frame(0x03, 0x03, "00")}));
        QVERIFY(!sim.state().antennaPower);
        QVERIFY(sim.waitForNoClient(Timeout));
    }

    void releasedReaderIsDeletedWithoutExchanges()
    {
        TraceCollector traces;
        SimReader sim;
        int deviceType = 0;
        QIODevice *device = SimClientDevice::open(sim, "tcp", &deviceType);
        QVERIFY(device);
        std::unique_ptr<QzatReaderInterface> reader(
                QzatReaderFactory::getReader(device, deviceType));
        QVERIFY(reader);
        QCOMPARE(reader->initDevice(), int(RESULT_OK));
        // Gives up the connection while the object lives on, so the later deletion has nobody to
        // talk to.
        reader->destroy();
        QVERIFY(sim.waitForNoClient(Timeout));
        // Only lines written during the deletion may count, since the exchanges before it leave
        // traces of their own.
        traces.clear();

        reader.reset();
        // An attempt to send would show up as a "Trying" line and a failed one as "NOK", and
        // neither may appear.
        QCOMPARE(traces.countContaining("Trying"), 0);
        QCOMPARE(traces.countContaining("NOK"), 0);
    }
};

QTEST_GUILESS_MAIN(TstReaderFactory)
#include "tst_readerfactory.moc"
