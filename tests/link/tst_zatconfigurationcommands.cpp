/*
 * Drives the handler's configuration commands against a simulated reader and checks both ends of
 * the connection. The table tests name a call by its text, look it up in calls(), script the
 * simulator's reply and compare the exact frame sent, the result, the last return code, the
 * outputs and the trace texts. The later tests leave the replies to the simulator and check how
 * its state changes. Each test opens its own Link, so no reader state or recorded frame carries
 * over. A command that gets a reply has already been carried out when its call returns, whereas
 * the effects of one without a reply have to be awaited.
 */
#include "connectionfixture.h"
#include "queuedsignalcounter.h"
#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "simreader.h"
#include "tracecollector.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUuid>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Upper limit in milliseconds for waits that normally end much sooner.
const int Timeout = 10000;

QByteArray hex(const char *text)
{
    // An empty text gives an empty array, which the tables use for a reply without payload.
    return QByteArray::fromHex(text);
}

// What the commands hand back besides their result, as one comparable text.
struct Outputs
{
    // Start values that the scripted replies do not produce. If a failed command leaves its output
    // alone, they are still here afterwards.
    short actual = 12345;
    QByteArray bootReply = hex("ee");

    QString text(const QString &call) const
    {
        // The output is chosen by the start of the call's text. Calls without an output give an
        // empty text, which matches the default of row().
        if (call.startsWith("setSensitivity"))
            return QStringLiteral("actual=%1").arg(actual);
        // The opening parenthesis keeps bootloaderCommandWithoutReply out, which has no reply to
        // show.
        if (call.startsWith("bootloaderCommand("))
            return QStringLiteral("reply=") + QString::fromLatin1(bootReply.toHex());
        return QString();
    }
};

using Call = std::function<int(QzatProtocolHandlerZAT &, Outputs &)>;

// The calls the tables name.
const QMap<QString, Call> &calls()
{
    using H = QzatProtocolHandlerZAT;
    // The keys must match the texts in the tables letter by letter. Looking up an unknown key
    // would give an empty function that cannot be called, so a new row may need an entry here
    // first.
    static const QMap<QString, Call> map{
            {"setAttenuation(300)", [](H &h, Outputs &) { return h.setAttenuation(300); }},
            {"setFrequency(1,[865700,868000])",
             [](H &h, Outputs &) {
                 return h.setFrequency(1, {865700, 868000});
             }},
            {"setSensitivity(-100)",
             [](H &h, Outputs &o) { return h.setSensitivity(-100, o.actual); }},
            {"setLBTParams(10,100,4000,-90)",
             [](H &h, Outputs &) { return h.setLBTParams(10, 100, 4000, -90); }},
            {"setHeartBeat(2,0)", [](H &h, Outputs &) { return h.setHeartBeat(2, 0); }},
            {"setHeartBeat(2,1000)", [](H &h, Outputs &) { return h.setHeartBeat(2, 1000); }},
            {"setAntennaPower(true)", [](H &h, Outputs &) { return h.setAntennaPower(true); }},
            {"setAntennaPower(false)", [](H &h, Outputs &) { return h.setAntennaPower(false); }},
            {"restoreSettings()", [](H &h, Outputs &) { return h.restoreSettings(); }},
            {"saveSettings()", [](H &h, Outputs &) { return h.saveSettings(); }},
            {"setParam(0x0012,aabb)",
             [](H &h, Outputs &) { return h.setParam(0x0012, hex("aabb")); }},
            {"setDeviceName(Gate 7)", [](H &h, Outputs &) { return h.setDeviceName("Gate 7"); }},
            {"setDeviceName()", [](H &h, Outputs &) { return h.setDeviceName(QString()); }},
            {"setDeviceLocation(Hall \u00e4)",
             [](H &h, Outputs &) { return h.setDeviceLocation(QStringLiteral("Hall \u00e4")); }},
            {"switchCommBaudrate(115200)",
             [](H &h, Outputs &) { return h.switchCommBaudrate(115200); }},
            {"switchCommBaudrate(0x12345678)",
             [](H &h, Outputs &) { return h.switchCommBaudrate(0x12345678); }},
            {"switchCommInterface(1)", [](H &h, Outputs &) { return h.switchCommInterface(1); }},
            {"setGPIODirection(0x0c)", [](H &h, Outputs &) { return h.setGPIODirection(0x0c); }},
            {"setGPIO(0x80000001)", [](H &h, Outputs &) { return h.setGPIO(0x80000001); }},
            {"clearGPIO(0x0f)", [](H &h, Outputs &) { return h.clearGPIO(0x0f); }},
            {"setAntennaSequence([1,1000],[2,2000])",
             [](H &h, Outputs &) {
                 return h.setAntennaSequence({{1, 1000}, {2, 2000}});
             }},
            {"setAntennaSequence([])", [](H &h, Outputs &) { return h.setAntennaSequence({}); }},
            {"setWorkingAntenna(2)", [](H &h, Outputs &) { return h.setWorkingAntenna(2); }},
            {"bootloaderCommand(550102)",
             [](H &h, Outputs &o) { return h.bootloaderCommand(o.bootReply, hex("550102")); }},
            {"bootloaderCommandWithoutReply(330599)",
             [](H &h, Outputs &) { return h.bootloaderCommandWithoutReply(hex("330599")); }},
            {"reboot()", [](H &h, Outputs &) { return h.reboot(); }},
            {"switchSystem()", [](H &h, Outputs &) { return h.switchSystem(); }},
            {"sendHeartBeat()", [](H &h, Outputs &) { return h.sendHeartBeat(); }},
    };
    return map;
}

// A connection to a simulated reader over a local socket, the fastest transport (T = 1000 ms).
struct Link : ConnectionFixture
{
    // Leaves lastReturnCode at 0x77, so that a command which must not touch it shows it.
    void primeLastReturnCode()
    {
        // 0x06 0x03 is the command that setWorkingAntenna sends. The failure is scripted for one
        // use, so later calls of the command get the simulator's normal answer.
        sim.scriptOnce(0x06, 0x03, SimResponse::failure(0x77));
        handler->setWorkingAntenna(1);
        // Forgets the priming frame, so that the tests count from the command they examine. The
        // link must be open before this method is called.
        sim.clearRecording();
    }

