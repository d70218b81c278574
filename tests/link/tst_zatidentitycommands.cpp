/*
 * Runs the query commands of the ZAT handler, along with acknowledging a status bit and executing
 * an analysis function, against a simulated reader. A table maps each command name to a lambda
 * that presets the outputs, makes the call and turns the outputs into text, so one test body
 * serves every command. Replies are either scripted before the call or built from the simulator's
 * state. The tests compare results, outputs, return codes, sent frames and trace lines; others
 * cover a removed device, timeouts and the renaming of the trace module by the reader id.
 */
#include "connectionfixture.h"
#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "simidentityfamily.h"
#include "simreader.h"
#include "tracecollector.h"

#include <QLocalSocket>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Eight is a minimum width, not a cut: a value beyond 32 bits prints more digits. A word
// sign-extended on a platform with 64-bit ulong would show as ffffffffff000014 instead of ff000014
// and fail the row.
QString hex8(quint64 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

// The outputs start from these, so that a row can tell "left untouched" from "written".
const ulong WordBefore = 0xA5A5A5A5;
// The decimal value matters because the small integers are printed in decimal: an untouched uchar
// shows up in the tables as 165.
const uchar ByteBefore = 0xA5; // 165
const ushort UShortBefore = 0xA5A5; // 42405
// This differs from the unsigned pattern because 0xA5A5 does not fit into a signed 16-bit value;
// 0x5A5A stays positive and prints as 23130.
const short ShortBefore = 0x5A5A; // 23130
const QByteArray BytesBefore = hex("a5a5");

// One command as the tests call it: the arguments are fixed per command (Get Param asks for
// address 0x1234, Acknowledge Status Bit for bit 5, Execute Analysis Function runs id 7 with
// the data aa bb cc); the outputs come back as one text.
struct Outcome
{
    int result;
    // Several outputs are joined with blanks in the order of the call's arguments, and lists with
    // commas. The expected texts in all tables follow this form.
    QString outputs;
};
using Command = std::function<Outcome(QzatProtocolHandlerZAT &)>;

// Serves the commands with a single 32-bit output.
Outcome word(int result, ulong value)
{
    return {result, hex8(value)};
}

// The keys are the names used in the command columns of the data tables. A name that is missing
// here yields an empty std::function from value(), and calling that throws, so a new row needs its
// entry here first. The table is built on the first call and then shared by all tests.
const QMap<QString, Command> &commands()
{
    static const QMap<QString, Command> table{
            {"getReaderID",
             [](QzatProtocolHandlerZAT &h) {
                 ulong v = WordBefore;
                 // The call gets its own statement because the order in which function arguments
                 // are evaluated is not fixed: inside word(...) the value could be read before the
                 // handler has written it.
                 const int r = h.getReaderID(v);
                 return word(r, v);
             }},
            {"getReaderType",
             [](QzatProtocolHandlerZAT &h) {
                 ulong v = WordBefore;
                 const int r = h.getReaderType(v);
                 return word(r, v);
             }},
            {"getHardwareRevision",
             [](QzatProtocolHandlerZAT &h) {
                 ulong v = WordBefore;
                 const int r = h.getHardwareRevision(v);
                 return word(r, v);
             }},
            {"getSoftwareRevision",
             [](QzatProtocolHandlerZAT &h) {
                 ulong v = WordBefore;
                 const int r = h.getSoftwareRevision(v);
                 return word(r, v);
             }},
            {"getBootloaderRevision",
             [](QzatProtocolHandlerZAT &h) {
                 ulong v = WordBefore;
                 const int r = h.getBootloaderRevision(v);
                 return word(r, v);
             }},
            {"getCurrentSystem",
             [](QzatProtocolHandlerZAT &h) {
                 // Both valid answers, Firmware and Bootloader, differ from this text, so a
                 // refused reply that still wrote something would be noticed.
                 QString v = "untouched";
                 const int r = h.getCurrentSystem(v);
                 return Outcome{r, v};
             }},
            {"getCurrentState",
             [](QzatProtocolHandlerZAT &h) {
                 // The accepted replies in the tables give 1 or 2, so 7 can only mean that the
                 // handler left the output alone.
                 int v = 7;
                 const int r = h.getCurrentState(v);
                 return Outcome{r, QString::number(v)};
             }},
            {"getStatusRegister",
             [](QzatProtocolHandlerZAT &h) {
                 // The register has 64 bits, so the preset pattern and the printed width are twice
                 // those of the other words.
                 qulonglong v = 0xA5A5A5A5A5A5A5A5ULL;
                 const int r = h.getStatusRegister(v);
                 return Outcome{r, QStringLiteral("%1").arg(v, 16, 16, QLatin1Char('0'))};
             }},
            {"getAntennaCount",
             [](QzatProtocolHandlerZAT &h) {
                 uchar v = ByteBefore;
                 const int r = h.getAntennaCount(v);
                 return Outcome{r, QString::number(v)};
             }},
            {"getAttenuation",
             [](QzatProtocolHandlerZAT &h) {
                 ushort maximum = UShortBefore, current = UShortBefore;
                 const int r = h.getAttenuation(maximum, current);
                 return Outcome{r, QStringLiteral("%1 %2").arg(maximum).arg(current)};
             }},
            {"getFrequency",
             [](QzatProtocolHandlerZAT &h) {
                 uchar mode = ByteBefore, extra = ByteBefore;
                 // One entry is put in first, so that an untouched list prints as 1 and an emptied
                 // one as nothing.
                 QList<uint> list{1};
                 const int r = h.getFrequency(mode, extra, list);
                 QStringList kHz;
                 for (uint f : list)
                     kHz << QString::number(f);
                 // With an empty list the text ends in a blank, as in "2 7 " for mode 2 and extra
                 // 7; the expected text must keep that blank.
                 return Outcome{r,
                                QStringLiteral("%1 %2 %3").arg(mode).arg(extra).arg(kHz.join(','))};
             }},
            {"getSensitivity",
             [](QzatProtocolHandlerZAT &h) {
                 short maximum = ShortBefore, minimum = ShortBefore, current = ShortBefore;
                 const int r = h.getSensitivity(maximum, minimum, current);
                 return Outcome{r,
                                QStringLiteral("%1 %2 %3").arg(maximum).arg(minimum).arg(current)};
             }},
            {"getLBTParams",
             [](QzatProtocolHandlerZAT &h) {
                 ushort listen = UShortBefore, idle = UShortBefore, allocation = UShortBefore;
                 short rssi = ShortBefore;
                 const int r = h.getLBTParams(listen, idle, allocation, rssi);
                 return Outcome{r,
                                QStringLiteral("%1 %2 %3 %4")
                                        .arg(listen)
                                        .arg(idle)
                                        .arg(allocation)
                                        .arg(rssi)};
             }},
            {"getParam",
             [](QzatProtocolHandlerZAT &h) {
                 QByteArray v = BytesBefore;
                 const int r = h.getParam(0x1234, v);
                 return Outcome{r, QString(v.toHex())};
             }},
            {"getDeviceName",
             [](QzatProtocolHandlerZAT &h) {
                 QString v = "untouched";
                 const int r = h.getDeviceName(v);
                 return Outcome{r, v};
             }},
            {"getDeviceLocation",
             [](QzatProtocolHandlerZAT &h) {
                 QString v = "untouched";
                 const int r = h.getDeviceLocation(v);
                 return Outcome{r, v};
             }},
            {"getGPIOCaps",
             [](QzatProtocolHandlerZAT &h) {
                 ulong mask = WordBefore, output = WordBefore, input = WordBefore;
                 const int r = h.getGPIOCaps(mask, output, input);
                 // The order is mask, output, input, the same as in the reply, so swapped words
                 // would show up.
                 return Outcome{r, hex8(mask) + ' ' + hex8(output) + ' ' + hex8(input)};
             }},
            {"getGPIODirection",
             [](QzatProtocolHandlerZAT &h) {
                 ulong v = WordBefore;
                 const int r = h.getGPIODirection(v);
                 return word(r, v);
             }},
            {"getGPIO",
             [](QzatProtocolHandlerZAT &h) {
                 ulong v = WordBefore;
                 const int r = h.getGPIO(v);
                 return word(r, v);
             }},
            {"getAntennaSequence",
             [](QzatProtocolHandlerZAT &h) {
                 // The entry 9:9 is there to be removed: this command clears its list even when it
                 // fails, so "9:9" in a result would mean that the old content survived.
                 QList<QPair<uchar, ulong>> list{{9, 9}};
                 const int r = h.getAntennaSequence(list);
                 QStringList entries;
                 for (const auto &e : list)
                     entries << QStringLiteral("%1:%2").arg(e.first).arg(e.second);
                 return Outcome{r, entries.join(',')};
             }},
            {"getWorkingAntenna",
             [](QzatProtocolHandlerZAT &h) {
                 uchar v = ByteBefore;
                 const int r = h.getWorkingAntenna(v);
                 return Outcome{r, QString::number(v)};
             }},
            {"acknowledgeStatusBit",
             [](QzatProtocolHandlerZAT &h) {
                 // There is no output to fill. The braces evaluate their parts from left to right,
                 // so the direct call inside them is well ordered.
                 return Outcome{h.acknowledgeStatusBit(5), ""};
             }},
            {"executeAnalysisFunction",
             [](QzatProtocolHandlerZAT &h) {
                 // The preset a5a5 separates a refused call, which keeps it, from an accepted
                 // reply without data, which leaves the array empty.
                 QByteArray v = BytesBefore;
                 const int r = h.executeAnalysisFunction(7, hex("aabbcc"), v);
                 return Outcome{r, QString(v.toHex())};
             }},
    };
    return table;
}

// The "Trying" line of every command as the tests call it.
const QMap<QString, QString> &tryingLines()
{
    // These texts are compared whole, so they must equal the handler's lines letter for letter,
    // also where the second half speaks of something else than the command's name. The parameter
    // address appears in decimal: 0x1234 is 4660.
    static const QMap<QString, QString> lines{
            {"getReaderID", "Get Reader ID - Trying to get Reader ID"},
            {"getReaderType", "Get Reader Type - Trying to get Reader Type"},
            {"getHardwareRevision", "Get Hardware Rev - Trying to get hardware ID"},
            {"getSoftwareRevision", "Get Software Rev - Trying to get software ID"},
            {"getBootloaderRevision", "Get Bootloader Rev - Trying to get bootloader ID"},
            {"getCurrentSystem", "Get Current System - Trying to get current System"},
            {"getCurrentState", "Get Current State - Trying to get current State"},
            {"getStatusRegister", "Get Status Register - Trying to get current State"},
            {"getAntennaCount", "Get Antenna Count - Trying to get Antenna Count"},
            {"getAttenuation", "Get Attenuation - Trying to attenuation"},
            {"getFrequency", "Get Frequency - Trying to frequency"},
            {"getSensitivity", "Get Sensitivity - Trying to get Sensitivity"},
            {"getLBTParams", "Get LBT-Params - Trying to get LBT Params"},
            {"getParam", "Get Param - Trying to get param of address 4660"},
            {"getDeviceName", "Get Reader Name - Trying to get Reader Name"},
            {"getDeviceLocation", "Get Reader Location - Trying to get Reader Name"},
            {"getGPIOCaps", "Get GPIO Caps - Trying to get GPIO Caps"},
            {"getGPIODirection", "Get GPIO Direction - Trying to get GPIO Direction"},
            {"getGPIO", "Get GPIO - Trying to get GPIO Value"},
            {"getAntennaSequence", "Get Antenna Sequence - Trying to get antenna sequence"},
            {"getWorkingAntenna", "Get Working Antenna - Trying to get antenna sequence"},
            {"acknowledgeStatusBit", "Acknowledge Status Bit - Trying to Acknowledge Status Bit 5"},
            {"executeAnalysisFunction",
             "Exec Analysis Function - Trying to Execute Analysis Function 7 with data aabbcc"},
    };
    return lines;
}

// The trace lines of an accepted reply.
QStringList accepted(const QString &command, const QStringList &okLines)
{
    // The handler writes its "Trying" line before it sends, so that line comes first in every
    // expected list.
    return QStringList{tryingLines().value(command)} + okLines;
}

// The trace lines of a rejected reply; firstLine is "WARNING: <name> - NOK - Payl", or the
// same without "WARNING: " where the first line is a plain trace.
QStringList rejected(const QString &command, const QString &firstLine, const char *request,
                     const char *reply)
{
    // A rejection makes exactly three lines: the attempt, the verdict and the two byte strings.
    // The received part is the payload alone, not the whole frame, and with an empty reply the
    // line ends in a blank after "Recvd:".
    return {tryingLines().value(command), firstLine,
            QStringLiteral("WARNING:  Sent: %1 | Recvd: %2").arg(request, reply)};
}

// A simulated reader on a local socket (the fastest transport: T = 1000 ms) and a ZAT
// connection to it.
using Link = ConnectionFixture;

// The module name that a trace line carries.
QString moduleOf(const QString &line)
{
    // The name is what stands between the first "] " and the next "|", including the blanks that
    // pad it. An empty line, as returned by a failed search, gives an empty name, so the
    // comparison fails instead of passing by chance.
    const int start = line.indexOf(QLatin1String("] ")) + 2;
    return line.mid(start, line.indexOf(QLatin1Char('|')) - start);
}

// Returns the first line whose text matches in full, together with its prefix, which holds the
// module name. Without a match the result is an empty string.
QString lineWithText(const TraceCollector &traces, const QString &text)
{
    for (const QString &line : traces.lines())
        if (TraceCollector::textOf(line) == text)
            return line;
    return QString();
}

} // namespace

