/*
 * Drives the spectrum analyzer driver over a pseudo-terminal against a simulated instrument that
 * runs in its own thread. A test queues the simulator's reactions, calls the driver, then compares
 * the result code, the commands the simulator received and the lines the driver traced. The result
 * is 0 for success, 1 for a malformed reply and 3 when no complete reply came in time. Two cases
 * leave this path: one puts a fake device under the driver, the other talks to the simulator
 * program without the driver.
 */
#include "ptypair.h"
#include "qzathamegspectrumanalyzer.h"
#include "qzattrace.h"
#include "simanalyzer.h"
#include "simanalyzerdump.h"
#include "simanalyzerthread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#    include <sys/ioctl.h>
#endif

namespace {

// Names the driver call for a row of settingCommands_data(). The table stores it as an int, and
// settingCommands() casts it back.
enum Setting {
    RemoteControl,
    Unit,
    RefLevelAutoOn,
    Attenuator,
    Division,
    RefLevel,
    CenterFreq,
    SpanFreq,
    Bandwidth,
    BandwidthAutoOn,
    VideoFilterOn,
    MarkerFreq,
    DeltaFreq,
    MarkerOn,
    ViewMode,
    ExtTriggerOn,
    TestSigGenOn,
    TestSigLevel,
    SingleShotOn
};

// Passes one table value to the matching setter and returns the driver's result. The delta flag
// matters to MarkerOn alone.
int apply(QzatHamegSpectrumAnalyzer &a, Setting setting, double value, bool delta)
{
    // Only the byte settings convert: a frequency or level does not fit into a byte.
    const auto byteOf = [value] { return quint8(value); };
    switch (setting) {
    case RemoteControl:
        return a.setRemoteControl(byteOf());
    case Unit:
        return a.setUnit(byteOf());
    case RefLevelAutoOn:
        return a.setRefLevelAutoOn(byteOf());
    case Attenuator:
        return a.setAttenuator(byteOf());
    case Division:
        return a.setDivision(byteOf());
    case RefLevel:
        return a.setRefLevel(value);
    case CenterFreq:
        return a.setCenterFreq(value);
    case SpanFreq:
        return a.setSpanFreq(value);
    case Bandwidth:
        // Needs the full unsigned 32 bits: the table's 4000000000 is above the signed limit of
        // 2147483647, and a double holds it exactly.
        return a.setBandwidth(quint32(value));
    case BandwidthAutoOn:
        return a.setBandwidthAutoOn(byteOf());
    case VideoFilterOn:
        return a.setVideoFilterOn(byteOf());
    case MarkerFreq:
        return a.setMarkerFreq(value);
    case DeltaFreq:
        return a.setDeltaFreq(value);
    case MarkerOn:
        return a.setMarkerOn(value != 0, delta);
    case ViewMode:
        return a.setViewMode(byteOf());
    case ExtTriggerOn:
        return a.setExtTriggerOn(byteOf());
    case TestSigGenOn:
        return a.setTestSigGenOn(byteOf());
    case TestSigLevel:
        return a.setTestSigLevel(value);
    case SingleShotOn:
        return a.setSingleShotOn(byteOf());
    }
    // Reached only for a number that is no enumerator; -1 cannot pass for the expected 0.
    return -1;
}

// The text after the time, module and thread fields of each trace line.
QStringList traceTexts(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &args : spy) {
        const QString line = args.at(0).toString();
        // The separator is four characters long, so "...| - Set Unit 0" gives "Set Unit 0". The
        // first match counts, which keeps a later separator inside the text itself.
        texts << line.mid(line.indexOf(QLatin1String("| - ")) + 4);
    }
    return texts;
}

// A dump as the instrument lays it out; the checksum bytes are given, not computed.
QByteArray dumpOf(const QByteArray &values, const QByteArray &text, const QByteArray &checksum,
                  char filler = '\0')
{
    // The filler stays visible only in bytes that neither values, text nor checksum cover, so a
    // test can fill these gaps with noise.
    QByteArray d(SimAnalyzerDump::Size, filler);
    d.replace(0, values.size(), values);
    // Padded with zero bytes and cut at the field's length, so the text always replaces exactly
    // its field and the dump keeps its size.
    d.replace(SimAnalyzerDump::TextOffset, SimAnalyzerDump::TextLength,
              text.leftJustified(SimAnalyzerDump::TextLength, '\0', true));
    d.replace(2044, 3, checksum);
    return d;
}