    // The frames the simulator received, after a command that sent count of them.
    QList<QByteArray> frames(int count)
    {
        // Waits until count frames have arrived but returns everything recorded. Too few frames,
        // or a surplus one that has arrived, then show up in the caller's comparison.
        sim.waitForFrames(count, Timeout);
        return sim.receivedFrames();
    }
};

// Whether the caller's events were processed while call ran.
bool processesEventsDuring(const std::function<void()> &call)
{
    // A call is queued to an object in this thread. It can be delivered during the tested call
    // only if that call processes this thread's events.
    bool delivered = false;
    QObject context;
    QMetaObject::invokeMethod(
            &context, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    call();
    // The flag is saved before the events are processed below, since that delivers the queued call
    // in either case.
    const bool during = delivered;
    QCoreApplication::processEvents();
    return during;
}

} // namespace

// The first five tests share runRow() and differ in their tables. Commands without a reply,
// timeouts and oversized inputs need a different course and have their own bodies. The tests whose
// names start with "simulator" check the simulated reader that the others rely on.
class TstZatConfigurationCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each function with the table of the same name plus _data and runs it once for
    // each row.
    void rfCommands_data();
    void rfCommands() { runRow(); }
    void systemCommands_data();
    void systemCommands() { runRow(); }
    void gpioCommands_data();
    void gpioCommands() { runRow(); }
    void antennaCommands_data();
    void antennaCommands() { runRow(); }
    void bootloaderCommands_data();
    void bootloaderCommands() { runRow(); }

    void commandsWithoutReply_data();
    void commandsWithoutReply();
    void commandsWithoutReplyOnClosedDevice();
    void timeoutMultiples_data();
    void timeoutMultiples();
    void inputsThatExceedAFrame_data();
    void inputsThatExceedAFrame();
    void traceTexts();

    void simulatorKeepsWhatItIsTold();
    void simulatorRefusesWhatItCannotDo_data();
    void simulatorRefusesWhatItCannotDo();
    void simulatorSendsHeartBeatsUntilSwitchedOff();
    void simulatorRestarts();

private:
    // Has to be called first in each table that uses row(), because a row can be added only after
    // its columns exist.
    static void addColumns();
    // The defaults stand for a command without outputs, no particular trace text to look for, and
    // the new RF command codes.
    static void row(const char *name, const QString &call, const char *request, const char *reply,
                    int result, int lastReturnCode, const QString &outputs = QString(),
                    const QString &line = QString(), bool oldCodes = false);
    void runRow();
};

void TstZatConfigurationCommands::addColumns()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("oldCodes"); // useNewRfCommands switched off first
    QTest::addColumn<QByteArray>("request"); // the exact frame the reader receives
    QTest::addColumn<QByteArray>("reply"); // the reply payload the reader sends
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("lastReturnCode"); // 0x77 before the call
    QTest::addColumn<QString>("outputs");
    QTest::addColumn<QString>("line"); // a trace text that must appear once
}

void TstZatConfigurationCommands::row(const char *name, const QString &call, const char *request,
                                      const char *reply, int result, int lastReturnCode,
                                      const QString &outputs, const QString &line, bool oldCodes)
{
    // The values are streamed in the order of addColumns(), not in that of the parameters:
    // oldCodes comes last in the signature but second in the table. A changed column has to be
    // changed in both places and in runRow().
    QTest::newRow(name) << call << oldCodes << hex(request) << hex(reply) << result
                        << lastReturnCode << outputs << line;
}

void TstZatConfigurationCommands::runRow()
{
    QFETCH(QString, call);
    QFETCH(bool, oldCodes);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    QFETCH(int, lastReturnCode);
    QFETCH(QString, outputs);
    QFETCH(QString, line);
    // Fails with the name of the call if a row has no entry in the map, before the empty function
    // would be called.
    QVERIFY2(calls().contains(call), qPrintable(call));

    Link link;
    QVERIFY(link.open());
    if (oldCodes)
        link.handler->setUseNewRfCommands(false);
    // This comes before the TraceCollector is created, so the warning about the primed failure is
    // not counted among the traces of the tested command.
    link.primeLastReturnCode();
    // The command code is taken from the expected frame itself: in "5a415401 03 04 ..." bytes 4
    // and 5 give 0x03 and 0x04. If the handler sends another code, the scripted reply is not used
    // and the frame comparison fails too.
    link.sim.scriptOnce(quint8(request.at(4)), quint8(request.at(5)), SimResponse::reply(reply));

    TraceCollector traces;
    Outputs out;
    QCOMPARE(calls().value(call)(*link.handler, out), result);
    // Exactly one frame, equal in each byte. A repeated or additional frame would make the list
    // longer.
    QCOMPARE(link.frames(1), QList<QByteArray>{request});
    QCOMPARE(link.handler->lastReturnCode(), lastReturnCode);
    QCOMPARE(out.text(call), outputs);
    // Most rows name one characteristic text. An empty one skips the check.
    if (!line.isEmpty())
        QCOMPARE(traces.count(line), 1);

    // A rejected reply is reported with the frame sent and the bytes received.
    const QString sentRecvd = QStringLiteral("WARNING:  Sent: ") + request.toHex()
            + QStringLiteral(" | Recvd: ") + reply.toHex();
    // The warning must appear once for a rejected reply and must be absent for an accepted one.
    QCOMPARE(traces.count(sentRecvd), result == RESULT_NOK ? 1 : 0);
}

