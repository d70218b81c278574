/*
 * Drives a MOX reader object against a simulated reader and checks the exact bytes it sends, how
 * it treats good, malformed, refused and missing answers, and which signals, traces and texts come
 * out. A test typically sets the simulated state or scripts an answer, opens the link, calls the
 * reader, then compares the result, the state and the recorded frames. Simulated state must be in
 * place before identification, because the firmware revision and parameters read there decide
 * later behaviour. Tests about identification itself call open() and then initDevice(), so that
 * spies can be connected in between.
 */
#include "moxreaderlink.h"
#include "qzatglobal.h"
#include "qzatzatmoxhidkeyboardreader.h"
#include "simresponse.h"
#include "tracecollector.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Group and id codes of the requests under test. They have two uses: to pick the request whose
// next answer is scripted, and to pick the recorded payloads a test compares. A wrong pair would
// leave the script unused and the payload list empty.
const quint8 ConfigGroup = 0x03;
const quint8 SetParamId = 0x30;
const quint8 GetParamId = 0x31;
const quint8 NotificationGroup = 0x10;
const quint8 ActivateId = 0x01;
const quint8 AnalysisGroup = 0xF0;
const quint8 AnalysisId = 0x02;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The parameters a MOX reader answers during its identification.
void setMoxParams(SimReaderState &s)
{
    // Keys are parameter numbers and values are the bare bytes; the identification tests use
    // 0x0000 for the tag type, 0x0002 for the RSSI setting and 0x0005 for the read frequency
    // setting. The value 5a under 0x0012 is one that identification() looks for afterwards, so
    // changing it here breaks that test.
    s.params.insert(0x0000, hex("01"));
    s.params.insert(0x0002, hex("01"));
    s.params.insert(0x0005, hex("00"));
    s.params.insert(0x0012, hex("5a"));
}

} // namespace