// Each test run opens its own link, so scripted replies, reader state, return code and module name
// cannot leak from one row into the next.
class TstZatIdentityCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data slot by name: the data slot fills the table, then the
    // test slot runs once per row.
    void replies_data();
    void replies();
    void answersFromTheReaderState_data();
    void answersFromTheReaderState();
    void simulatorRefusesWhatItDoesNotHold();
    void exchangeFailuresNameTheExchange_data();
    void exchangeFailuresNameTheExchange();
    void timeoutsCountInMultiplesOfT();
    void readerIdRenamesTheTraceModule();
};

// The request column is the complete frame expected on the wire, checksum included, while the
// reply column is only the payload that the simulator wraps into a frame. The values of a row must
// be streamed in the order in which the columns are declared.
void TstZatIdentityCommands::replies_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("outputs");
    QTest::addColumn<int>("lastReturnCode");
    QTest::addColumn<QStringList>("lines");

    // Qt Test checks the type of each streamed value against its column, so the result codes are
    // turned into int once here.
    const int OK = RESULT_OK;
    const int NOK = RESULT_NOK;
    // Fills the first three columns and hands the row back for the other four. The return type is
    // written out because a deduced one would drop the reference, and QTestData cannot be copied.
    auto row = [](const char *name, const char *command, const char *request,
                  const char *reply) -> QTestData & {
        return QTest::newRow(name) << QString(command) << hex(request) << hex(reply);
    };

    // Group 0x01: the identity words come bare; a 64-bit ulong must not widen them.
    row("id", "getReaderID", "5a415401010102000448", "0012abcd")
            << OK << "0012abcd" << 0
            << accepted("getReaderID", {"Get Reader ID - OK : Serial Number = 0012abcd"});
    // One byte too many is enough to refuse the id; the handler does not take the first four bytes
    // and go on.
    row("id of 5 bytes", "getReaderID", "5a415401010102000448", "0012abcd00")
            << NOK << "a5a5a5a5" << 0
            << rejected("getReaderID", "WARNING: Get Reader ID - NOK - Payl",
                        "5a415401010102000448", "0012abcd00");
    // The top bit tells a plain 32-bit word from one that was widened with its sign.
    row("type, top bit set", "getReaderType", "5a41540101020200044b", "ff000014")
            << OK << "ff000014" << 0
            << accepted("getReaderType", {"Get Reader Type - OK : Reader Type = ff000014"});
    row("type of 3 bytes", "getReaderType", "5a41540101020200044b", "ff0000")
            << NOK << "a5a5a5a5" << 0
            << rejected("getReaderType", "WARNING: Get Reader Type - NOK - Payl",
                        "5a41540101020200044b", "ff0000");
    // The hardware revision accepts a longer reply and takes its first four bytes, so the 99999999
    // behind them is dropped. The id and the bootloader revision refuse a longer reply.
    row("hardware of 8 bytes", "getHardwareRevision", "5a41540101030200044a", "8001000299999999")
            << OK << "80010002" << 0
            << accepted("getHardwareRevision",
                        {"Get Hardware Rev - OK : Hardware Revision = 80010002"});
    row("hardware empty", "getHardwareRevision", "5a41540101030200044a", "")
            << NOK << "a5a5a5a5" << 0
            << rejected("getHardwareRevision", "WARNING: Get Hardware Rev - NOK - Payl",
                        "5a41540101030200044a", "");
    // Fewer than four bytes cannot form the word, so the tolerance for longer replies does not
    // extend to short ones.
    row("hardware of 3 bytes", "getHardwareRevision", "5a41540101030200044a", "000100")
            << NOK << "a5a5a5a5" << 0
            << rejected("getHardwareRevision", "WARNING: Get Hardware Rev - NOK - Payl",
                        "5a41540101030200044a", "000100");
    row("software", "getSoftwareRevision", "5a41540101040200044d", "00000230")
            << OK << "00000230" << 0
            << accepted("getSoftwareRevision",
                        {"Get Software Rev - OK : Software Revision = 00000230"});
    row("software of 1 byte", "getSoftwareRevision", "5a41540101040200044d", "02")
            << NOK << "a5a5a5a5" << 0
            << rejected("getSoftwareRevision", "WARNING: Get Software Rev - NOK - Payl",
                        "5a41540101040200044d", "02");
    row("bootloader", "getBootloaderRevision", "5a41540101050200044c", "ffffffff")
            << OK << "ffffffff" << 0
            << accepted("getBootloaderRevision",
                        {"Get Bootloader Rev - OK : Bootloader Revision = ffffffff"});
    // These eight bytes begin with a plausible word, yet the reply is refused and the output keeps
    // its pattern.
    row("bootloader of 8 bytes", "getBootloaderRevision", "5a41540101050200044c",
        "0000010500000000")
            << NOK << "a5a5a5a5" << 0
            << rejected("getBootloaderRevision", "WARNING: Get Bootloader Rev - NOK - Payl",
                        "5a41540101050200044c", "0000010500000000");
    // The reply is a code, not a text: bb stands for Firmware and 22 for Bootloader. A different
    // code, such as 33 below, is refused and leaves the string as it was.
    row("system firmware", "getCurrentSystem", "5a41540101060200044f", "bb")
            << OK << "Firmware" << 0
            << accepted("getCurrentSystem", {"Get Current System - OK : System Firmware"});
    row("system bootloader", "getCurrentSystem", "5a41540101060200044f", "22")
            << OK << "Bootloader" << 0
            << accepted("getCurrentSystem", {"Get Current System - OK : System Bootloader"});
    row("system unknown", "getCurrentSystem", "5a41540101060200044f", "33")
            << NOK << "untouched" << 0
            << rejected("getCurrentSystem", "WARNING: Get Current System - NOK - Payl",
                        "5a41540101060200044f", "33");
    // A wrong length is reported differently from an unknown code: here the first line is a plain
    // trace without "WARNING: ", while the second line still has it.
    row("system of 2 bytes", "getCurrentSystem", "5a41540101060200044f", "bb00")
            << NOK << "untouched" << 0
            << rejected("getCurrentSystem", "Get Current System - NOK - Payl",
                        "5a41540101060200044f", "bb00");
    // The handler translates the byte on the wire into its own number: 10 becomes 1 and 01 becomes
    // 2.
    row("state scanning", "getCurrentState", "5a41540101070200044e", "10")
            << OK << "1" << 0 << accepted("getCurrentState", {"Get Current State - OK : State 1"});
    row("state offline", "getCurrentState", "5a41540101070200044e", "01")
            << OK << "2" << 0 << accepted("getCurrentState", {"Get Current State - OK : State 2"});
    row("state unknown", "getCurrentState", "5a41540101070200044e", "02")
            << NOK << "7" << 0
            << rejected("getCurrentState", "WARNING: Get Current State - NOK - Payl",
                        "5a41540101070200044e", "02");
    // Each of the two bytes is 00, but the length is checked as well, so the reply is refused and
    // the output stays 7.
    row("state of 2 bytes", "getCurrentState", "5a41540101070200044e", "0000")
            << NOK << "7" << 0
            << rejected("getCurrentState", "Get Current State - NOK - Payl", "5a41540101070200044e",
                        "0000");
    // All eight bytes form one number with the highest byte first. The set top bit shows that the
    // value is handled as unsigned.
    row("status register", "getStatusRegister", "5a415401010802000441", "8000000000000021")
            << OK << "8000000000000021" << 0
            << accepted("getStatusRegister",
                        {"Get Status Register - OK : Status Register = 8000000000000021"});
    row("status register of 7 bytes", "getStatusRegister", "5a415401010802000441", "80000000000000")
            << NOK << "a5a5a5a5a5a5a5a5" << 0
            << rejected("getStatusRegister", "WARNING: Get Status Register - NOK - Payl",
                        "5a415401010802000441", "80000000000000");
    row("antenna count", "getAntennaCount", "5a415401011002000459", "0004")
            << OK << "4" << 0
            << accepted("getAntennaCount", {"Get Antenna Count - OK : Count = 4"});
    // The first byte must be 00. Here it is 07 and the reply is refused, but the last return code
    // stays 0, whereas the refused attenuation below passes its status on.
    row("antenna count refused", "getAntennaCount", "5a415401011002000459", "0700")
            << NOK << "165" << 0
            << rejected("getAntennaCount", "WARNING: Get Antenna Count - NOK - Payl",
                        "5a415401011002000459", "0700");

    // Group 0x02: RF settings, each after a status byte.
    row("attenuation", "getAttenuation", "5a41540102010200044b", "00012c000a")
            << OK << "300 10" << 0
            << accepted("getAttenuation",
                        {"Get Attenuation - OK : Maximum Attenuation 300 Current Attenuation 10"});
    // A refusal may consist of the status byte alone. That byte becomes the last return code, here
    // 5, and neither output is written.
    row("attenuation refused", "getAttenuation", "5a41540102010200044b", "05")
            << NOK << "42405 42405" << 5
            << rejected("getAttenuation", "WARNING: Get Attenuation - NOK - Payl",
                        "5a41540102010200044b", "05");
    // The status is good but the second value lacks a byte. The call fails with return code 0, so
    // a caller cannot take a return code of 0 as proof of success.
    row("attenuation of 4 bytes", "getAttenuation", "5a41540102010200044b", "00012c00")
            << NOK << "42405 42405" << 0
            << rejected("getAttenuation", "WARNING: Get Attenuation - NOK - Payl",
                        "5a41540102010200044b", "00012c00");
    // After the status come mode 1, extra 0, the count 2 and then three bytes per frequency in
    // kHz, highest first: 0d35a4 is 865700 and 0d3ea0 is 868000.
    row("frequency", "getFrequency", "5a415401020202000448", "000100020d35a40d3ea0")
            << OK << "1 0 865700,868000" << 0 << accepted("getFrequency", {"Get Frequency - OK"});
    // A count of 0 is valid and empties the list, but the reply still has five bytes; the row
    // below shows that four are refused.
    row("frequency, empty list", "getFrequency", "5a415401020202000448", "0002070000")
            << OK << "2 7 " << 0 << accepted("getFrequency", {"Get Frequency - OK"});
    row("frequency of 4 bytes", "getFrequency", "5a415401020202000448", "00010000")
            << NOK << "165 165 1" << 0
            << rejected("getFrequency", "WARNING: Get Frequency - NOK - Payl",
                        "5a415401020202000448", "00010000");
    // This reply is long enough, so it is the status 9 that refuses it. Mode, extra and list all
    // keep their presets.
    row("frequency refused", "getFrequency", "5a415401020202000448", "0901000000")
            << NOK << "165 165 1" << 9
            << rejected("getFrequency", "WARNING: Get Frequency - NOK - Payl",
                        "5a415401020202000448", "0901000000");
    // The count promises two frequencies, which takes 4 + 2 * 3 = 10 bytes, but only 7 arrive.
    // Since mode and extra also stay at 165, nothing is written before the count has been checked.
    row("frequency count beyond the reply", "getFrequency", "5a415401020202000448",
        "000100020d35a4")
            << NOK << "165 165 1" << 0
            << rejected("getFrequency", "WARNING: Get Frequency - NOK - Payl",
                        "5a415401020202000448", "000100020d35a4");
    // The values are signed 16-bit numbers in the order maximum, minimum, current: ff9c is -100,
    // ff38 is -200 and ff6a is -150.
    row("sensitivity", "getSensitivity", "5a415401020302000449", "00ff9cff38ff6a")
            << OK << "-100 -200 -150" << 0
            << accepted("getSensitivity",
                        {"Get Sensitivity - OK : Maximum Sensitivity -100 "
                         "Minimum Sensitivity -200 Current Sensitivity -150"});
    // Well-formed values follow the status, but 0a is not 0, so they are ignored and 10 becomes
    // the return code.
    row("sensitivity refused", "getSensitivity", "5a415401020302000449", "0aff9cff38ff6a")
            << NOK << "23130 23130 23130" << 10
            << rejected("getSensitivity", "WARNING: Get Sensitivity - NOK - Payl",
                        "5a415401020302000449", "0aff9cff38ff6a");
    // Nine bytes: the status, listen time 0005, idle time 0000, allocation time 0fa0 = 4000 and
    // the threshold ffa0, which is signed and gives -96.
    row("lbt", "getLBTParams", "5a41540102040200044e", "00000500000fa0ffa0")
            << OK << "5 0 4000 -96" << 0
            << accepted("getLBTParams",
                        {"Get LBT-Params - OK : Listen Time 5 Idle Time 0 "
                         "Maximum Allocation Time 4000 RSSI Threshold -96"});
    // The last byte of the threshold is missing. The three times before it are complete but are
    // not written either.
    row("lbt of 8 bytes", "getLBTParams", "5a41540102040200044e", "00000500000fa0ff")
            << NOK << "42405 42405 42405 23130" << 0
            << rejected("getLBTParams", "WARNING: Get LBT-Params - NOK - Payl",
                        "5a41540102040200044e", "00000500000fa0ff");

    // Group 0x03: a parameter follows its length byte; name and location are Latin-1.
    row("param", "getParam", "5a41540103310202031234045d", "0002aabb")
            << OK << "aabb" << 0 << accepted("getParam", {"Get Param - OK : aabb"});
    // A status without length and data counts as an empty parameter: the call succeeds and clears
    // the array instead of leaving a5a5 in it.
    row("param, status alone", "getParam", "5a41540103310202031234045d", "00")
            << OK << "" << 0 << accepted("getParam", {"Get Param - OK : "});
    row("param refused", "getParam", "5a41540103310202031234045d", "11")
            << NOK << "a5a5" << 0x11
            << rejected("getParam", "WARNING: Get Param - NOK - Payl", "5a41540103310202031234045d",
                        "11");
    // Behind the status the text runs to the end of the reply, without a length byte. The expected
    // string is built with fromLatin1 because a plain literal is read as UTF-8, where a lone e9 is
    // not a valid character.
    row("name", "getDeviceName", "5a415401033302000478", "0047617465e9")
            << OK << QString::fromLatin1("Gate\xe9") << 0
            << accepted("getDeviceName",
                        {QString::fromLatin1("Get Reader Name - OK : Reader Name = Gate\xe9")});
    // The status 3 refuses the reply but does not reach the last return code, which stays 0 for
    // this command.
    row("name refused", "getDeviceName", "5a415401033302000478", "0347")
            << NOK << "untouched" << 0
            << rejected("getDeviceName", "WARNING: Get Reader Name - NOK - Payl",
                        "5a415401033302000478", "0347");
    row("location, status alone", "getDeviceLocation", "5a41540103350200047e", "00")
            << OK << "" << 0
            << accepted("getDeviceLocation", {"Get Reader Location - OK : Reader Location = "});
    // An empty reply lacks even the status and is refused, while the status alone, one row up, is
    // a valid empty location.
    row("location empty", "getDeviceLocation", "5a41540103350200047e", "")
            << NOK << "untouched" << 0
            << rejected("getDeviceLocation", "WARNING: Get Reader Location - NOK - Payl",
                        "5a41540103350200047e", "");

    // Group 0x05: GPIO words come bare.
    row("gpio caps", "getGPIOCaps", "5a41540105010200044c", "8000000f0000000c00000003")
            << OK << "8000000f 0000000c 00000003" << 0
            << accepted("getGPIOCaps",
                        {"Get GPIO Caps - OK : Mask   = 8000000f Output = 0000000c "
                         "Input  = 00000003"});
    // Three words need 12 bytes. With 11 the first two are complete, but all three outputs keep
    // their pattern.
    row("gpio caps of 11 bytes", "getGPIOCaps", "5a41540105010200044c", "0000000f0000000c000000")
            << NOK << "a5a5a5a5 a5a5a5a5 a5a5a5a5" << 0
            << rejected("getGPIOCaps", "WARNING: Get GPIO Caps - NOK - Payl",
                        "5a41540105010200044c", "0000000f0000000c000000");
    row("gpio direction", "getGPIODirection", "5a41540105020200044f", "0000000c")
            << OK << "0000000c" << 0
            << accepted("getGPIODirection", {"Get GPIO Direction - OK : Direction = 0000000c"});
    // The leading 00 looks like the status byte of other groups. This command has none, so five
    // bytes are a wrong length.
    row("gpio direction with status", "getGPIODirection", "5a41540105020200044f", "000000000c")
            << NOK << "a5a5a5a5" << 0
            << rejected("getGPIODirection", "WARNING: Get GPIO Direction - NOK - Payl",
                        "5a41540105020200044f", "000000000c");
    // The accepted line says "Get GPIO Value" while the refused one below says "Get GPIO"; the
    // expected texts have to keep both forms.
    row("gpio", "getGPIO", "5a415401050402000449", "f0000003")
            << OK << "f0000003" << 0
            << accepted("getGPIO", {"Get GPIO Value - OK : Mask = f0000003"});
    row("gpio empty", "getGPIO", "5a415401050402000449", "")
            << NOK << "a5a5a5a5" << 0
            << rejected("getGPIO", "WARNING: Get GPIO - NOK - Payl", "5a415401050402000449", "");

    // Group 0x06: antennas. The sequence is emptied whatever the outcome.
    row("sequence", "getAntennaSequence", "5a41540106020200044c", "000201000003e802000007d0")
            << OK << "1:1000,2:2000" << 0
            << accepted("getAntennaSequence",
                        {"Get Antenna Sequence - OK:", " [0] Antenna #1 for 1000ms",
                         " [1] Antenna #2 for 2000ms"});
    // A count of 0 is a valid answer: the call succeeds, the list is empty and only the heading
    // line is traced.
    row("sequence, none", "getAntennaSequence", "5a41540106020200044c", "0000")
            << OK << "" << 0 << accepted("getAntennaSequence", {"Get Antenna Sequence - OK:"});
    // Three entries of five bytes, an antenna number and a 32-bit time, need 2 + 15 = 17 bytes,
    // but 12 arrive. The two complete entries are not handed out; the list stays empty.
    row("sequence count beyond the reply", "getAntennaSequence", "5a41540106020200044c",
        "000301000003e802000007d0")
            << NOK << "" << 0
            << rejected("getAntennaSequence", "WARNING: Get Antenna Sequence - NOK - Payl",
                        "5a41540106020200044c", "000301000003e802000007d0");
    row("sequence refused", "getAntennaSequence", "5a41540106020200044c", "04")
            << NOK << "" << 4
            << rejected("getAntennaSequence", "WARNING: Get Antenna Sequence - NOK - Payl",
                        "5a41540106020200044c", "04");
    row("working antenna", "getWorkingAntenna", "5a41540106040200044a", "0003")
            << OK << "3" << 0 << accepted("getWorkingAntenna", {"Get Working Antenna - OK: 3"});
    // Unlike the parameter or the location, an antenna number has no empty form, so a lone status
    // is refused even though it is 00.
    row("working antenna, status alone", "getWorkingAntenna", "5a41540106040200044a", "00")
            << NOK << "165" << 0
            << rejected("getWorkingAntenna", "WARNING: Get Working Antenna - NOK - Payl",
                        "5a41540106040200044a", "00");

    // Group 0xF0: they act and answer after a status byte.
    row("acknowledge", "acknowledgeStatusBit", "5a415401f0010201030504be", "00")
            << OK << "" << 0 << accepted("acknowledgeStatusBit", {"Acknowledge Status Bit - OK"});
    row("acknowledge refused", "acknowledgeStatusBit", "5a415401f0010201030504be", "21")
            << NOK << "" << 0x21
            << rejected("acknowledgeStatusBit", "WARNING: Acknowledge Status Bit - NOK - Payl",
                        "5a415401f0010201030504be", "21");
    // The request carries five payload bytes: function id 07, the data length 03 and aa bb cc. The
    // reply has the same shape with the status 00 in place of the id, followed by length 03 and
    // the result 112233.
    row("analysis", "executeAnalysisFunction", "5a415401f0020205030703aabbcc0465", "0003112233")
            << OK << "112233" << 0
            << accepted("executeAnalysisFunction",
                        {"Execute Analysis Function - OK : Result data: 112233"});
    row("analysis, status alone", "executeAnalysisFunction", "5a415401f0020205030703aabbcc0465",
        "00")
            << OK << "" << 0
            << accepted("executeAnalysisFunction",
                        {"Execute Analysis Function - OK : Result data: "});
    // Without a status byte there is no success to report: the result is NOK and the array keeps
    // a5a5, unlike the row above, where it is emptied.
    row("analysis refused", "executeAnalysisFunction", "5a415401f0020205030703aabbcc0465", "")
            << NOK << "a5a5" << 0
            << rejected("executeAnalysisFunction",
                        "WARNING: Execute Analysis Function - NOK - Payl",
                        "5a415401f0020205030703aabbcc0465", "");
}