void TstZatConfigurationCommands::rfCommands_data()
{
    addColumns();
    const int OK = RESULT_OK, NOK = RESULT_NOK;
    // 300 is sent as the two bytes 01 2c, high byte first.
    row("attenuation", "setAttenuation(300)", "5a4154010304020203012c0463", "00", OK, 0, {},
        "Set Attenuation - Trying to set output power to 300");
    // The old codes change the command bytes from 03 04 to 02 81 and with them the last byte of
    // the frame. The payload is the same.
    row("attenuation, old codes", "setAttenuation(300)", "5a4154010281020203012c04e7", "00", OK, 0,
        {}, "Set Attenuation - OK", true);
    // The first reply byte is the status. A value other than 0 makes the command fail and is kept
    // as the last return code.
    row("attenuation refused", "setAttenuation(300)", "5a4154010304020203012c0463", "05", NOK, 5,
        {}, "WARNING: Set Attenuation - NOK - Payl");
    // Without a status byte the command fails, yet the last return code is 0 and not the primed
    // 0x77, so it is reset before the reply is evaluated.
    row("attenuation, empty reply", "setAttenuation(300)", "5a4154010304020203012c0463", "", NOK,
        0);
    // Here the first byte alone decides, in contrast to the name command below, which rejects a
    // longer reply.
    row("attenuation, trailing bytes ignored", "setAttenuation(300)", "5a4154010304020203012c0463",
        "00ffff", OK, 0);
    // The payload holds the mode, the number of frequencies and three bytes for each of them:
    // 865700 is 0d 35 a4 and 868000 is 0d 3e a0.
    row("frequency", "setFrequency(1,[865700,868000])", "5a415401030502080301020d35a40d3ea00449",
        "00", OK, 0, {}, "Set Frequency - OK");
    row("frequency, old codes", "setFrequency(1,[865700,868000])",
        "5a415401028202080301020d35a40d3ea004cf", "00", OK, 0, {}, {}, true);
    row("frequency refused", "setFrequency(1,[865700,868000])",
        "5a415401030502080301020d35a40d3ea00449", "02", NOK, 2, {},
        "WARNING: Set Frequency - NOK - Payl");
    // The reader may settle on another value than the one requested. -100 goes out as ff 9c, and
    // the reply's ff 9e is handed back as -98.
    row("sensitivity", "setSensitivity(-100)", "5a4154010306020203ff9c042f", "00ff9e", OK, 0,
        "actual=-98", "Set Sensitivity - OK : Set to -98");
    row("sensitivity, old codes", "setSensitivity(-100)", "5a4154010283020203ff9c04ab", "00ffa6",
        OK, 0, "actual=-90", {}, true);
    // The reply carries a value here as well, but after a failure status it must not reach the
    // caller's variable, which keeps 12345.
    row("sensitivity refused", "setSensitivity(-100)", "5a4154010306020203ff9c042f", "07ff9e", NOK,
        7, "actual=12345", "WARNING: Set Sensitivity - NOK - Payl");
    // Status 0 is not enough for this command: without both value bytes it fails, while the last
    // return code stays 0.
    row("sensitivity, status alone", "setSensitivity(-100)", "5a4154010306020203ff9c042f", "00",
        NOK, 0, "actual=12345", "WARNING: Set Sensitivity - NOK - Payl");
    row("sensitivity, one value byte", "setSensitivity(-100)", "5a4154010306020203ff9c042f", "00ff",
        NOK, 0, "actual=12345");
    // The four values take two bytes each, in the order of the arguments. The negative threshold
    // of -90 becomes ff a6.
    row("lbt", "setLBTParams(10,100,4000,-90)", "5a4154010307020803000a00640fa0ffa604df", "00", OK,
        0, {},
        "Set LBT-Params - Trying to set lbt params: Listen Time 10 Idle Time 100 Maximum "
        "Allocation Time 4000 RSSI Threshold -90");
    row("lbt, old codes", "setLBTParams(10,100,4000,-90)", "5a4154010284020803000a00640fa0ffa6045d",
        "00", OK, 0, {}, "Set LBT-Params - OK", true);
    // The status byte is unsigned, so fe is kept as 254 and not as -2.
    row("lbt refused", "setLBTParams(10,100,4000,-90)", "5a4154010307020803000a00640fa0ffa604df",
        "fe", NOK, 0xfe);
}

void TstZatConfigurationCommands::systemCommands_data()
{
    addColumns();
    const int OK = RESULT_OK, NOK = RESULT_NOK;
    // With interval 0 the payload is the type alone. The next row sends three bytes, with 1000 as
    // 03 e8.
    row("heartbeat without interval", "setHeartBeat(2,0)", "5a4154010302020103020449", "00", OK, 0,
        {}, "Set Heartbeat - Trying to set heartbeat to type #2");
    row("heartbeat with interval", "setHeartBeat(2,1000)", "5a41540103020203030203e804a0", "00", OK,
        0, {}, "Set Heartbeat - OK");
    row("heartbeat refused", "setHeartBeat(2,1000)", "5a41540103020203030203e804a0", "03", NOK, 3,
        {}, "WARNING: Set Heartbeat - NOK - Payl");
    row("antenna power on", "setAntennaPower(true)", "5a415401030302010301044b", "00", OK, 0, {},
        "Set Antenna - Trying to set antenna power ON");
    row("antenna power off", "setAntennaPower(false)", "5a415401030302010300044a", "00", OK, 0, {},
        "Set Antenna - OK");
    row("antenna power refused", "setAntennaPower(false)", "5a415401030302010300044a", "01", NOK, 1,
        {}, "WARNING: Set Antenna - NOK - Payl");
    // A command without arguments has length 0, and no payload stands between the length and the
    // end of the frame.
    row("restore settings", "restoreSettings()", "5a41540103200200046b", "00", OK, 0, {},
        "Restore Settings - Trying to restore settings");
    row("restore settings refused", "restoreSettings()", "5a41540103200200046b", "09", NOK, 9);
    row("save settings", "saveSettings()", "5a41540103210200046a", "00", OK, 0, {},
        "Save Settings - Trying save settings permanent");
    row("save settings, empty reply", "saveSettings()", "5a41540103210200046a", "", NOK, 0, {},
        "WARNING: Save Settings - NOK - Payl");
    // The payload is the address in two bytes, the number of value bytes and then the value: 00
    // 12, 02, aa bb.
    row("param", "setParam(0x0012,aabb)", "5a4154010330020503001202aabb047c", "00", OK, 0, {},
        "Set Param - OK");
    row("param refused", "setParam(0x0012,aabb)", "5a4154010330020503001202aabb047c", "04", NOK, 4,
        {}, "WARNING: Set Param - NOK - Payl");
    row("name", "setDeviceName(Gate 7)", "5a4154010332020603476174652037045c", "00", OK, 0, {},
        "Set Reader Name - Trying to set Reader Name to Gate 7");
    // An empty name is a valid argument. It is sent as a frame without payload and not refused.
    row("name, empty", "setDeviceName()", "5a415401033202000479", "00", OK, 0, {},
        "Set Reader Name - OK");
    // The name command wants a reply of exactly one byte, so a second byte makes it fail even
    // though both are 0.
    row("name, two-byte reply", "setDeviceName(Gate 7)", "5a4154010332020603476174652037045c",
        "0000", NOK, 0, {}, "WARNING: Set Reader Name - NOK - Payl");
    // The status 01 is not passed on here: the last return code is 0 after the refusal. The
    // location and GPIO commands behave in the same way, unlike the RF commands above.
    row("name refused", "setDeviceName(Gate 7)", "5a4154010332020603476174652037045c", "01", NOK,
        0);
    // The umlaut goes out as the single byte e4, so "Hall" with a space and the umlaut takes six
    // bytes.
    row("location in latin-1", "setDeviceLocation(Hall \u00e4)",
        "5a415401033402060348616c6c20e40497", "00", OK, 0, {},
        QStringLiteral("Set Reader Location - Trying to set Reader Locationt to Hall \u00e4"));
    row("location refused", "setDeviceLocation(Hall \u00e4)", "5a415401033402060348616c6c20e40497",
        "02", NOK, 0, {}, "WARNING: Set Reader Location - NOK - Payl");
    row("baud rate", "switchCommBaudrate(115200)", "5a41540103fc02030301c2000474", "00", OK, 0, {},
        "Switch Comm Baudrate - OK");
    // Three bytes are sent for the rate, so the top byte 12 is dropped and 34 56 78 remain. 115200
    // fits as 01 c2 00.
    row("baud rate, low 24 bits", "switchCommBaudrate(0x12345678)", "5a41540103fc02030334567804ad",
        "00", OK, 0);
    row("interface", "switchCommInterface(1)", "5a41540103fd0201030104b5", "00", OK, 0, {},
        "Switch Comm Interface - Trying to switch comm interface");
    row("interface refused", "switchCommInterface(1)", "5a41540103fd0201030104b5", "06", NOK, 6, {},
        "WARNING: Switch Comm Interface - NOK - Payl");
}