// Values counting up from 0x00 to 0xff and starting again, so that a shifted, swapped or
// sign-extended byte changes the result, which equal values could hide.
QByteArray ramp()
{
    QByteArray v(SimAnalyzerDump::ValueCount, '\0');
    for (int i = 0; i < v.size(); ++i)
        v[i] = char(i % 256);
    return v;
}

// A device that announces more than it then delivers.
class OverstatingDevice : public QIODevice
{
public:
    // Unbuffered, so that reads go straight to readData() and QIODevice keeps no read-ahead of its
    // own. The device is open as soon as it is built.
    OverstatingDevice(const QByteArray &content, qint64 announced)
        : m_content(content)
        , m_announced(announced)
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    // Stays at the announced number even after the content has been read; this is the
    // overstatement under test.
    qint64 bytesAvailable() const override { return m_announced; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Hands out what is left, at most maxSize, and removes it. Once the content is used up,
        // reads return 0 bytes.
        const qint64 n = qMin<qint64>(maxSize, m_content.size());
        memcpy(data, m_content.constData(), size_t(n));
        m_content.remove(0, int(n));
        return n;
    }
    // Discards the data but reports it as written, so a command sent by the driver does not fail
    // here.
    qint64 writeData(const char *, qint64 size) override { return size; }

private:
    QByteArray m_content;
    qint64 m_announced;
};

} // namespace

// Init() and cleanup() run around each test function and each data row, so no case inherits a
// port, a driver or a queued reaction from the one before.
class TstHamegSpectrumAnalyzer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<SimAnalyzerThread> simThread;
    QSerialPort *port = nullptr; // owned by the driver
    QzatHamegSpectrumAnalyzer *driver = nullptr;

    // Usable only while simThread is set; vanishedAnalyzer() resets it in the middle of a case.
    SimAnalyzer *sim() const { return simThread->analyzer(); }

    // Waits until the system holds count unread bytes for the driver's port, without moving
    // them into the port's own buffer.
    bool waitForUnreadBytes(int count)
    {
#ifdef Q_OS_UNIX
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            // FIONREAD asks the system for the number of unread bytes and leaves them where they
            // are. Calling the port's waitForReadyRead() here would move them and spoil the
            // stale-input cases.
            int n = 0;
            if (::ioctl(int(port->handle()), FIONREAD, &n) == 0 && n >= count)
                return true;
            QThread::msleep(1);
        }
#endif
        // Also the answer on systems other than Unix, where cases that depend on this wait fail
        // rather than run unproven.
        return false;
    }

    // Opens the port with 9600 baud, eight data bits, no parity and one stop bit. The caller owns
    // the result, which is null when opening fails.
    static QSerialPort *openPort(const QString &name)
    {
        auto *p = new QSerialPort(name);
        p->setBaudRate(QSerialPort::Baud9600);
        p->setDataBits(QSerialPort::Data8);
        p->setParity(QSerialPort::NoParity);
        p->setStopBits(QSerialPort::OneStop);
        p->setFlowControl(QSerialPort::NoFlowControl);
        if (!p->open(QIODevice::ReadWrite)) {
            qWarning() << "cannot open" << name << p->errorString();
            delete p;
            return nullptr;
        }
        return p;
    }