// Scripts one reply, runs one command and compares everything that can be observed, from the
// result to the trace. A failed check leaves the slot at once, so later checks may rely on earlier
// ones.
void TstZatIdentityCommands::replies()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    QFETCH(QString, outputs);
    QFETCH(int, lastReturnCode);
    QFETCH(QStringList, lines);

    Link link;
    QVERIFY(link.open());
    // The command bytes sit at index 4 and 5 of the request frame, so the script is tied to the
    // command that the row expects. It has to be in place before the call, or the simulator would
    // answer from its state.
    link.sim.scriptOnce(quint8(request.at(4)), quint8(request.at(5)), SimResponse::reply(reply));
    TraceCollector traces(7); // the handler's level-1 lines and every warning

    const Outcome outcome = commands().value(command)(*link.handler);
    QCOMPARE(outcome.result, result);
    QCOMPARE(outcome.outputs, outputs);
    QCOMPARE(link.handler->lastReturnCode(), lastReturnCode);
    // The list must hold exactly this one frame, so a repeated or an additional request fails the
    // row as well.
    QCOMPARE(link.sim.receivedFrames(), QByteArrayList{request});

    // Only the text of each line is compared, without the prefix. The number of lines and their
    // order count too, so an additional warning is an error.
    QStringList texts;
    for (const QString &line : traces.lines())
        texts << TraceCollector::textOf(line);
    QCOMPARE(texts, lines);
}