void TstZatConfigurationCommands::gpioCommands_data()
{
    addColumns();
    const int OK = RESULT_OK, NOK = RESULT_NOK;
    // Masks are sent as four bytes and appear in the trace as eight hex digits.
    row("direction", "setGPIODirection(0x0c)", "5a41540105030204030000000c0445", "00", OK, 0, {},
        "Set GPIO Direction - Trying to set GPIO Direction: Direction = 0000000c");
    row("direction refused", "setGPIODirection(0x0c)", "5a41540105030204030000000c0445", "01", NOK,
        0, {}, "WARNING: Set GPIO Direction - NOK - Payl");
    // The highest bit is set, which shows that the mask is sent and traced as an unsigned value.
    row("set", "setGPIO(0x80000001)", "5a41540105050204038000000104ce", "00", OK, 0, {},
        "Set GPIO - Trying to set GPIO: Mask = 80000001");
    row("set refused", "setGPIO(0x80000001)", "5a41540105050204038000000104ce", "01", NOK, 0, {},
        "WARNING: Set GPIO - NOK - Payl");
    row("clear", "clearGPIO(0x0f)", "5a41540105060204030000000f0443", "00", OK, 0, {},
        "Clear GPIO - OK ");
    row("clear refused", "clearGPIO(0x0f)", "5a41540105060204030000000f0443", "01", NOK, 0, {},
        "WARNING: Clear GPIO - NOK - Payl");
}

void TstZatConfigurationCommands::antennaCommands_data()
{
    addColumns();
    const int OK = RESULT_OK, NOK = RESULT_NOK;
    // The number of entries comes first, then five bytes for each entry: the antenna and its time
    // in four bytes. 1000 is 00 00 03 e8, and two entries give 1 + 2 * 5 = 11 bytes.
    row("sequence", "setAntennaSequence([1,1000],[2,2000])",
        "5a4154010601020b030201000003e802000007d0047a", "00", OK, 0, {},
        "Set Antenna Sequence - OK");
    // An empty sequence still sends its count of 0, so the payload is one byte long and not empty.
    row("sequence, empty", "setAntennaSequence([])", "5a415401060102010300044d", "00", OK, 0);
    row("sequence refused", "setAntennaSequence([1,1000],[2,2000])",
        "5a4154010601020b030201000003e802000007d0047a", "03", NOK, 3, {},
        "WARNING: Set Antenna Sequence - NOK - Payl");
    row("working antenna", "setWorkingAntenna(2)", "5a415401060302010302044d", "00", OK, 0, {},
        "Set Working Antenna - Trying to set antenna single to #2");
    row("working antenna refused", "setWorkingAntenna(2)", "5a415401060302010302044d", "01", NOK, 1,
        {}, "WARNING: Set Working Antenna - NOK - Payl");
}

void TstZatConfigurationCommands::bootloaderCommands_data()
{
    addColumns();
    const int OK = RESULT_OK, NOK = RESULT_NOK;
    // The complete reply is handed back, including its first byte.
    row("answer", "bootloaderCommand(550102)", "5a41540103ff02030355010204e2", "150007", OK, 0,
        "reply=150007", "Bootloader - OK : Received bootloader message: 150007");
    // 05 would be a failure for the other commands. Here it is data, so the command succeeds and
    // the last return code stays 0.
    row("first byte is no status", "bootloaderCommand(550102)", "5a41540103ff02030355010204e2",
        "05", OK, 0, "reply=05");
    // An empty reply is the failure case, and the caller's array keeps its old content.
    row("empty answer", "bootloaderCommand(550102)", "5a41540103ff02030355010204e2", "", NOK, 0,
        "reply=ee", "WARNING: Bootloader - NOK - Payl");
}

void TstZatConfigurationCommands::commandsWithoutReply_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("settles"); // waits 50 ms processing events

    QTest::newRow("reboot") << "reboot()" << hex("5a41540103010200044a") << true;
    QTest::newRow("switch system") << "switchSystem()" << hex("5a41540103fe020004b5") << true;
    QTest::newRow("boot-loader message") << "bootloaderCommandWithoutReply(330599)"
                                         << hex("5a41540103ff020303330599041b") << true;
    // The heartbeat is the one call in this table that must return without processing events.
    QTest::newRow("heartbeat") << "sendHeartBeat()" << hex("5a4154019001020004d9") << false;
}