// Qt Test runs the private slots as test functions and feeds a function from the slot of the same
// name ending in _data, once per row. A new link is built inside the functions, so scripts and
// recordings do not leak from one row to the next.
class TstZatMoxReader : public QObject
{
    Q_OBJECT

private slots:
    void parameterFrames_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("frame");
        // The frame reads 5a4154 01, group and id 03 30, then 02, the payload length 04, then 03,
        // the payload ff01 01 05, then 04 and a check byte. The check byte is the XOR of the bytes
        // before it, here 86. The payload is a two-byte parameter number, the length of the value
        // and the value.
        QTest::newRow("minimum attenuation 5")
                << "setMinimumAttenuation" << hex("5a4154010330020403ff0101050486");
        // The value is sent in three bytes, so 0x12345678 goes out as 34 56 78 and the top byte 12
        // is dropped. The payload is ff02 03 345678, which makes the frame's length byte 06.
        QTest::newRow("frequency offset, low 24 bits")
                << "setFrequencyOffset" << hex("5a4154010330020603ff0203345678049a");
        QTest::newRow("default frequency list 2")
                << "setDefaultFrequencyList" << hex("5a4154010330020403ff0301020483");
        // Here the full 32 bits are sent, high byte first, with a value length of 04.
        QTest::newRow("default modulator settings")
                << "setDefaultModulatorSettings" << hex("5a4154010330020703ff04040a0b0c0d0480");
        // This parameter number starts with 00 instead of ff, but the payload layout is the same:
        // number 0020, length 01, value 04.
        QTest::newRow("link frequency 4")
                << "setLinkFrequency" << hex("5a4154010330020403002001040459");
        QTest::newRow("epc size 12") << "setEpcSize" << hex("5a41540103300204030023010c0452");
        QTest::newRow("antenna count 4")
                << "setAntennaCount" << hex("5a4154010330020403ff0501040483");
        // Three arguments share one four-byte value: 1 and 2 take a byte each and 0x0304 follows
        // as two bytes, high byte first.
        QTest::newRow("reflected power settings")
                << "setReflectedPowerSettings" << hex("5a4154010330020703ff0604010203040486");
        // 866900 is 0x0d3a54, so the frequency in kHz fits the three value bytes of parameter
        // 0010.
        QTest::newRow("frequency parameter 866900 kHz")
                << "setFrequencyParam" << hex("5a41540103300206030010030d3a54040e");
    }

    void parameterFrames()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, frame);
        // The link is opened without identification, which sends nothing by itself. That is why
        // the whole recording can be compared with a single frame below.
        MoxReaderLink link;
        QVERIFY(link.open());
        QzatZatMoxReader &r = *link.reader;
        // A row whose operation name matches no branch leaves -1 here and fails the comparison
        // with RESULT_OK.
        int result = -1;
        if (operation == "setMinimumAttenuation")
            result = r.setMinimumAttenuation(5);
        else if (operation == "setFrequencyOffset")
            result = r.setFrequencyOffset(0x12345678);
        else if (operation == "setDefaultFrequencyList")
            result = r.setDefaultFrequencyList(2);
        else if (operation == "setDefaultModulatorSettings")
            result = r.setDefaultModulatorSettings(0x0a0b0c0d);
        else if (operation == "setLinkFrequency")
            result = r.setLinkFrequency(4);
        else if (operation == "setEpcSize")
            result = r.setEpcSize(12);
        else if (operation == "setAntennaCount")
            result = r.setAntennaCount(4);
        else if (operation == "setReflectedPowerSettings")
            result = r.setReflectedPowerSettings(1, 2, 0x0304);
        else if (operation == "setFrequencyParam")
            result = r.setFrequencyParam(866900);
        QCOMPARE(result, int(RESULT_OK));
        QCOMPARE(link.sim.receivedFrames(), QList<QByteArray>() << frame);
        // One answered request is enough to bring the reader online, even though initDevice() was
        // not called.
        QCOMPARE(r.currentState(), int(QzatReaderInterface::READER_STATE_ONLINE));
    }

    // Separates a reader that refuses from one that stays silent: a refusal gives RESULT_NOK,
    // while silence gives RESULT_NO_RESPONSE and also moves the state to not responding.
    void parameterFailures()
    {
        MoxReaderLink link;
        QVERIFY(link.open());
        QSignalSpy signature(link.reader.get(), &QzatReaderInterface::signatureChanged);
        // The script covers one exchange. The first call is refused and must not emit
        // signatureChanged; the identical second call gets the simulator's normal answer and emits
        // it once.
        link.sim.scriptOnce(ConfigGroup, SetParamId, SimResponse::failure(0x05));
        QCOMPARE(link.reader->setAntennaCount(2), int(RESULT_NOK));
        QCOMPARE(signature.count(), 0);
        QCOMPARE(link.reader->setAntennaCount(2), int(RESULT_OK));
        QCOMPARE(signature.count(), 1);

        // The timeout is shortened so that the scripted silence costs 100 ms of waiting.
        link.handler->setResponseTimeout(100);
        link.sim.scriptOnce(ConfigGroup, SetParamId, SimResponse::silence());
        QCOMPARE(link.reader->setEpcSize(8), int(RESULT_NO_RESPONSE));
        QCOMPARE(link.reader->currentState(),
                 int(QzatReaderInterface::READER_STATE_NOT_RESPONDING));
    }

    void maxAntennaCount_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("count");
        // The reply starts with a status byte, 00 for success, followed by the value length and
        // the value: 00 01 04 gives a count of 4. The result column holds 0 for success and 1 for
        // RESULT_NOK.
        QTest::newRow("one byte") << hex("000104") << 0 << 4;
        // The status is good and the length matches the data, but a count of two bytes is not
        // accepted.
        QTest::newRow("two bytes") << hex("00020405") << 1 << 99;
        QTest::newRow("no value") << hex("00") << 1 << 99;
        QTest::newRow("refused") << hex("05") << 1 << 99;
    }

    void maxAntennaCount()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QFETCH(int, count);
        MoxReaderLink link;
        QVERIFY(link.open());
        link.sim.scriptOnce(ConfigGroup, GetParamId, SimResponse::reply(reply));
        // 99 marks an untouched output: on failure the caller's variable must keep the value it
        // had before the call.
        uchar got = 99;
        QCOMPARE(link.reader->getMaxAntennaCount(got), result);
        QCOMPARE(int(got), count);
        QCOMPARE(link.payloadsOf(ConfigGroup, GetParamId), QList<QByteArray>() << hex("ff05"));
    }

    // Which exchange measures the reflected power depends on the firmware.
    void reflectedPower_data()
    {
        QTest::addColumn<quint32>("revision");
        QTest::addColumn<QByteArray>("analysisRequest");
        QTest::addColumn<QByteArray>("expected");
        // The simulated parameter 0x10 gives back the frequency it was set to.
        QTest::newRow("0x106 uses parameter 0x10")
                << quint32(0x0106) << QByteArray() << hex("0d3a54");
        // The analysis request is function 01, a length of 03 and the frequency 866900 as 0d3a54.
        // From this revision on, parameter 0x10 is left alone.
        QTest::newRow("0x107 sends the frequency") << quint32(0x0107)
                                                   << hex("0103"
                                                          "0d3a54")
                                                   << hex("112233");
        // The second argument, 0x0102, is appended as two bytes, so the length rises from 03 to
        // 05.
        QTest::newRow("0x108 adds the value") << quint32(0x0108)
                                              << hex("0105"
                                                     "0d3a54"
                                                     "0102")
                                              << hex("112233");
        // Bit 0x8000 is left out of the revision comparison. Compared as a plain number, 0x8107
        // would be above 0x108 and the request would wrongly carry the extra value.
        QTest::newRow("test build 0x8107 counts as 0x107") << quint32(0x8107)
                                                           << hex("0103"
                                                                  "0d3a54")
                                                           << hex("112233");
    }

    void reflectedPower()
    {
        QFETCH(quint32, revision);
        QFETCH(QByteArray, analysisRequest);
        QFETCH(QByteArray, expected);
        MoxReaderLink link;
        link.sim.updateState([revision](SimReaderState &s) {
            setMoxParams(s);
            s.softwareRevision = revision;
            // The measured result 112233 differs from the frequency bytes 0d3a54, so the expected
            // value also shows which of the two exchanges produced it.
            s.analysisResults.insert(1, hex("112233"));
        });
        QVERIFY(link.openAndInit());

        uchar r1 = 0, r2 = 0, r3 = 0;
        QCOMPARE(link.reader->measureReflectedPower(866900, 0x0102, r1, r2, r3), int(RESULT_OK));
        QCOMPARE(QByteArray() + char(r1) + char(r2) + char(r3), expected);
        if (analysisRequest.isEmpty()) {
            // The older way is a write of parameter 0x10 followed by a read of the same number.
            // These lists hold one entry because the recording starts after identification, whose
            // own parameter reads would otherwise appear here too.
            QCOMPARE(link.payloadsOf(ConfigGroup, SetParamId),
                     QList<QByteArray>() << hex("0010030d3a54"));
            QCOMPARE(link.payloadsOf(ConfigGroup, GetParamId), QList<QByteArray>() << hex("0010"));
            QVERIFY(link.payloadsOf(AnalysisGroup, AnalysisId).isEmpty());
        } else {
            QCOMPARE(link.payloadsOf(AnalysisGroup, AnalysisId),
                     QList<QByteArray>() << analysisRequest);
            QVERIFY(link.payloadsOf(ConfigGroup, SetParamId).isEmpty());
        }
    }

    void reflectedPowerFailures()
    {
        MoxReaderLink link;
        link.sim.updateState([](SimReaderState &s) {
            setMoxParams(s);
            s.softwareRevision = 0x0230;
        });
        QVERIFY(link.openAndInit());
        // The outputs start at 7 so that the comparison after the two failures can show that
        // neither wrote a partial result.
        uchar r1 = 7, r2 = 7, r3 = 7;
        // The function succeeds but announces two bytes, aa bb, where r1, r2 and r3 need three, so
        // the answer is turned down as a whole.
        link.sim.scriptOnce(AnalysisGroup, AnalysisId, SimResponse::ok(hex("02aabb")));
        QCOMPARE(link.reader->measureReflectedPower(866900, 1, r1, r2, r3), int(RESULT_NOK));
        // No result data for function 1: the simulated reader refuses it.
        QCOMPARE(link.reader->measureReflectedPower(866900, 1, r1, r2, r3), int(RESULT_NOK));
        QCOMPARE(QByteArray() + char(r1) + char(r2) + char(r3), hex("070707"));

        link.handler->setResponseTimeout(100);
        link.sim.scriptOnce(AnalysisGroup, AnalysisId, SimResponse::silence());
        QCOMPARE(link.reader->measureReflectedPower(866900, 1, r1, r2, r3),
                 int(RESULT_NO_RESPONSE));
        QCOMPARE(link.reader->currentState(),
                 int(QzatReaderInterface::READER_STATE_NOT_RESPONDING));
    }

    void notificationsActivatedByFirmware_data()
    {
        QTest::addColumn<quint32>("revision");
        QTest::addColumn<QList<QByteArray>>("activated");
        QTest::newRow("0x217") << quint32(0x0217) << QList<QByteArray>();
        // The payload is the id of the notification to switch on. Ids 04 and 06 are activated at
        // 0x218 but not at 0x217; id 1f joins them at 0x224.
        QTest::newRow("0x218") << quint32(0x0218) << QList<QByteArray>{hex("04"), hex("06")};
        QTest::newRow("0x224") << quint32(0x0224)
                               << QList<QByteArray>{hex("04"), hex("06"), hex("1f")};
        // 0x8224 gives the same list as 0x224, as bit 0x8000 is ignored here too.
        QTest::newRow("test build 0x8224")
                << quint32(0x8224) << QList<QByteArray>{hex("04"), hex("06"), hex("1f")};
    }

    void notificationsActivatedByFirmware()
    {
        QFETCH(quint32, revision);
        QFETCH(QList<QByteArray>, activated);
        MoxReaderLink link;
        link.sim.updateState([revision](SimReaderState &s) {
            setMoxParams(s);
            s.softwareRevision = revision;
        });
        QVERIFY(link.open());
        QCOMPARE(link.reader->initDevice(), int(RESULT_OK));
        QCOMPARE(link.payloadsOf(NotificationGroup, ActivateId), activated);
    }

    void identification_data()
    {
        QTest::addColumn<quint32>("readerType");
        QTest::addColumn<quint32>("revision");
        QTest::addColumn<QByteArray>("tagTypeParam");
        QTest::addColumn<QByteArray>("rssiParam");
        QTest::addColumn<QByteArray>("readFrequencyParam");
        QTest::addColumn<int>("tagType");
        QTest::addColumn<QVariantList>("rssiSignal");
        QTest::addColumn<QVariantList>("readFrequencySignal");

        const QByteArray none; // the parameter is not known to the reader
        // On type 0x82000001 the parameter value 03 selects tag type 2. The signal columns list
        // the expected first argument, and an empty list means that the signal must not be
        // emitted.
        QTest::newRow("type 3 on a MOX")
                << quint32(0x82000001) << quint32(0x0230) << hex("03") << hex("01") << hex("01")
                << 2 << QVariantList{true} << QVariantList{true};
        QTest::newRow("other type")
                << quint32(0x82000001) << quint32(0x0230) << hex("02") << hex("00") << hex("00")
                << 1 << QVariantList{false} << QVariantList{false};
        // The same value 03 gives tag type 0 on this variant. An RSSI value of 02 counts as
        // disabled, and the two-byte read frequency is ignored without a signal.
        QTest::newRow("variant 9")
                << quint32(0x82000009) << quint32(0x0230) << hex("03") << hex("02") << hex("0100")
                << 0 << QVariantList{false} << QVariantList();
        // With the parameters refused, the tag type stays at 1 and neither signal comes, yet
        // identification still succeeds.
        QTest::newRow("variant 9 without the parameter")
                << quint32(0x82000009) << quint32(0x0230) << none << none << none << 1
                << QVariantList() << QVariantList();
        // Values of two bytes are not cut down to their first byte: the tag type stays at 1 and no
        // RSSI signal is sent.
        QTest::newRow("two-byte tag type")
                << quint32(0x82000001) << quint32(0x0230) << hex("0303") << hex("0101") << hex("01")
                << 1 << QVariantList() << QVariantList{true};
        // At 0x108 the signal reports false although the simulated parameter is 01, so the answer
        // comes from the revision and not from the parameter. The next row shows 0x109 as the
        // first revision that follows the value.
        QTest::newRow("old firmware reports no read frequency")
                << quint32(0x82000001) << quint32(0x0108) << hex("01") << hex("01") << hex("01")
                << 1 << QVariantList{true} << QVariantList{false};
        QTest::newRow("0x109 reads it")
                << quint32(0x82000001) << quint32(0x0109) << hex("01") << hex("01") << hex("01")
                << 1 << QVariantList{true} << QVariantList{true};
    }

    void identification()
    {
        QFETCH(quint32, readerType);
        QFETCH(quint32, revision);
        QFETCH(QByteArray, tagTypeParam);
        QFETCH(QByteArray, rssiParam);
        QFETCH(QByteArray, readFrequencyParam);
        QFETCH(int, tagType);
        QFETCH(QVariantList, rssiSignal);
        QFETCH(QVariantList, readFrequencySignal);

        MoxReaderLink link;
        link.sim.updateState([&](SimReaderState &s) {
            setMoxParams(s);
            s.readerType = readerType;
            s.softwareRevision = revision;
            const QList<QPair<quint16, QByteArray>> given{
                    {0x0000, tagTypeParam}, {0x0002, rssiParam}, {0x0005, readFrequencyParam}};
            for (const auto &param : given) {
                // An empty array stands for an unknown parameter. It has to be removed, since
                // setMoxParams() has already inserted a value that would otherwise be answered.
                if (param.second.isEmpty())
                    s.params.remove(param.first);
                else
                    s.params.insert(param.first, param.second);
            }
        });
        QVERIFY(link.open());
        // The spies need a reader that exists but is not yet identified, because both signals are
        // emitted during initDevice().
        QSignalSpy rssi(link.reader.get(), &QzatReaderInterface::changedRssiEnable);
        QSignalSpy readFrequency(link.reader.get(),
                                 &QzatReaderInterface::changedReadFrequencyEnable);
        QCOMPARE(link.reader->initDevice(), int(RESULT_OK));
        QCOMPARE(link.reader->readerTagType(), tagType);

        QCOMPARE(rssi.count(), rssiSignal.size());
        if (!rssiSignal.isEmpty()) {
            // The signal describes the display as well: two channels, their names, and a range
            // from 0 to 32, the same range that getRssiChildInfo() reports.
            const QList<QVariant> args = rssi.first();
            QCOMPARE(args.at(0), rssiSignal.first());
            QCOMPARE(args.at(1).value<uchar>(), uchar(2));
            QCOMPARE(args.at(2).toStringList(), QStringList({"Channel Q", "Channel I"}));
            QCOMPARE(args.at(3).toInt(), 0);
            QCOMPARE(args.at(4).toInt(), 32);
        }
        QCOMPARE(readFrequency.count(), readFrequencySignal.size());
        if (!readFrequencySignal.isEmpty())
            QCOMPARE(readFrequency.first().at(0), readFrequencySignal.first());
        QVERIFY(link.reader->param12Read());
        QCOMPARE(link.reader->param12Value(), uchar(0x5a));
    }

    void parameter12_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("read");
        // These are raw replies with the status byte in front: 00 01 77 is success, one byte,
        // value 77.
        QTest::newRow("one byte") << hex("000177") << 0 << true;
        QTest::newRow("two bytes") << hex("00027778") << 1 << false;
        QTest::newRow("refused") << hex("05") << 1 << false;
    }

    void parameter12()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QFETCH(bool, read);
        MoxReaderLink link;
        link.sim.updateState([](SimReaderState &s) {
            setMoxParams(s);
            // At this old revision the read frequency is not requested, so the identification of
            // the line consists of three parameter reads and the three scripted answers below
            // match them in order. A newer revision would shift the answers.
            s.softwareRevision = 0x0100;
        });
        QVERIFY(link.openAndInit());
        QVERIFY(link.reader->param12Read());
        // Run the line's identification again against a different answer.
        link.sim.scriptOnce(ConfigGroup, GetParamId, SimResponse::ok(hex("0101"))); // rssi
        link.sim.scriptOnce(ConfigGroup, GetParamId, SimResponse::ok(hex("0101"))); // tag type
        link.sim.scriptOnce(ConfigGroup, GetParamId, SimResponse::reply(reply)); // 0x12
        QCOMPARE(link.reader->initDeviceSpecific(), result);
        QCOMPARE(link.payloadsOf(ConfigGroup, GetParamId),
                 QList<QByteArray>() << hex("0002") << hex("0000") << hex("0012"));
        // After a refused or malformed answer the value 5a from the first identification is still
        // held.
        if (read)
            QCOMPARE(link.reader->param12Value(), uchar(0x77));
        else
            QCOMPARE(link.reader->param12Value(), uchar(0x5a));
    }

    void notifications_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("trace");
        QTest::newRow("frequency")
                << 1 << hex("0d3a10") << QVariant(uint(866832)) << "Frequency changed to 866832";
        // The two bytes are a signed number, high byte first: fff6 is -10.
        QTest::newRow("lbt rssi") << 3 << hex("fff6") << QVariant(int(-10)) << QString();
        // The three bytes are padded with zeros to seven in the emitted value. The trace reads
        // them as 07 and 0102, that is 7 and 258.
        QTest::newRow("debug code")
                << 31 << hex("070102") << QVariant(hex("07010200000000")) << "DEBUG_CODE: 7-258-";
    }

    // Notifications arrive as interrupts; a payload of the wrong length emits nothing, and the
    // reader keeps the order in which the notifications came.
    void notifications()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, payload);
        QFETCH(QVariant, value);
        QFETCH(QString, trace);
        MoxReaderLink link;
        QVERIFY(link.open());
        TraceCollector traces;
        QSignalSpy spy(link.reader.get(), &QzatReaderInterface::notification);
        // The payload without its last byte comes first, then id 9, then the good one. Since the
        // good one arrives last, a spy count of exactly one shows that the two before it emitted
        // nothing.
        link.sim.sendFrame(SimInterrupt::notification(uchar(id), payload.chopped(1)));
        link.sim.sendFrame(SimInterrupt::notification(9, hex("01")));
        link.sim.sendFrame(SimInterrupt::notification(uchar(id), payload));
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(0).value<uchar>(), uchar(id));
        const QVariant got = spy.first().at(1).value<QVariant>();
        // QVariant can compare numbers of different types as equal, so the type is checked
        // separately.
        QCOMPARE(got.userType(), value.userType());
        QCOMPARE(got, value);
        if (!trace.isEmpty())
            QCOMPARE(traces.count(trace), 1);
        QVERIFY(traces.countContaining("[E] Notification [" + QString::asprintf("%02x", id)) >= 1);
    }

    void statusBits()
    {
        MoxReaderLink link;
        QVERIFY(link.open());
        QSignalSpy spy(link.reader.get(), &QzatReaderInterface::changedStatusRegister);
        // Bits 4 and 16 have names on this reader line and bit 40 has none; it is still listed,
        // with an empty name.
        link.sim.sendFrame(SimInterrupt::statusRegister((1ull << 4) | (1ull << 16) | (1ull << 40)));
        QVERIFY(spy.wait(10000));
        QCOMPARE(link.reader->statusRegisterBitNames(),
                 QStringList({"Bit #04 = EEPROM_STATUS_BIT", "Bit #16 = AS399X_STATUS_BIT",
                              "Bit #40 = ", "0 resets of AS3993x"}));
    }

    void rssiConversion_data()
    {
        QTest::addColumn<QByteArray>("rssi");
        QTest::addColumn<QByteArray>("converted");
        // The first byte of the result is the larger of the two channels as a percentage of 32,
        // and the two input bytes follow unchanged. Here 0x20 is 32, giving 100, or 0x64.
        QTest::newRow("full scale on Q") << hex("200a") << hex("64200a");
        // The second channel is larger: 16 * 100 / 32 is 50, or 0x32.
        QTest::newRow("I is larger") << hex("0a10") << hex("320a10");
        QTest::newRow("nothing") << hex("0000") << hex("000000");
        // 1 * 100 / 32 is 3.125 and is cut to 3.
        QTest::newRow("one step truncates") << hex("0001") << hex("030001");
        // Input that is not exactly two bytes long gives an empty result.
        QTest::newRow("one byte") << hex("20") << QByteArray();
        QTest::newRow("three bytes") << hex("202020") << QByteArray();
    }

    void rssiConversion()
    {
        QFETCH(QByteArray, rssi);
        QFETCH(QByteArray, converted);
        MoxReaderLink link;
        QVERIFY(link.open());
        QCOMPARE(link.reader->convertRssi(hex("e200"), rssi), converted);
    }

    void lineTexts()
    {
        MoxReaderLink link;
        QVERIFY(link.open());
        QzatZatMoxReader &r = *link.reader;
        // The entry "kept" shows that the names are appended to the caller's list, which is not
        // cleared first.
        QStringList names{"kept"}, units;
        QList<int> minimums, maximums;
        r.getRssiChildInfo(names, minimums, maximums, units);
        QCOMPARE(names, QStringList({"kept", "Channel Q", "Channel I"}));
        QCOMPARE(minimums, QList<int>({0, 0}));
        QCOMPARE(maximums, QList<int>({32, 32}));
        QCOMPARE(units, QStringList({"dB", "dB"}));
        QCOMPARE(r.notificationName(5), QStringLiteral("RFP Value measured"));
        QCOMPARE(r.notificationName(30), QString());
        QMap<uint, QPair<QString, QString>> info;
        r.applicationInterruptInfo(hex("00ABcd"), info);
        QCOMPARE(info.size(), 1);
        QCOMPARE(info.value(1), qMakePair(QStringLiteral("APPL-Data"), QStringLiteral("00abcd")));
        QCOMPARE(r.additionalStatusInfo(), QStringList{"0 resets of AS3993x"});
        QCOMPARE(r.triggerName(hex("e2"), 3), QStringLiteral("Unknown"));
        QCOMPARE(r.stateName(hex("e2"), 1), QStringLiteral("Unknown"));
    }

    // A reader still online is left with its RF field off; one already released sends nothing.
    void deletionFrames()
    {
        MoxReaderLink link;
        link.sim.updateState(setMoxParams);
        QVERIFY(link.openAndInit());
        QCOMPARE(link.reader->currentState(), int(QzatReaderInterface::READER_STATE_ONLINE));
        // Deleting the reader has to send its two last frames before the connection goes away; the
        // recording in the simulator survives the reader and can be read afterwards.
        link.reader.reset();
        QVERIFY(link.sim.waitForFrames(2, 10000));
        QList<QByteArray> frames;
        for (const QByteArray &frame : link.sim.receivedFrames()) {
            // The answers to heartbeats belong to the supervision, not to the deletion.
            if (!frame.startsWith(hex("5a4154019001")))
                frames << frame;
        }
        // The first frame is 50 02 with payload 00, the same command that starts a cyclic
        // inventory with 01. The second is 03 03 with payload 00. The order is part of the check.
        QCOMPARE(frames,
                 QList<QByteArray>()
                         << hex("5a4154015002020103000418") << hex("5a415401030302010300044a"));
    }

    void deletionOfReleasedReaderSendsNothing()
    {
        MoxReaderLink link;
        link.sim.updateState(setMoxParams);
        QVERIFY(link.openAndInit());
        link.reader->destroy();
        QCOMPARE(link.reader->currentState(), int(QzatReaderInterface::READER_STATE_OFFLINE));
        link.reader.reset();
        // Once the client is gone no further frame can arrive, so the recording is complete when
        // it is searched.
        QVERIFY(link.sim.waitForNoClient(10000));
        for (const QByteArray &frame : link.sim.receivedFrames())
            QVERIFY2(frame.startsWith(hex("5a4154019001")), frame.toHex().constData());
    }

    void hidKeyboardReaderIsAMoxReader()
    {
        SimReader sim;
        // A port of 0 means that the simulator could not listen. The socket must be connected
        // before the handler gets it, as the first command is sent right away.
        const quint16 port = sim.listenTcp();
        QVERIFY(port);
        auto *socket = new QTcpSocket;
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(socket->waitForConnected(10000));
        auto *handler = new QzatProtocolHandlerZAT(socket, QzatGlobal::DEVICE_TCP);
        // The reader is held and deleted through its base type, so this also covers use and
        // destruction by way of QzatZatMoxReader.
        std::unique_ptr<QzatZatMoxReader> reader(new QzatZatMoxHidKeyboardReader(handler));
        QCOMPARE(reader->statusRegisterBitNames(), QStringList{"0 resets of AS3993x"});
        QCOMPARE(reader->setEpcSize(6), int(RESULT_OK));
        QCOMPARE(sim.receivedFrames(),
                 QList<QByteArray>() << QzatProtocolHandlerZAT::buildFrame(0x03, 0x30,
                                                                           hex("0023"
                                                                               "01"
                                                                               "06")));
        reader.reset();
        // Three frames are the EPC size request and the two that an online reader sends on
        // deletion.
        QVERIFY(sim.waitForFrames(3, 10000));
    }
};

// No GUI application is created. The moc output is included below because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(TstZatMoxReader)
#include "tst_zatmoxreader.moc"