// These values come from the state set in the test below or, where it sets none, from the
// simulator's own defaults, such as the maximum 19 beside the current attenuation 7. Changing such
// a default means changing the row.
void TstZatIdentityCommands::answersFromTheReaderState_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("outputs");

    QTest::newRow("id") << "getReaderID"
                        << "8899aabb";
    QTest::newRow("type") << "getReaderType"
                          << "84000014";
    QTest::newRow("hardware") << "getHardwareRevision"
                              << "00020003";
    QTest::newRow("software") << "getSoftwareRevision"
                              << "00000301";
    QTest::newRow("bootloader") << "getBootloaderRevision"
                                << "ffffffff";
    QTest::newRow("system") << "getCurrentSystem"
                            << "Bootloader";
    QTest::newRow("state") << "getCurrentState"
                           << "1";
    // The low byte 28 has bits 3 and 5 set, which the acknowledge row uses to show that only one
    // of them is cleared.
    QTest::newRow("status register") << "getStatusRegister"
                                     << "0102030405060728";
    QTest::newRow("antenna count") << "getAntennaCount"
                                   << "4";
    QTest::newRow("attenuation") << "getAttenuation"
                                 << "19 7";
    QTest::newRow("frequency") << "getFrequency"
                               << "3 2 865700,868000";
    QTest::newRow("sensitivity") << "getSensitivity"
                                 << "-40 -90 -65";
    QTest::newRow("lbt") << "getLBTParams"
                         << "5 1 4000 -96";
    QTest::newRow("param") << "getParam"
                           << "aabb";
    QTest::newRow("name") << "getDeviceName" << QString::fromLatin1("Gate\xe9");
    QTest::newRow("location") << "getDeviceLocation"
                              << "Hall 2";
    QTest::newRow("gpio caps") << "getGPIOCaps"
                               << "0000000f 0000000c 00000003";
    QTest::newRow("gpio direction") << "getGPIODirection"
                                    << "0000000c";
    QTest::newRow("gpio") << "getGPIO"
                          << "80000001";
    QTest::newRow("sequence") << "getAntennaSequence"
                              << "1:1000,3:250";
    QTest::newRow("working antenna") << "getWorkingAntenna"
                                     << "3";
    QTest::newRow("acknowledge") << "acknowledgeStatusBit"
                                 << "";
    QTest::newRow("analysis") << "executeAnalysisFunction"
                              << "112233";
}