void TstZatConfigurationCommands::commandsWithoutReply()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, request);
    QFETCH(bool, settles);
    Link link;
    QVERIFY(link.open());
    // The code 0x77 left here has to be gone afterwards: these commands reset it to 0 although no
    // reply arrives.
    link.primeLastReturnCode();

    Outputs out;
    int result = -1;
    QElapsedTimer clock;
    clock.start();
    // The result is stored by the lambda because the helper itself returns whether events were
    // processed.
    QCOMPARE(processesEventsDuring([&] { result = calls().value(call)(*link.handler, out); }),
             settles);
    // Just the lower limit is checked, since a busy machine can make the wait longer.
    if (settles)
        QVERIFY(clock.elapsed() >= 50);
    QCOMPARE(result, int(RESULT_OK));
    QCOMPARE(link.handler->lastReturnCode(), 0);
    QCOMPARE(link.frames(1), QList<QByteArray>{request});
}

void TstZatConfigurationCommands::commandsWithoutReplyOnClosedDevice()
{
    Link link;
    QVERIFY(link.open());
    QueuedSignalCounter closed(link.handler.get(), &QzatProtocolHandler::deviceClosed);
    // The simulator ends the connection. The test goes on when the handler has reported it,
    // because a command sent earlier could still find the device open.
    link.sim.dropClient();
    // Emitted in the worker thread, possibly before a wait could start: poll the count.
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, Timeout);

    TraceCollector traces;
    // On a closed device the commands must return their error without the wait that follows a
    // successful send, so no events are processed.
    QVERIFY(!processesEventsDuring([&] {
        QCOMPARE(link.handler->reboot(), int(RESULT_DEVICE_CLOSED));
        QCOMPARE(link.handler->switchSystem(), int(RESULT_DEVICE_CLOSED));
        QCOMPARE(link.handler->bootloaderCommandWithoutReply(hex("33")), int(RESULT_DEVICE_CLOSED));
        QCOMPARE(link.handler->sendHeartBeat(), int(RESULT_DEVICE_CLOSED));
    }));
    // The exchange's line, then the command's own.
    QCOMPARE(traces.count("ERROR: Reboot - NOK - Send"), 2);
    QCOMPARE(traces.count("ERROR: Switch System - NOK - Send"), 2);
    // In contrast to the two commands above, these two leave a single line.
    QCOMPARE(traces.count("ERROR: Bootloader - NOK - Send"), 1);
    QCOMPARE(traces.count("ERROR: Heartbeat - NOK - Send"), 1);
    // A command that expects a reply reports the closed device in the same way and does not wait
    // for a timeout.
    QCOMPARE(link.handler->setAttenuation(1), int(RESULT_DEVICE_CLOSED));
    QCOMPARE(traces.count("ERROR: Set Attenuation - NOK - Send"), 1);
}

void TstZatConfigurationCommands::timeoutMultiples_data()
{
    QTest::addColumn<QString>("call");
    // Number of response timeouts that the command waits before it gives up.
    QTest::addColumn<int>("multiple");
    QTest::addColumn<QString>("line");

    QTest::newRow("T") << "setAttenuation(300)" << 1
                       << "ERROR: Set Attenuation - NOK - Resp | Sent: 5a4154010304020203012c0463";
    QTest::newRow("5 T") << "bootloaderCommand(550102)" << 5
                         << "ERROR: Bootloader - NOK - Resp | Sent: 5a41540103ff02030355010204e2";
}

void TstZatConfigurationCommands::timeoutMultiples()
{
    QFETCH(QString, call);
    QFETCH(int, multiple);
    QFETCH(QString, line);
    Link link;
    QVERIFY(link.open());
    // The two commands of the table are silenced for good, so a repeated request would not be
    // answered either.
    link.sim.scriptAlways(0x03, 0x04, SimResponse::silence());
    link.sim.scriptAlways(0x03, 0xFF, SimResponse::silence());

    TraceCollector traces;
    Outputs out;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(calls().value(call)(*link.handler, out), int(RESULT_NO_RESPONSE));
    // Taken directly after the call, so that the checks below do not add to it.
    const qint64 elapsed = clock.elapsed();
    const int t = link.handler->responseTimeout();
    QCOMPARE(t, 1000);
    // The 20 ms allow for timer inaccuracy. For 5 T the wait must lie between 4980 ms and 9000 ms,
    // for T between 980 ms and 5000 ms.
    QVERIFY2(elapsed >= multiple * t - 20, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < (multiple + 1) * t + 3000, qPrintable(QString::number(elapsed)));
    QCOMPARE(traces.count(line), 1);
    // A timeout leaves the outputs at their start values.
    QCOMPARE(out.text(call), Outputs().text(call));
}

// Each pair of rows lies on both sides of a limit. Apart from name and location, the limit follows
// from a payload of at most 255 bytes.
void TstZatConfigurationCommands::inputsThatExceedAFrame_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("refusal");

    // Mode and count take 2 bytes and each frequency 3: 84 give 254 bytes, 85 would give 257.
    QTest::newRow("84 frequencies") << "frequency" << 84 << true << QString();
    QTest::newRow("85 frequencies")
            << "frequency" << 85 << false << "ERROR: Set Frequency - NOK - Data";
    // The count takes 1 byte and each entry 5: 50 give 251 bytes, 51 would give 256.
    QTest::newRow("50 antenna entries") << "sequence" << 50 << true << QString();
    QTest::newRow("51 antenna entries")
            << "sequence" << 51 << false << "ERROR: Set Antenna Sequence - NOK - Data";
    // Address and size take 3 bytes, so 252 value bytes fill the payload to exactly 255.
    QTest::newRow("252 param bytes") << "param" << 252 << true << QString();
    QTest::newRow("253 param bytes") << "param" << 253 << false << "ERROR: Set Param - NOK - Data";
    // The message is sent without additions, so it may use the full 255 bytes.
    QTest::newRow("255 boot-loader bytes") << "bootloader" << 255 << true << QString();
    QTest::newRow("256 boot-loader bytes")
            << "bootloader" << 256 << false << "ERROR: Bootloader - NOK - Data";
    QTest::newRow("256 boot-loader bytes, no reply")
            << "bootloaderWithoutReply" << 256 << false << "ERROR: Bootloader - NOK - Data";
    // Name and location stop at 254 characters, one below what a payload can hold, and have their
    // own refusal texts.
    QTest::newRow("254 name characters") << "name" << 254 << true << QString();
    QTest::newRow("255 name characters")
            << "name" << 255 << false << "ERROR: Set Reader Name - Given name is too large";
    QTest::newRow("254 location characters") << "location" << 254 << true << QString();
    QTest::newRow("255 location characters")
            << "location" << 255 << false
            << "ERROR: Set Reader Location - Given location is too large";
}