private slots:
    void initTestCase()
    {
        // The instrument wants a point whatever the user's locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The tests read traces and errors through signal spies, so signal output has to be set up
        // before the first case.
        QzatTrace::init(4, TRACE_SIGNAL);
    }

    void cleanupTestCase()
    {
        QzatTrace::init(-1, TRACE_SIGNAL);
    }

    // A fresh pseudo-terminal pair for every case: a pty keeps unread bytes for its next user.
    void init()
    {
        pty = std::make_unique<PtyPair>();
        QVERIFY2(pty->start(), qPrintable(pty->errorString()));
        // The order matters: the pair must exist before its ends have names, and the simulator is
        // started on one end before the driver's port opens the other.
        simThread = std::make_unique<SimAnalyzerThread>(pty->first());
        QVERIFY2(simThread->startAndWait(), qPrintable(simThread->errorString()));
        port = openPort(pty->second());
        QVERIFY(port);
        driver = new QzatHamegSpectrumAnalyzer(port);
    }

    void cleanup()
    {
        // Takes the port with it, so port is only cleared afterwards. Then the simulator and the
        // pair go, in reverse order of init(). Cases that already deleted or reset one of these
        // leave null behind, which is harmless here.
        delete driver;
        driver = nullptr;
        port = nullptr;
        simThread.reset();
        pty.reset();
    }

    // One row per setting and edge value: the exact command expected on the line and the text
    // expected in the trace. The two format numbers differently, so both are spelled out.
    void settingCommands_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("delta");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("traceText");

        // Delta comes last with a default, so only the marker rows have to give it.
        auto row = [](const char *name, Setting s, double v, const char *cmd, const char *text,
                      bool delta = false) {
            QTest::newRow(name) << int(s) << v << delta << QByteArray(cmd)
                                << QString::fromLatin1(text);
        };
        row("remote 1", RemoteControl, 1, "#kl1", "Set RemotControl 1");
        row("unit 0", Unit, 0, "#du0", "Set Unit 0");
        row("unit 255", Unit, 255, "#du255", "Set Unit 255");
        row("ref level auto", RefLevelAutoOn, 0, "#ra0", "Set RefLevelAutoOn 0");
        row("attenuator 10", Attenuator, 10, "#at10", "Set Attenuator 10");
        row("division 5", Division, 5, "#db5", "Set Division 5");
        // Levels have one decimal and are zero-padded to five characters, sign included: -5
        // becomes "-05.0" and 5.5 becomes "005.5". The width is a minimum, so -100 grows to the
        // six characters of "-100.0".
        row("ref level -20", RefLevel, -20.0, "#rl-20.0", "Set RefLevel -20");
        row("ref level -5", RefLevel, -5.0, "#rl-05.0", "Set RefLevel -5");
        row("ref level 5.5", RefLevel, 5.5, "#rl005.5", "Set RefLevel 5.5");
        row("ref level -100", RefLevel, -100.0, "#rl-100.0", "Set RefLevel -100");
        // Frequencies have three decimals and are zero-padded to eight characters, so 868 becomes
        // "0868.000".
        row("center 868", CenterFreq, 868.0, "#cf0868.000", "Set CenterFreq 868");
        row("center 1234.5", CenterFreq, 1234.5, "#cf1234.500", "Set CenterFreq 1234.5");
        // Nine characters are sent whole, rounded to 12345.679, while the trace shows six
        // significant digits, 12345.7.
        row("center not cut", CenterFreq, 12345.6789, "#cf12345.679", "Set CenterFreq 12345.7");
        row("span 2", SpanFreq, 2.0, "#sp0002.000", "Set SpanFreq 2");
        row("bandwidth 120", Bandwidth, 120, "#bw120", "Set Bandwidth 120");
        row("bandwidth 32 bit", Bandwidth, 4000000000.0, "#bw4000000000",
            "Set Bandwidth 4000000000");
        row("bandwidth auto", BandwidthAutoOn, 0, "#ba0", "Set BandwidthAutoOn 0");
        row("video filter", VideoFilterOn, 1, "#vf1", "Set VideoFilterOn 1");
        row("marker freq", MarkerFreq, 866.55, "#mf0866.550", "Set MarkerFreq 866.55");
        row("delta 0", DeltaFreq, 0.0, "#df0000.000", "Set DeltaFreq 0");
        // The sign counts towards the eight characters: -1.25 becomes "-001.250".
        row("delta negative", DeltaFreq, -1.25, "#df-001.250", "Set DeltaFreq -1.25");
        row("marker off", MarkerOn, 0, "#mk0", "Set MarkerOn marker(0) delta(0)");
        // Two flags make three commands: 0 for off, 1 for the marker, 2 for marker and delta. With
        // the marker off, delta changes only the trace text, not the command.
        row("marker off, delta ignored", MarkerOn, 0, "#mk0", "Set MarkerOn marker(0) delta(1)",
            true);
        row("marker on", MarkerOn, 1, "#mk1", "Set MarkerOn marker(1) delta(0)");
        row("marker and delta", MarkerOn, 1, "#mk2", "Set MarkerOn marker(1) delta(1)", true);
        row("view mode 4", ViewMode, 4, "#vm4", "Set ViewMode 4");
        row("ext trigger", ExtTriggerOn, 0, "#et0", "Set ExtTriggerOn 0");
        row("test generator", TestSigGenOn, 0, "#tg0", "Set TestSigGenOn 0");
        // Unlike the reference level, the test level carries an explicit plus sign, even for zero.
        row("test level 0", TestSigLevel, 0.0, "#tl+00.0", "Set TestSigLevel 0");
        row("test level 10", TestSigLevel, 10.0, "#tl+10.0", "Set TestSigLevel 10");
        row("single shot", SingleShotOn, 0, "#es0", "Set SingleShotOn 0");
    }

    void settingCommands()
    {
        QFETCH(int, setting);
        QFETCH(double, value);
        QFETCH(bool, delta);
        QFETCH(QByteArray, command);
        QFETCH(QString, traceText);

        // Must exist before the driver call, as a spy records only what is emitted during its
        // lifetime.
        QSignalSpy traces(QzatTrace::instance(), &QzatTrace::traceSignal);
        QCOMPARE(apply(*driver, Setting(setting), value, delta), 0);
        // The simulator lists commands without their closing carriage return; the trace lines
        // below do show it.
        QCOMPARE(sim()->commands(), QList<QByteArray>{command});
        // Order counts: first the setting in words, then the bytes sent, then the acknowledgement
        // received.
        const QStringList expected{traceText,
                                   QStringLiteral("   >> ") + QString::fromLatin1(command)
                                           + QLatin1Char('\r'),
                                   QStringLiteral("   << RD\r")};
        QCOMPARE(traceTexts(traces), expected);
    }

    void unexpectedReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // Written in hex because the reply ends in a zero byte, at which a plain string literal
        // would be cut. The acknowledgement is exactly "RD\r", so a correct start is not enough.
        QTest::newRow("ack and one more byte") << QByteArray::fromHex("52440d00");
        QTest::newRow("other text") << QByteArray("ER\r");
        QTest::newRow("lower case") << QByteArray("rd\r");
        QTest::newRow("line feed") << QByteArray("RD\n");
        QTest::newRow("two acks") << QByteArray("RD\rRD\r");
    }

    void unexpectedReplies()
    {
        QFETCH(QByteArray, reply);
        // The queued reaction answers one command. With the queue empty, the simulator
        // acknowledges again, which the second setting below relies on.
        sim()->queueReactions({SimAnalyzerReaction::raw(reply)});
        QCOMPARE(driver->setAttenuator(20), 1);
        // The port stays usable.
        QCOMPARE(driver->setAttenuator(30), 0);
        QCOMPARE(sim()->commands(), (QList<QByteArray>{"#at20", "#at30"}));
    }

    void lateAcknowledgementWithinTheLimit()
    {
        // Acknowledges after 1500 ms, well inside the 4000 ms a setting waits.
        sim()->queueReactions({SimAnalyzerReaction::normal(1500)});
        QCOMPARE(driver->setViewMode(4), 0);
    }

    // Slow by design: the setting waits its full 4000 ms.
    void incompleteAcknowledgementIsNoReply()
    {
        QSignalSpy traces(QzatTrace::instance(), &QzatTrace::traceSignal);
        // Without the carriage return the reply is incomplete, not wrong: the driver waits on and
        // reports 3 instead of 1.
        sim()->queueReactions({SimAnalyzerReaction::raw("RD")});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(driver->setDivision(10), 3);
        QVERIFY(clock.elapsed() >= 4000);
        QVERIFY(traceTexts(traces).contains(QStringLiteral("Timeout überschritten.")));
    }

    // Slow by design. A reply after the time limit is stale input for the next setting.
    void replyAfterTheLimitIsDroppedByTheNextSetting()
    {
        sim()->queueReactions({SimAnalyzerReaction::silence()});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(driver->setCenterFreq(868.0), 3);
        QVERIFY(clock.elapsed() >= 4000);
        // A generous upper bound that tells a slow machine from a driver that hangs.
        QVERIFY(clock.elapsed() < 60000);

        sim()->sendUnsolicited("ER\r");
        // Both waits are needed before the next setting. If the bytes arrived after the driver had
        // dropped its stale input, they would be taken for the reply to that setting and the case
        // would fail at random.
        QVERIFY(sim()->waitForRepliesSent(1, 10000));
        QVERIFY(waitForUnreadBytes(3));
        QCOMPARE(driver->setSpanFreq(2.0), 0);
        QCOMPARE(sim()->commands(), (QList<QByteArray>{"#cf0868.000", "#sp0002.000"}));
    }

    // Stale bytes can sit in two places, and the driver has to empty both before it sends a
    // command.
    void staleInputIsDropped_data()
    {
        QTest::addColumn<bool>("inPortBuffer");
        QTest::newRow("still in the system") << false;
        QTest::newRow("already in the port's buffer") << true;
    }

    void staleInputIsDropped()
    {
        QFETCH(bool, inPortBuffer);
        sim()->sendUnsolicited("ER\r");
        QVERIFY(sim()->waitForRepliesSent(1, 10000));
        QVERIFY(waitForUnreadBytes(3));
        if (inPortBuffer) {
            // Waiting here pulls the three bytes out of the system into the port's own buffer,
            // which bytesAvailable() then confirms.
            QVERIFY(port->waitForReadyRead(10000));
            QCOMPARE(port->bytesAvailable(), qint64(3));
        }
        QCOMPARE(driver->setRemoteControl(1), 0);
    }

    // Each row is a raw dump with the expected result. A good dump needs "CF" in either case
    // within the text field and a checksum that matches the values; rows with result 1 break one
    // of the two.
    void valueDump_data()
    {
        QTest::addColumn<QByteArray>("dump");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");

        const QByteArray zeros(SimAnalyzerDump::ValueCount, '\0');
        const QByteArray ffs(SimAnalyzerDump::ValueCount, '\xff');
        // The checksum is the sum of the value bytes, high byte first: 0x07c92f is 510255, or 2001
        // times 255. The text does not count towards it.
        const QByteArray sumFf = QByteArray::fromHex("07c92f");
        const QString prefix = QStringLiteral("Unerwartete Antwort auf das Kommando #bm1");
        const QString badCf = prefix + QStringLiteral(". Falsche CF.");

        QTest::newRow("all zero") << dumpOf(zeros, "CF", QByteArray::fromHex("000000")) << 0
                                  << QString();
        QTest::newRow("all 0xff") << dumpOf(ffs, "CF", sumFf) << 0 << QString();
        // The sum of the ramp is 0x03d168, or 250216: seven full rounds of 0 to 255 give 228480,
        // and the remaining 0 to 208 give 21736.
        QTest::newRow("ramp") << dumpOf(ramp(), "CF0868.000", QByteArray::fromHex("03d168")) << 0
                              << QString();
        // Fills the bytes outside values, text and checksum with 0xaa; they must not influence the
        // result.
        QTest::newRow("unread bytes ignored")
                << dumpOf(ramp(), "CF", QByteArray::fromHex("03d168"), '\xaa') << 0 << QString();
        // Surplus bytes after a complete dump are accepted, whereas a setting's acknowledgement
        // tolerates none.
        QTest::newRow("longer dump")
                << dumpOf(ffs, "cf", sumFf) + QByteArray(100, '\x11') << 0 << QString();
        QTest::newRow("mixed case at the field's end")
                << dumpOf(ffs, "12345678cF", sumFf) << 0 << QString();
        QTest::newRow("lower-case c, upper-case F") << dumpOf(ffs, "xcFx", sumFf) << 0 << QString();

        // The ten characters fill the text field, which puts the C in its last byte. The F at 2026
        // is the first byte behind the field, so a search that runs too far would wrongly find
        // "CF".
        QByteArray split = dumpOf(ffs, "123456789C", sumFf);
        split[2026] = 'F';
        QTest::newRow("CF across the field's end") << split << 1 << badCf;
        // The explicit length keeps the zero byte inside the text. The search ends at that byte,
        // so the "CF" behind it does not count.
        QTest::newRow("CF after a zero byte")
                << dumpOf(ffs, QByteArray("AB\0CF", 5), sumFf) << 1 << badCf;
        QTest::newRow("no CF") << dumpOf(ffs, "0868.000", sumFf) << 1 << badCf;

        // The message names the received bytes first and the computed ones after the "!=".
        const QString badSum = prefix + QStringLiteral(". Falsche Prüfsumme. ");
        QTest::newRow("low checksum byte")
                << dumpOf(ffs, "CF", QByteArray::fromHex("07c92e")) << 1
                << badSum + QStringLiteral("0x07 0xc9 0x2e != 0x07 0xc9 0x2f");
        QTest::newRow("high checksum byte")
                << dumpOf(ffs, "CF", QByteArray::fromHex("00c92f")) << 1
                << badSum + QStringLiteral("0x00 0xc9 0x2f != 0x07 0xc9 0x2f");
        // The right three bytes in reverse, which pins down that the high byte comes first.
        QTest::newRow("checksum byte order")
                << dumpOf(ffs, "CF", QByteArray::fromHex("2fc907")) << 1
                << badSum + QStringLiteral("0x2f 0xc9 0x07 != 0x07 0xc9 0x2f");
    }

    void valueDump()
    {
        QFETCH(QByteArray, dump);
        QFETCH(int, result);
        QFETCH(QString, error);

        QSignalSpy traces(QzatTrace::instance(), &QzatTrace::traceSignal);
        QSignalSpy errors(QzatTrace::instance(), &QzatTrace::errorSignal);
        sim()->queueReactions({SimAnalyzerReaction::raw(dump)});
        // A marker value: on failure the driver must leave the caller's array as it was, and an
        // empty array could not show that.
        QByteArray values("untouched");
        QCOMPARE(driver->getValues(values), result);
        QCOMPARE(sim()->commands(), QList<QByteArray>{"#bm1"});
        if (result == 0) {
            QCOMPARE(values, dump.left(SimAnalyzerDump::ValueCount));
            QCOMPARE(errors.count(), 0);
            QVERIFY(traceTexts(traces).contains(QStringLiteral(" Values -> ")
                                                + QString::fromLatin1(values.toHex())));
        } else {
            QCOMPARE(values, QByteArray("untouched"));
            QCOMPARE(errors.count(), 1);
            // Only the end is compared, because time and other fields precede the message.
            QVERIFY2(errors.at(0).at(0).toString().endsWith(QStringLiteral("ERROR: ") + error),
                     qPrintable(errors.at(0).at(0).toString()));
        }
    }

    // Slow by design: the dump waits its full 5000 ms.
    void shortDumpIsNoReply()
    {
        QSignalSpy errors(QzatTrace::instance(), &QzatTrace::errorSignal);
        sim()->queueReactions({SimAnalyzerReaction::dump(SimAnalyzerReaction::ShortDump)});
        // Too few bytes count as no reply, so the result is 3 and the caller's array stays
        // unchanged.
        QByteArray values("untouched");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(driver->getValues(values), 3);
        QVERIFY(clock.elapsed() >= 5000);
        QCOMPARE(values, QByteArray("untouched"));
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.at(0).at(0).toString().endsWith(QStringLiteral(
                "Unerwartete Antwort auf das Kommando #bm1. Keine Antwort erhalten.")));
    }

    // The dump trickles in at 9600 baud, as from the instrument, and still makes its limit.
    void dumpAtSerialPace()
    {
        // At 9600 baud a byte takes ten bits with its start and stop bit, hence 960 bytes per
        // second. The checksum ends at byte 2046, so the dump takes at least 2.1 seconds, inside
        // the limit of 5000 ms.
        sim()->setBytesPerSecond(960);
        QCOMPARE(driver->setCenterFreq(868.0), 0);
        QByteArray values;
        QCOMPARE(driver->getValues(values), 0);
        QCOMPARE(values, SimAnalyzerDump::carrierTrace());
    }

    // The spectrum step's series of commands against the simulated instrument.
    void measurementSession()
    {
        QByteArray values;
        QCOMPARE(driver->setRemoteControl(1), 0);
        QCOMPARE(driver->setUnit(0), 0);
        QCOMPARE(driver->setRefLevelAutoOn(0), 0);
        QCOMPARE(driver->setAttenuator(20), 0);
        QCOMPARE(driver->setDivision(10), 0);
        QCOMPARE(driver->setRefLevel(10.0), 0);
        QCOMPARE(driver->setCenterFreq(866.5), 0);
        QCOMPARE(driver->setSpanFreq(5.0), 0);
        QCOMPARE(driver->setBandwidth(120), 0);
        QCOMPARE(driver->setBandwidthAutoOn(0), 0);
        QCOMPARE(driver->setVideoFilterOn(1), 0);
        QCOMPARE(driver->setMarkerFreq(866.5), 0);
        QCOMPARE(driver->setDeltaFreq(0.0), 0);
        QCOMPARE(driver->setMarkerOn(true, false), 0);
        QCOMPARE(driver->setViewMode(4), 0);
        QCOMPARE(driver->setExtTriggerOn(0), 0);
        QCOMPARE(driver->setTestSigGenOn(0), 0);
        QCOMPARE(driver->setTestSigLevel(0.0), 0);
        QCOMPARE(driver->setSingleShotOn(0), 0);
        QCOMPARE(driver->getValues(values), 0);
        // Sent after the dump to show that the port takes settings again once the values are read.
        QCOMPARE(driver->setViewMode(0), 0);
        QCOMPARE(values, SimAnalyzerDump::carrierTrace());
        const QList<QByteArray> expected{
                "#kl1",        "#du0",        "#ra0",   "#at20", "#db10", "#rl010.0",
                "#cf0866.500", "#sp0005.000", "#bw120", "#ba0",  "#vf1",  "#mf0866.500",
                "#df0000.000", "#mk1",        "#vm4",   "#et0",  "#tg0",  "#tl+00.0",
                "#es0",        "#bm1",        "#vm0"};
        QCOMPARE(sim()->commands(), expected);
    }

    // Slow by design. The analyzer's cable is pulled: a clear result, no hang, no crash.
    void vanishedAnalyzer()
    {
        // Proves that the link works first, so the later 3 can only come from the loss of the
        // analyzer.
        QCOMPARE(driver->setRemoteControl(1), 0);
        simThread.reset();
        pty.reset();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(driver->setRemoteControl(1), 3);
        QVERIFY(clock.elapsed() < 60000);
    }

    // Replies that announce more bytes than they deliver are malformed, never read past.
    void overstatedReplyIsMalformed()
    {
        QSignalSpy errors(QzatTrace::instance(), &QzatTrace::errorSignal);
        QByteArray values("untouched");
        {
            // The device announces a full dump but holds 100 bytes. The driver stops waiting on
            // the announcement, then finds the reply too short: malformed, 1, rather than missing,
            // 3.
            QzatHamegSpectrumAnalyzer a(
                    new OverstatingDevice(QByteArray(100, '\x01'), SimAnalyzerDump::Size));
            QCOMPARE(a.getValues(values), 1);
        }
        QCOMPARE(values, QByteArray("untouched"));
        QCOMPARE(errors.count(), 1);
        QVERIFY(errors.at(0).at(0).toString().contains(QStringLiteral("#bm1. Antwort zu kurz")));

        // The same for an acknowledgement: three bytes announced, two delivered.
        QzatHamegSpectrumAnalyzer a(new OverstatingDevice("RD", 3));
        QCOMPARE(a.setUnit(0), 1);
    }

    void ownsThePortWithoutAdoptingIt()
    {
        QPointer<QSerialPort> watched(port);
        // With no QObject parent, the port can only be deleted by the driver itself. The QPointer
        // turns null when that happens.
        QCOMPARE(port->parent(), nullptr);
        // Gives a non-null pointer only if the driver's class derives from the named one.
        QVERIFY(driver->qt_metacast("QzatTraceModule"));
        QCOMPARE(driver->metaObject()->className(), "QzatHamegSpectrumAnalyzer");
        delete driver;
        // Keeps cleanup() from deleting the driver a second time.
        driver = nullptr;
        QVERIFY(watched.isNull());
    }

    // The simulator program, as an operator starts it, serves its own pseudo-terminal.
    void simulatorProgram()
    {
        QProcess program;
        // The script answers the first three commands: "ER\r" in hex, an acknowledgement, then a
        // dump with a bad checksum. Later commands get normal replies.
        program.start(QStringLiteral(TOOLS_BIN_DIR "/analyzersim"),
                      {QStringLiteral("--script"), QStringLiteral("raw:45520d,ack,dump-badsum")});
        QVERIFY(program.waitForStarted(10000));
        // SIGTERM lets the program stop its socat; a kill would leave it behind.
        struct Terminator
        {
            QProcess &p;
            // Covers the early return of a failed check. After the regular end below, the program
            // is no longer running and this does nothing.
            ~Terminator()
            {
                if (p.state() != QProcess::NotRunning) {
                    p.terminate();
                    p.waitForFinished(10000);
                }
            }
        } terminator{program};
        QByteArray output;
        QDeadlineTimer deadline(20000);
        // Output may arrive in pieces, so it is collected until one whole line is there or 20
        // seconds have passed.
        while (!output.contains('\n') && !deadline.hasExpired())
            if (program.waitForReadyRead(1000))
                output += program.readAllStandardOutput();
        const QByteArray prefix("Analyzer ready on ");
        QVERIFY2(output.startsWith(prefix), output.constData());
        const QString clientEnd = QString::fromLocal8Bit(output.mid(prefix.size()).trimmed());

        // The program answers at its own pace, in another process behind socat: the test waits
        // for each reply itself rather than within the driver's time limits, which the
        // driver's own tests hold to.
        std::unique_ptr<QSerialPort> client(openPort(clientEnd));
        QVERIFY(client);
        // Sends one command and reads at most the expected number of bytes. Surplus stays in the
        // port for the final check, and on a timeout the short result fails the comparison.
        const auto exchange = [&client](const QByteArray &command, int replySize) {
            client->write(command + '\r');
            client->flush();
            QDeadlineTimer deadline(60000);
            while (client->bytesAvailable() < replySize && !deadline.hasExpired())
                client->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            return client->read(replySize);
        };
        QByteArray badSum = SimAnalyzerDump::build(SimAnalyzerDump::carrierTrace(), "CF0000.000");
        // Byte 2046 is the last checksum byte; raising it by one is how the scripted bad dump
        // differs from a good one.
        badSum[2046] = char(badSum.at(2046) + 1);
        QCOMPARE(exchange("#du0", 3), QByteArray("ER\r"));
        QCOMPARE(exchange("#du0", 3), QByteArray("RD\r"));
        QCOMPARE(exchange("#bm1", SimAnalyzerDump::Size), badSum);
        QCOMPARE(exchange("#bm1", SimAnalyzerDump::Size),
                 SimAnalyzerDump::build(SimAnalyzerDump::carrierTrace(), "CF0000.000"));
        QCOMPARE(client->bytesAvailable(), qint64(0));
        client.reset();
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        // A program ended by the signal itself would count as crashed, so this shows that it
        // handles SIGTERM and exits on its own.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        output += program.readAllStandardOutput();
        QVERIFY2(output.contains(" << #du0\n") && output.contains(" << #bm1\n"),
                 output.constData());
    }
};

QTEST_GUILESS_MAIN(TstHamegSpectrumAnalyzer)
#include "tst_hamegspectrumanalyzer.moc"