// Nothing is scripted here, so the simulator must encode its state the way the handler decodes it.
// This checks the simulator against the handler, while the scripted rows check the handler against
// fixed bytes.
void TstZatIdentityCommands::answersFromTheReaderState()
{
    QFETCH(QString, command);
    QFETCH(QString, outputs);

    Link link;
    QVERIFY(link.open());
    // The state is set as a whole for every row, although a row reads only part of it, so a
    // command that picked the wrong field would mostly show another row's value.
    link.sim.updateState([](SimReaderState &s) {
        s.readerId = 0x8899AABB;
        s.readerType = 0x84000014;
        s.hardwareRevision = 0x00020003;
        s.softwareRevision = 0x00000301;
        s.bootloaderRevision = 0xFFFFFFFF;
        s.system = SimReaderState::Bootloader;
        s.activity = SimReaderState::Scanning;
        s.statusRegister = 0x0102030405060728ULL;
        s.antennaCount = 4;
        s.attenuation = 7;
        s.frequencyMode = 3;
        s.frequencyExtra = 2;
        s.frequenciesKHz = {865700, 868000};
        s.sensitivity = -65;
        s.lbtIdleTime = 1;
        s.params.insert(0x1234, hex("aabb"));
        s.name = QString::fromLatin1("Gate\xe9");
        s.location = "Hall 2";
        s.gpioValues = 0x80000001;
        s.antennaSequence = {{1, 1000}, {3, 250}};
        s.workingAntenna = 3;
        s.analysisResults.insert(7, hex("112233"));
    });

    const Outcome outcome = commands().value(command)(*link.handler);
    QCOMPARE(outcome.result, int(RESULT_OK));
    QCOMPARE(outcome.outputs, outputs);
    if (command == "acknowledgeStatusBit") // bit 5 of ...28 goes, bit 3 stays
        QCOMPARE(link.sim.state().statusRegister, 0x0102030405060708ULL);
}