void TstZatConfigurationCommands::inputsThatExceedAFrame()
{
    QFETCH(QString, command);
    QFETCH(int, size);
    QFETCH(bool, sent);
    QFETCH(QString, refusal);
    Link link;
    QVERIFY(link.open());
    // The sequence below uses antennas 1 to 4, and the simulator refuses a sequence with an
    // antenna it lacks.
    link.sim.updateState([](SimReaderState &s) { s.antennaCount = 4; });
    link.primeLastReturnCode();

    TraceCollector traces;
    QzatProtocolHandlerZAT &h = *link.handler;
    int result = -1;
    QByteArray bootReply;
    if (command == "frequency") {
        QList<uint> list;
        // The values differ from each other and fit into three bytes.
        for (int i = 0; i < size; ++i)
            list.append(860000 + uint(i) * 100);
        result = h.setFrequency(2, list);
        // The state can be read at once, because the simulator has stored the values before its
        // reply lets the call return.
        if (sent)
            QCOMPARE(link.sim.state().frequenciesKHz.size(), size);
    } else if (command == "sequence") {
        QList<QPair<uchar, ulong>> list;
        // The antennas run 1, 2, 3, 4, 1 and so on.
        for (int i = 0; i < size; ++i)
            list.append({uchar(1 + i % 4), ulong(100 + i)});
        result = h.setAntennaSequence(list);
        if (sent)
            QCOMPARE(link.sim.state().antennaSequence.size(), size);
    } else if (command == "param") {
        result = h.setParam(0x0100, QByteArray(size, '\x5a'));
        if (sent)
            QCOMPARE(link.sim.state().params.value(0x0100), QByteArray(size, '\x5a'));
    } else if (command == "bootloader") {
        result = h.bootloaderCommand(bootReply, QByteArray(size, '\x88'));
        if (sent)
            QCOMPARE(link.sim.state().bootloaderMessages,
                     QList<QByteArray>{QByteArray(size, '\x88')});
    } else if (command == "bootloaderWithoutReply") {
        // The table has an oversized message alone for this command, so there is no state to
        // compare.
        result = h.bootloaderCommandWithoutReply(QByteArray(size, '\x88'));
    } else if (command == "name") {
        result = h.setDeviceName(QString(size, QLatin1Char('n')));
        if (sent)
            QCOMPARE(link.sim.state().name, QString(size, QLatin1Char('n')));
    } else if (command == "location") {
        result = h.setDeviceLocation(QString(size, QLatin1Char('l')));
        if (sent)
            QCOMPARE(link.sim.state().location, QString(size, QLatin1Char('l')));
    } else {
        // Catches a misspelt command in the table, which would otherwise leave the result at -1.
        QFAIL("unknown command");
    }

    QCOMPARE(result, sent ? int(RESULT_OK) : int(RESULT_NOK));
    if (sent) {
        QCOMPARE(h.lastReturnCode(), 0);
        QCOMPARE(link.sim.receivedFrameCount(), 1);
        return;
    }
    QCOMPARE(traces.count(refusal), 1);
    // The primed code is still there, so the input was refused before the exchange began.
    QCOMPARE(h.lastReturnCode(), 0x77);
    // Nothing went out: the next command's frame is the first the reader sees.
    QCOMPARE(h.saveSettings(), int(RESULT_OK));
    QCOMPARE(link.sim.receivedFrames(), QList<QByteArray>{hex("5a41540103210200046a")});
}

void TstZatConfigurationCommands::traceTexts()
{
    Link link;
    QVERIFY(link.open());
    TraceCollector traces;

    // Whatever the argument, the switch is announced the same way.
    link.handler->setUseNewRfCommands(true);
    // The text appears for true as well as for false. What changes is the value that
    // usesNewRfCommands() returns.
    QCOMPARE(traces.count("Using deprecated RF functions"), 1);
    QVERIFY(link.handler->usesNewRfCommands());
    link.handler->setUseNewRfCommands(false);
    QCOMPARE(traces.count("Using deprecated RF functions"), 2);
    QVERIFY(!link.handler->usesNewRfCommands());
    // The switch is local to the handler and sends nothing to the reader.
    QCOMPARE(link.sim.receivedFrameCount(), 0);

    // Entry lines come after the "Trying" line and before the frame goes out.
    link.sim.updateState([](SimReaderState &s) { s.antennaCount = 2; });
    traces.clear();
    QCOMPARE(link.handler->setAntennaSequence({{1, 1000}, {2, 2000}}), int(RESULT_OK));
    QStringList texts;
    // The time and thread fields vary, so the bare texts are compared.
    for (const QString &line : traces.lines())
        texts.append(TraceCollector::textOf(line));
    const int trying = texts.indexOf("Set Antenna Sequence - Trying to set antenna sequence");
    QVERIFY(trying >= 0);
    // The three lines must follow directly and in this order. Another line between them would
    // break the comparison.
    QCOMPARE(texts.mid(trying + 1, 3),
             (QStringList{"[0] Antenna #1 for 1000ms", "[1] Antenna #2 for 2000ms",
                          "Sending: 5a4154010601020b030201000003e802000007d0047a"}));

    // Set Param shows its value as a byte dump.
    traces.clear();
    QCOMPARE(link.handler->setParam(0x0012, hex("aabb")), int(RESULT_OK));
    // The address 0x0012 is traced in decimal, as 18.
    QCOMPARE(traces.count("Set Param - Trying to set param at address 18 to  2 Bytes: 0xaa 0xbb "),
             1);

    // Send Heartbeat has no "Trying" line of its own.
    traces.clear();
    QCOMPARE(link.handler->sendHeartBeat(), int(RESULT_OK));
    QCOMPARE(traces.count("Sending Heartbeat"), 1);
    QCOMPARE(traces.countContaining("Trying"), 0);

    traces.clear();
    QCOMPARE(link.handler->reboot(), int(RESULT_OK));
    QCOMPARE(traces.count("Reboot - Trying to reboot"), 1);
    QCOMPARE(link.handler->switchSystem(), int(RESULT_OK));
    QCOMPARE(traces.count("Switch System - Trying to switch system"), 1);
    QCOMPARE(link.handler->bootloaderCommandWithoutReply(hex("33")), int(RESULT_OK));
    QCOMPARE(traces.count("Bootloader - Trying to get bootloader Message"), 1);
    // Success leaves no "OK" line for these three, as no reply confirms that the reader carried
    // them out.
    QCOMPARE(traces.countContaining(" - OK"), 0);
}