// A fresh state holds no parameter 0x1234 and no result for function 7. The simulator must then
// answer with its refusal status, and the handler must pass that on as the return code.
void TstZatIdentityCommands::simulatorRefusesWhatItDoesNotHold()
{
    Link link;
    QVERIFY(link.open());
    for (const char *command : {"getParam", "executeAnalysisFunction"}) {
        QCOMPARE(commands().value(command)(*link.handler).result, int(RESULT_NOK));
        QCOMPARE(link.handler->lastReturnCode(), int(SimIdentityFamily::RefusedStatus));
    }
}

// The exchange column is the name used in the send error. It can differ from the name in the other
// trace lines, as in "Get Hardware Revision" here and "Get Hardware Rev" there, so it cannot be
// derived from them.
void TstZatIdentityCommands::exchangeFailuresNameTheExchange_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("outputs");
    QTest::addColumn<QString>("exchange");

    QTest::newRow("id") << "getReaderID"
                        << "a5a5a5a5"
                        << "Get Reader ID";
    QTest::newRow("type") << "getReaderType"
                          << "a5a5a5a5"
                          << "Get Reader Type";
    QTest::newRow("hardware") << "getHardwareRevision"
                              << "a5a5a5a5"
                              << "Get Hardware Revision";
    QTest::newRow("software") << "getSoftwareRevision"
                              << "a5a5a5a5"
                              << "Get Software Revision";
    QTest::newRow("bootloader") << "getBootloaderRevision"
                                << "a5a5a5a5"
                                << "Get Bootloader Revision";
    QTest::newRow("system") << "getCurrentSystem"
                            << "untouched"
                            << "Get Current System";
    QTest::newRow("state") << "getCurrentState"
                           << "7"
                           << "Get Current State";
    QTest::newRow("status register") << "getStatusRegister"
                                     << "a5a5a5a5a5a5a5a5"
                                     << "Get Status Register";
    QTest::newRow("antenna count") << "getAntennaCount"
                                   << "165"
                                   << "Get Antenna Count";
    // The text is matched letter by letter, so this spelling has to stay equal to the handler's.
    QTest::newRow("attenuation") << "getAttenuation"
                                 << "42405 42405"
                                 << "Get Attenuatuin";
    QTest::newRow("frequency") << "getFrequency"
                               << "165 165 1"
                               << "Get Frequency";
    QTest::newRow("sensitivity") << "getSensitivity"
                                 << "23130 23130 23130"
                                 << "Get Sensitivity";
    QTest::newRow("lbt") << "getLBTParams"
                         << "42405 42405 42405 23130"
                         << "Get LBT-Params";
    QTest::newRow("param") << "getParam"
                           << "a5a5"
                           << "Get Param";
    QTest::newRow("name") << "getDeviceName"
                          << "untouched"
                          << "Get Reader Name";
    QTest::newRow("location") << "getDeviceLocation"
                              << "untouched"
                              << "Get Device Location";
    QTest::newRow("gpio caps") << "getGPIOCaps"
                               << "a5a5a5a5 a5a5a5a5 a5a5a5a5"
                               << "Get GPIO Caps";
    QTest::newRow("gpio direction") << "getGPIODirection"
                                    << "a5a5a5a5"
                                    << "Get GPIO Direction";
    QTest::newRow("gpio") << "getGPIO"
                          << "a5a5a5a5"
                          << "Get GPIO";
    // The expected text is empty, not 9:9: the list is cleared even if the request never leaves.
    QTest::newRow("sequence") << "getAntennaSequence"
                              << ""
                              << "Get Antenna Sequence";
    QTest::newRow("working antenna") << "getWorkingAntenna"
                                     << "165"
                                     << "Get Working Antenna";
    QTest::newRow("acknowledge") << "acknowledgeStatusBit"
                                 << ""
                                 << "Acknowledge Status Bit";
    QTest::newRow("analysis") << "executeAnalysisFunction"
                              << "a5a5"
                              << "Exec Analysis Function";
}

// The device is reported as removed after a good open, so each command fails at the sending step.
// No output may change except the antenna list, which is emptied.
void TstZatIdentityCommands::exchangeFailuresNameTheExchange()
{
    QFETCH(QString, command);
    QFETCH(QString, outputs);
    QFETCH(QString, exchange);

    Link link;
    QVERIFY(link.open());
    link.handler->deviceWasRemoved();
    TraceCollector traces(7);

    const Outcome outcome = commands().value(command)(*link.handler);
    QCOMPARE(outcome.result, int(RESULT_DEVICE_CLOSED));
    QCOMPARE(outcome.outputs, outputs);
    // Exactly one error line is expected; a command that reported the failure twice would fail
    // here.
    QCOMPARE(traces.count("ERROR: " + exchange + " - NOK - Send"), 1);
    // The simulator is still there to receive, so a count of 0 proves that the handler stopped the
    // request itself.
    QCOMPARE(link.sim.receivedFrameCount(), 0);
}

void TstZatIdentityCommands::timeoutsCountInMultiplesOfT()
{
    Link link;
    QVERIFY(link.open());
    // The delays of 1500 ms below only make sense for T = 1000: they lie between T and 2 T. If the
    // fixture's transport changed, this line would fail first and point to the cause.
    QCOMPARE(link.handler->responseTimeout(), 1000);
    TraceCollector traces(7);

    // Late by half of T: too late for a command that waits T, in time for one that waits 2 T.
    link.sim.scriptOnce(0x06, 0x02, SimResponse::ok(hex("00")).delayed(1500));
    QElapsedTimer clock;
    clock.start();
    // A list that held entries before the call is empty after the timeout.
    QCOMPARE(commands().value("getAntennaSequence")(*link.handler).outputs, QString());
    // Only the lower bound is checked, which shows that the handler really waited for T. An upper
    // bound would make the test depend on the load of the machine.
    QVERIFY(clock.elapsed() >= 1000);
    // A missing reply is traced with "Resp", not "Send", and names the frame that stayed
    // unanswered.
    QCOMPARE(traces.count("ERROR: Get Antenna Sequence - NOK - Resp | Sent: 5a41540106020200044c"),
             1);

    // The reply is status 00, length 01 and the byte ee. The late antenna reply may still come in
    // during this wait, and the result ee shows that it was not taken for the answer to this
    // command.
    link.sim.scriptOnce(0xF0, 0x02, SimResponse::reply(hex("0001ee")).delayed(1500));
    const Outcome analysis = commands().value("executeAnalysisFunction")(*link.handler);
    QCOMPARE(analysis.result, int(RESULT_OK));
    QCOMPARE(analysis.outputs, QString("ee"));
}