// Nothing is scripted here. Each command is answered by the simulator itself, and its state is
// compared at the end in one go.
void TstZatConfigurationCommands::simulatorKeepsWhatItIsTold()
{
    Link link;
    QVERIFY(link.open());
    link.sim.updateState([](SimReaderState &s) {
        s.antennaCount = 4;
        s.gpioValues = 0x00000101;
    });
    QzatProtocolHandlerZAT &h = *link.handler;
    short actual = 0;
    QByteArray bootReply;

    QCOMPARE(h.setAntennaPower(true), int(RESULT_OK));
    QCOMPARE(h.setAttenuation(7), int(RESULT_OK));
    QCOMPARE(h.setFrequency(3, {902750, 927250}), int(RESULT_OK));
    QCOMPARE(h.setSensitivity(-55, actual), int(RESULT_OK));
    // The value lies within the simulator's range, so it comes back as requested.
    QCOMPARE(actual, short(-55));
    // From here on the old codes are used, so the LBT parameters arrive through the old command
    // and must end up in the same state fields.
    h.setUseNewRfCommands(false);
    QCOMPARE(h.setLBTParams(5, 50, 1000, -70), int(RESULT_OK));
    QCOMPARE(h.setParam(0xFFF0, "Line 3"), int(RESULT_OK));
    QCOMPARE(h.setDeviceName("Dock"), int(RESULT_OK));
    QCOMPARE(h.setDeviceLocation("Hall 2"), int(RESULT_OK));
    // The new rate and interface are just recorded. The commands that follow still reach the
    // simulator over the same local socket.
    QCOMPARE(h.switchCommBaudrate(57600), int(RESULT_OK));
    QCOMPARE(h.switchCommInterface(1), int(RESULT_OK));
    QCOMPARE(h.setGPIODirection(0x0000000C), int(RESULT_OK));
    // Setting and clearing touch only the bits in the mask. 0x101 with 0x006 set is 0x107, and
    // with 0x003 cleared it is 0x104, the value expected below.
    QCOMPARE(h.setGPIO(0x00000006), int(RESULT_OK));
    QCOMPARE(h.clearGPIO(0x00000003), int(RESULT_OK));
    QCOMPARE(h.setAntennaSequence({{4, 300}, {2, 700}}), int(RESULT_OK));
    QCOMPARE(h.setWorkingAntenna(3), int(RESULT_OK));
    QCOMPARE(h.saveSettings(), int(RESULT_OK));
    // The restore directly follows the save, so the values set above are still the ones expected
    // below.
    QCOMPARE(h.restoreSettings(), int(RESULT_OK));
    QCOMPARE(h.bootloaderCommand(bootReply, hex("55aa")), int(RESULT_OK));
    QCOMPARE(bootReply, hex("330066"));

    const SimReaderState s = link.sim.state();
    QCOMPARE(s.antennaPower, true);
    QCOMPARE(s.attenuation, quint16(7));
    QCOMPARE(s.frequencyMode, quint8(3));
    QCOMPARE(s.frequenciesKHz, (QList<quint32>{902750, 927250}));
    QCOMPARE(s.sensitivity, qint16(-55));
    QCOMPARE(s.lbtListenTime, quint16(5));
    QCOMPARE(s.lbtIdleTime, quint16(50));
    QCOMPARE(s.lbtMaxAllocationTime, quint16(1000));
    QCOMPARE(s.lbtRssiThreshold, qint16(-70));
    QCOMPARE(s.params.value(0xFFF0), QByteArray("Line 3"));
    QCOMPARE(s.name, QString("Dock"));
    QCOMPARE(s.location, QString("Hall 2"));
    QCOMPARE(s.commBaudrate, quint32(57600));
    QCOMPARE(s.commInterface, quint8(1));
    QCOMPARE(s.gpioDirection, quint32(0x0C));
    QCOMPARE(s.gpioValues, quint32(0x00000104));
    // The entries keep the order in which they were given and are not sorted by antenna.
    QCOMPARE(s.antennaSequence, (QList<QPair<quint8, quint32>>{{4, 300}, {2, 700}}));
    QCOMPARE(s.workingAntenna, quint8(3));
    QCOMPARE(s.settingsSaved, 1);
    QCOMPARE(s.settingsRestored, 1);
    QCOMPARE(s.bootloaderMessages, QList<QByteArray>{hex("55aa")});
}

void TstZatConfigurationCommands::simulatorRefusesWhatItCannotDo_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("lastReturnCode");

    QTest::newRow("attenuation above maximum") << "attenuation" << int(RESULT_NOK) << 1;
    QTest::newRow("antenna it lacks") << "working antenna" << int(RESULT_NOK) << 1;
    QTest::newRow("sequence with an antenna it lacks") << "sequence" << int(RESULT_NOK) << 1;
    // No refusal: a value below the limit is raised to the limit and the command succeeds.
    QTest::newRow("sensitivity below its limit") << "sensitivity" << int(RESULT_OK) << 0;
}

void TstZatConfigurationCommands::simulatorRefusesWhatItCannotDo()
{
    QFETCH(QString, command);
    QFETCH(int, result);
    QFETCH(int, lastReturnCode);
    Link link;
    QVERIFY(link.open());
    // The limits are taken from the simulator's own state, so each request lies just outside them
    // whatever the defaults are.
    const SimReaderState before = link.sim.state();
    QzatProtocolHandlerZAT &h = *link.handler;
    short actual = 0;

    if (command == "attenuation")
        QCOMPARE(h.setAttenuation(before.maxAttenuation + 1), result);
    else if (command == "working antenna")
        QCOMPARE(h.setWorkingAntenna(before.antennaCount + 1), result);
    else if (command == "sequence")
        QCOMPARE(h.setAntennaSequence({{1, 100}, {uchar(before.antennaCount + 1), 100}}), result);
    else if (command == "sensitivity")
        QCOMPARE(h.setSensitivity(-200, actual), result);
    // The refusals are reported with status 1, the adjusted sensitivity with 0.
    QCOMPARE(h.lastReturnCode(), lastReturnCode);

    const SimReaderState after = link.sim.state();
    QCOMPARE(after.attenuation, before.attenuation);
    QCOMPARE(after.workingAntenna, before.workingAntenna);
    // The refused sequence starts with a valid entry. It must not be stored in part.
    QCOMPARE(after.antennaSequence, before.antennaSequence);
    if (command == "sensitivity") {
        // The caller learns the value that is really in force, and the simulator has stored the
        // same one.
        QCOMPARE(actual, before.minSensitivity);
        QCOMPARE(after.sensitivity, before.minSensitivity);
    }
}

void TstZatConfigurationCommands::simulatorSendsHeartBeatsUntilSwitchedOff()
{
    Link link;
    QVERIFY(link.open());
    QSignalSpy beats(link.handler.get(), &QzatProtocolHandlerZAT::heartBeat);

    QCOMPARE(link.handler->setHeartBeat(2, 40), int(RESULT_OK));
    QCOMPARE(link.sim.state().heartbeatType, quint8(2));
    QCOMPARE(link.sim.state().heartbeatIntervalMs, quint16(40));
    // Several beats show that they repeat and do not come just once after the command.
    QTRY_VERIFY_WITH_TIMEOUT(beats.count() >= 3, Timeout);

    // The program answers each heartbeat; the reader counts the answers.
    QCOMPARE(link.handler->sendHeartBeat(), int(RESULT_OK));
    QCOMPARE(link.handler->sendHeartBeat(), int(RESULT_OK));
    // sendHeartBeat() returns without a reply, so the simulator may not have counted the second
    // one yet and its state is polled.
    QTRY_COMPARE_WITH_TIMEOUT(link.sim.state().heartBeatsReceived, 2, Timeout);

    // Interval 0 switches them off; beats sent before the reply are delivered here.
    QCOMPARE(link.handler->setHeartBeat(2, 0), int(RESULT_OK));
    QCOMPARE(link.sim.state().heartbeatIntervalMs, quint16(0));
    // Beats that are still queued for this thread are delivered now and then cleared. Otherwise
    // they would count as sent after the switch-off.
    QCoreApplication::processEvents();
    beats.clear();
    // 300 ms would leave room for seven beats at 40 ms.
    QVERIFY(!beats.wait(300));

    // Type 0 is off as well.
    QCOMPARE(link.handler->setHeartBeat(2, 40), int(RESULT_OK));
    // The heartbeat has to be seen running again first, or the silence after type 0 would prove
    // nothing.
    QVERIFY(beats.wait(Timeout));
    QCOMPARE(link.handler->setHeartBeat(0, 40), int(RESULT_OK));
    QCoreApplication::processEvents();
    beats.clear();
    QVERIFY(!beats.wait(300));
}

void TstZatConfigurationCommands::simulatorRestarts()
{
    Link link;
    QVERIFY(link.open());
    QSignalSpy beats(link.handler.get(), &QzatProtocolHandlerZAT::heartBeat);
    QCOMPARE(link.handler->setHeartBeat(2, 40), int(RESULT_OK));
    // Antenna power and heartbeat are switched on so that the restart has something to reset.
    QCOMPARE(link.handler->setAntennaPower(true), int(RESULT_OK));
    QVERIFY(beats.wait(Timeout));
    TraceCollector traces;

    // A reboot is not answered; the reader comes back with its heartbeat off.
    QCOMPARE(link.handler->reboot(), int(RESULT_OK));
    // The reply to the next command follows every heartbeat sent before the reboot.
    QCOMPARE(link.handler->saveSettings(), int(RESULT_OK));
    // The simulator handles the frames in order. With the reply to the save received, the reboot
    // before it has been carried out, and the state can be read without polling.
    const SimReaderState s = link.sim.state();
    QCOMPARE(s.restarts, 1);
    QCOMPARE(s.system, SimReaderState::Firmware);
    QCOMPARE(s.heartbeatIntervalMs, quint16(0));
    QCOMPARE(s.antennaPower, false);
    QCoreApplication::processEvents();
    beats.clear();
    QVERIFY(!beats.wait(300));

    // Each system switch moves between firmware and boot loader.
    QCOMPARE(link.handler->switchSystem(), int(RESULT_OK));
    // No later command is sent here whose reply could mark the end of the restart, so the counter
    // is polled.
    QTRY_COMPARE_WITH_TIMEOUT(link.sim.state().restarts, 2, Timeout);
    QCOMPARE(link.sim.state().system, SimReaderState::Bootloader);
    QCOMPARE(link.handler->switchSystem(), int(RESULT_OK));
    QTRY_COMPARE_WITH_TIMEOUT(link.sim.state().restarts, 3, Timeout);
    QCOMPARE(link.sim.state().system, SimReaderState::Firmware);

    // Nothing answered the three of them; the reply to a later command follows any answer.
    QCOMPARE(link.handler->saveSettings(), int(RESULT_OK));
    QCOMPARE(traces.countContaining("Received 5a415401030102"), 0);
    QCOMPARE(traces.countContaining("Received 5a41540103fe02"), 0);
    // The two save commands were answered, which shows that the search text has the right form and
    // that the zeros above mean missing replies.
    QCOMPARE(traces.countContaining("Received 5a415401032102"), 2);
}

QTEST_MAIN(TstZatConfigurationCommands)
#include "tst_zatconfigurationcommands.moc"