// The id becomes part of the module name only after an accepted reply. The test goes through a
// refused reply, an accepted one and a frame that the reader sends unasked.
void TstZatIdentityCommands::readerIdRenamesTheTraceModule()
{
    Link link;
    QVERIFY(link.open());
    const QString before = link.handler->moduleName();
    TraceCollector traces(7);

    // This script covers one request only. Its five bytes are refused, so the name must stay as it
    // was, and the next call gets its answer from the simulator's state.
    link.sim.scriptOnce(0x01, 0x01, SimResponse::reply(hex("0012abcd00")));
    ulong id = 0;
    QCOMPARE(link.handler->getReaderID(id), int(RESULT_NOK));
    QCOMPARE(link.handler->moduleName(), before);

    QCOMPARE(link.handler->getReaderID(id), int(RESULT_OK)); // from the state: 00123456
    // The trailing blanks belong to the name, which is padded to a fixed width; both comparisons
    // below include them.
    const QString renamed = QStringLiteral("ProtclHndl-00123456      ");
    QCOMPARE(link.handler->moduleName(), renamed);
    QCOMPARE(moduleOf(lineWithText(traces, "Get Reader ID - OK : Serial Number = 00123456")),
             renamed);
    // The "Trying" line went out under the name the connection had then.
    QCOMPARE(moduleOf(traces.lines().at(traces.lines().size() - 2)), before);

    // The worker thread's lines of this connection carry the new name as well.
    link.sim.sendFrame(SimInterrupt::operationResult(9, hex("00")));
    // The frame is handled on another thread, so its line appears some time after sending. Without
    // this wait the search below could run too early and find nothing.
    QVERIFY(traces.waitForContaining("Operation Result for id 9"));
    QCOMPARE(moduleOf(lineWithText(traces, "Operation Result for id 9")), renamed);
}

// The local socket needs an application object but no display, which is why this main differs from
// the one without any application object.
QTEST_GUILESS_MAIN(TstZatIdentityCommands)
#include "tst_zatidentitycommands.moc"
