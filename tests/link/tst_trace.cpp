/*
 * Checks the trace module from two sides. In-process tests set sink levels with QzatTrace::init,
 * trace through a QzatTraceModule and look at the emitted signals or at the file on disk. The
 * remaining tests start a probe program as a child process, since its real output and error
 * streams can be read back as bytes and a fatal trace may end it without ending the test. Sink
 * levels are static state shared by the tests, so each test starts from a common state with the
 * four sinks off and then switches on what it needs.
 */
#include "qzatringfile.h"
#include "qzattrace.h"
#include "qzattracemodule.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class TstTrace : public QObject
{
    Q_OBJECT

private:
    // Level -1 switches a sink off. The mask has to name the four sinks, because init changes just
    // the sinks it is given and leaves the others at their level, as levels() shows.
    static void allSinksOff()
    {
        QzatTrace::init(-1, TRACE_CONSOLE | TRACE_FILE | TRACE_SIGNAL | TRACE_HTML);
    }

    // Result of one child run. An exit code of -1 stays in place when the child did not start or
    // finish in time, so a comparison with 0 fails.
    struct Probe
    {
        QByteArray out, err;
        int exitCode = -1;
        QProcess::ExitStatus status = QProcess::NormalExit;
    };
    // Runs the probe with the scenario name as its one argument and blocks until it ends, for at
    // most 30 seconds. TOOLS_BIN_DIR is a string macro set by the build and is joined to the path
    // at compile time.
    static Probe runProbe(const QString &scenario)
    {
        QProcess p;
        p.start(QStringLiteral(TOOLS_BIN_DIR "/foundationprobe/foundationprobe"), {scenario});
        Probe r;
        if (!p.waitForFinished(30000))
            return r;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        r.exitCode = p.exitCode();
        r.status = p.exitStatus();
        return r;
    }
    // Trace lines without their time and thread fields.
    static QList<QByteArray> texts(const QByteArray &stream)
    {
        QList<QByteArray> result;
        // Group 1 is the padded module name, at least 25 characters, and group 2 is the text. A
        // line such as "[10:00:00.000] Probe", 20 spaces, "|0x1a2b| - level three" becomes
        // "Probe", the same 20 spaces, "|level three".
        static const QRegularExpression prefix(QStringLiteral(
                "^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] (.{25,})\\|0x[0-9a-f]{4,}\\| - (.*)$"));
        for (QByteArray l : stream.split('\n')) {
            // Trace lines end in CR LF while the probe's own "survived" line ends in LF alone, so
            // the CR is dropped where there is one.
            if (l.endsWith('\r'))
                l.chop(1);
            // Splitting at LF leaves an empty piece after the last line end.
            if (l.isEmpty())
                continue;
            // Latin-1 maps each byte to one character and back, so bytes above 0x7f pass through
            // the expression unchanged. A line without the trace prefix is kept whole.
            const QRegularExpressionMatch m = prefix.match(QString::fromLatin1(l));
            result.append(m.hasMatch()
                                  ? (m.captured(1) + QLatin1Char('|') + m.captured(2)).toLatin1()
                                  : l);
        }
        return result;
    }

private slots:
    // Qt Test calls this before each test function and each data row, so a level set by one row
    // cannot leak into the next.
    void init() { allSinksOff(); }
    void cleanupTestCase() { allSinksOff(); }

    void lineLayout()
    {
        QzatTrace::init(5, TRACE_SIGNAL);
        // The spy has to exist before the trace call. It records directly in the emitting thread,
        // so its count is valid as soon as trace() returns.
        QSignalSpy spy(QzatTrace::instance(), &QzatTrace::traceSignal);
        QzatTraceModule module(QStringLiteral("Layout"));
        module.trace(1, QStringLiteral("hello"));
        QCOMPARE(spy.count(), 1);
        const QString line = spy.at(0).at(0).toString();
        // "Layout" has 6 characters, so 19 spaces fill the name field up to 25.
        const QRegularExpression re(QStringLiteral("^\\[(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d)\\]"
                                                   " Layout {19}\\|0x([0-9a-f]{4,})\\| - hello$"));
        QVERIFY2(re.match(line).hasMatch(), qPrintable(line));
        // The thread field carries no leading zeros beyond four digits.
        const QString digits = re.match(line).captured(5);
        // "001a" passes because four digits are the minimum width, "1a2b3" passes as a longer
        // number, and "01a2b" would fail.
        QVERIFY(digits.size() == 4 || !digits.startsWith(QLatin1Char('0')));
    }

    // Names are padded on the right to 25 characters: "Abc" gets 22 spaces. Longer names are not
    // cut, so 30 characters stay 30 and the field grows.
    void moduleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("padded");
        QTest::newRow("empty") << QString() << QString(25, QLatin1Char(' '));
        QTest::newRow("short") << "Abc"
                               << "Abc" + QString(22, QLatin1Char(' '));
        QTest::newRow("exactly 25")
                << QString(25, QLatin1Char('x')) << QString(25, QLatin1Char('x'));
        QTest::newRow("30 stays whole")
                << QString(30, QLatin1Char('y')) << QString(30, QLatin1Char('y'));
    }
    void moduleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, padded);
        QCOMPARE(QzatTraceModule::padName(name), padded);
        // The module hands back the padded form, not the name it was given.
        QCOMPARE(QzatTraceModule(name).moduleName(), padded);
    }

    // One thread traces through a module while another renames it, 2000 times each. The name is
    // shared by both, and no line may get lost or doubled.
    void renameWhileAnotherThreadTraces()
    {
        QzatTrace::init(5, TRACE_SIGNAL);
        QzatTraceModule module(QStringLiteral("Before"));
        // Atomic because the direct connection below runs the lambda in the tracing thread, while
        // this thread reads the total.
        QAtomicInt lines = 0;
        // Context object of the connection. It is declared after the counter and so destroyed
        // before it, which ends the connection while the counter still exists.
        QObject sink;
        connect(
                QzatTrace::instance(), &QzatTrace::traceSignal, &sink,
                [&lines](const QString &) { lines.ref(); }, Qt::DirectConnection);
        QThread *tracer = QThread::create([&module] {
            for (int i = 0; i < 2000; ++i)
                module.trace(1, QStringLiteral("busy"));
        });
        tracer->start();
        for (int i = 0; i < 2000; ++i)
            module.setModuleName(i % 2 ? QStringLiteral("Odd") : QStringLiteral("Even name"));
        // The thread must have ended before it is deleted and before the total is compared.
        QVERIFY(tracer->wait(30000));
        delete tracer;
        QCOMPARE(int(lines), 2000);
    }

    void levels()
    {
        // The two calls give two sinks different levels. The second call leaves the console at 2,
        // and a sink that neither call names stays at -1.
        QzatTrace::init(2, TRACE_CONSOLE);
        QzatTrace::init(5, TRACE_SIGNAL);
        QCOMPARE(QzatTrace::sinkLevel(TRACE_CONSOLE), 2);
        QCOMPARE(QzatTrace::sinkLevel(TRACE_SIGNAL), 5);
        QCOMPARE(QzatTrace::sinkLevel(TRACE_HTML), -1);
        QVERIFY(QzatTrace::isEnabled());
        // A line is built only up to the highest level a sink takes.
        QVERIFY(QzatTrace::wants(0));
        // The highest sink level here is 5, from the signal sink, although the console stops at 2.
        // Negative levels are refused as well.
        QVERIFY(QzatTrace::wants(5));
        QVERIFY(!QzatTrace::wants(6));
        QVERIFY(!QzatTrace::wants(-1));
        // Switching the console off does not lower the limit, because the signal sink still takes
        // 5.
        QzatTrace::init(-1, TRACE_CONSOLE);
        QVERIFY(QzatTrace::wants(5));

        QSignalSpy spy(QzatTrace::instance(), &QzatTrace::traceSignal);
        // The module's offset is added to the level of each trace call: -1 gives 5 and is emitted,
        // 0 gives 6 and is above the sink, -7 gives -1 and is dropped as negative.
        QzatTraceModule offset(QStringLiteral("Offset"), 6);
        offset.trace(-1, QStringLiteral("reaches 5"));
        offset.trace(0, QStringLiteral("is 6"));
        offset.trace(-7, QStringLiteral("negative"));
        // The static form takes its level as it is, so 5 reaches the sink and -1 is dropped.
        QzatTraceModule::traceStatic(QStringLiteral("Static"), 5, QStringLiteral("no offset"));
        QzatTraceModule::traceStatic(QStringLiteral("Static"), -1, QStringLiteral("negative"));
        // A warning gets through although the module's offset of 6 lies above the sink's level.
        offset.warning(QStringLiteral("w"));
        QCOMPARE(spy.count(), 3);
        QVERIFY(spy.at(0).at(0).toString().endsWith(QLatin1String("| - reaches 5")));
        QVERIFY(spy.at(1).at(0).toString().endsWith(QLatin1String("| - no offset")));
        QVERIFY(spy.at(2).at(0).toString().endsWith(QLatin1String("| - WARNING: w")));
        QVERIFY(spy.at(1).at(0).toString().contains(
                QzatTraceModule::padName(QStringLiteral("Static")) + "|0x"));
    }

    void nothingWhileNoSinkAboveZero()
    {
        // Level 0 on its own does not switch tracing on: even wants(0) is false, and warnings,
        // errors and fatal traces produce nothing.
        QzatTrace::init(0, TRACE_SIGNAL);
        QVERIFY(!QzatTrace::isEnabled());
        QVERIFY(!QzatTrace::wants(0));
        QSignalSpy lines(QzatTrace::instance(), &QzatTrace::traceSignal);
        QSignalSpy errors(QzatTrace::instance(), &QzatTrace::errorSignal);
        QzatTraceModule module(QStringLiteral("Quiet"));
        module.warning(QStringLiteral("w"));
        module.error(QStringLiteral("e"));
        module.fatal(QStringLiteral("f")); // returns while tracing is off
        QCOMPARE(lines.count(), 0);
        QCOMPARE(errors.count(), 0);

        // A level-0 sink receives warnings and errors once another sink is above 0.
        QzatTrace::init(1, TRACE_HTML);
        // The HTML sink at level 1 has now switched tracing on, so the signal sink at level 0
        // takes this line. It does not take the level-1 line that follows, which leaves two lines
        // with the error.
        module.trace(0, QStringLiteral("zero"));
        module.trace(1, QStringLiteral("one"));
        module.error(QStringLiteral("e"));
        QCOMPARE(lines.count(), 2);
        QVERIFY(lines.at(1).at(0).toString().endsWith(QLatin1String("| - ERROR: e")));
        // An error is emitted on both signals with the same text.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0), lines.at(1).at(0));
    }

    void html_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("entities") << "<&\">"
                                  << "<html>&lt;&amp;&quot;&gt;</html>";
        // The ampersand is escaped too, so text that already looks like an entity is shown
        // literally instead of being interpreted.
        QTest::newRow("already escaped") << "&amp;"
                                         << "<html>&amp;amp;</html>";
        QTest::newRow("plain") << "a b"
                               << "<html>a b</html>";
        QTest::newRow("empty") << ""
                               << "<html></html>";
    }
    void html()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(QzatTrace::toHtml(text), html);
    }

    void htmlSinkCarriesHtmlForm()
    {
        QzatTrace::init(3, TRACE_HTML);
        QSignalSpy spy(QzatTrace::instance(), &QzatTrace::traceSignalHTML);
        QzatTraceModule(QStringLiteral("H")).trace(3, QStringLiteral("a<b"));
        QCOMPARE(spy.count(), 1);
        const QString line = spy.at(0).at(0).toString();
        // The tags enclose the complete line including its time field, not just the text.
        QVERIFY(line.startsWith(QLatin1String("<html>[")));
        QVERIFY(line.endsWith(QLatin1String("| - a&lt;b</html>")));
    }

    void traceBytes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        // The format is applied once for each byte, with two hex digits in place of %1. The
        // trailing space of the format therefore also follows the last byte.
        QTest::newRow("handler format") << QByteArray::fromHex("5a41") << "0x%1 "
                                        << "Sent 2 Bytes: 0x5a 0x41 ";
        QTest::newRow("empty") << QByteArray() << "0x%1 "
                               << "Sent 0 Bytes: ";
        // Just the %1 is replaced. A %2 stays in the text and is repeated for each byte.
        QTest::newRow("lowest placeholder") << QByteArray::fromHex("ff00") << "%2<%1>"
                                            << "Sent 2 Bytes: %2<ff>%2<00>";
    }
    void traceBytes()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QzatTrace::init(8, TRACE_SIGNAL);
        QSignalSpy spy(QzatTrace::instance(), &QzatTrace::traceSignal);
        QzatTraceModule module(QStringLiteral("Bytes"), 6);
        // Offset 6 plus 2 gives 8, exactly the sink's level, so this dump is emitted.
        module.traceBytes(2, QStringLiteral("Sent"), data, format);
        module.traceBytes(3, QStringLiteral("Sent"), data, format); // 9: above the sink
        QCOMPARE(spy.count(), 1);
        QVERIFY2(spy.at(0).at(0).toString().endsWith(QLatin1String("| - ") + text),
                 qPrintable(spy.at(0).at(0).toString()));
    }

    void functionTrace()
    {
        QzatTrace::init(1, TRACE_SIGNAL);
        QSignalSpy spy(QzatTrace::instance(), &QzatTrace::traceSignal);
        QzatTraceModule module(QStringLiteral("F"));
        {
            // The constructor writes the entry line and the destructor the exit line, so the block
            // around the object decides when the exit line appears.
            QzatFunctionTrace f(&module, QStringLiteral("addReader"),
                                {QStringLiteral("COM3"), QStringLiteral("1")});
        }
        {
            QzatFunctionTrace f(&module, QStringLiteral("none"));
        }
        // Two objects give two lines each. With no arguments the entry line keeps the two spaces
        // between its parentheses.
        QCOMPARE(spy.count(), 4);
        QVERIFY(spy.at(0).at(0).toString().endsWith(
                QLatin1String("| - >>>>[ addReader ( COM3, 1 ) ]")));
        QVERIFY(spy.at(1).at(0).toString().endsWith(QLatin1String("| - <<<<[ addReader ]")));
        QVERIFY(spy.at(2).at(0).toString().endsWith(QLatin1String("| - >>>>[ none (  ) ]")));
    }

    void fileSinkWritesRingFile()
    {
        QTemporaryDir dir;
        // The path is set before the file sink is switched on, so the lines go to the temporary
        // directory.
        QVERIFY(QzatTrace::traceFile()->setPath(dir.path()));
        QzatTrace::init(2, TRACE_FILE);
        QzatTraceModule module(QStringLiteral("File"));
        module.trace(2, QStringLiteral("first"));
        module.trace(3, QStringLiteral("dropped"));
        module.warning(QStringLiteral("second"));
        // The file is closed before it is opened again for reading and before the temporary
        // directory is removed.
        QzatTrace::traceFile()->close();
        QFile f(dir.filePath(QStringLiteral("trcFile1.txt")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        QCOMPARE(content.count("\r\n"), 2);
        QVERIFY(content.endsWith("| - WARNING: second\r\n"));
        QVERIFY(content.contains("| - first\r\n"));
    }

    // Real standard streams of a child process.
    void consoleAndErrorStreams()
    {
        const Probe p = runProbe(QStringLiteral("trace-console3"));
        QCOMPARE(p.exitCode, 0);
        // "ProbeOffset" has 11 characters, so 14 spaces fill the field up to 25.
        const QByteArray pad = QByteArray(25 - 11, ' ');
        QCOMPARE(texts(p.out),
                 QList<QByteArray>({"Probe" + QByteArray(20, ' ') + "|level three",
                                    "ProbeOffset" + pad + "|offset minus three",
                                    "ProbeOffset" + pad + "|WARNING: a warning",
                                    "ProbeOffset" + pad + "|ERROR: an error", "survived"}));
        // Of these lines the error alone also goes to the error stream. The warning stays on
        // standard output.
        QCOMPARE(texts(p.err), QList<QByteArray>({"ProbeOffset" + pad + "|ERROR: an error"}));
        QVERIFY(p.out.startsWith('['));
        // Four trace lines end in CR LF. The "survived" line is not a trace line and does not.
        QCOMPARE(p.out.count("\r\n"), 4);
        QVERIFY(p.err.endsWith("an error\r\n"));
    }

    void silentWhenOff_data()
    {
        // Tracing that was never initialised and a console sink at level 0 must behave alike.
        QTest::addColumn<QString>("scenario");
        QTest::newRow("before init") << "trace-off";
        QTest::newRow("console level 0") << "trace-level0";
    }
    void silentWhenOff()
    {
        QFETCH(QString, scenario);
        const Probe p = runProbe(scenario);
        QCOMPARE(p.status, QProcess::NormalExit);
        QCOMPARE(p.exitCode, 0);
        QCOMPARE(p.out, QByteArray("survived\n")); // fatal returned
        QCOMPARE(p.err, QByteArray());
    }

    void fatalEndsTheProcess()
    {
        const Probe p = runProbe(QStringLiteral("trace-fatal"));
        // The missing "survived" line shows that the call did not return. The fatal line must have
        // reached both streams before the process ended.
        QVERIFY(!p.out.contains("survived"));
        QVERIFY(p.out.contains("| - FATAL: the end\r\n"));
        QVERIFY(p.err.contains("| - FATAL: the end\r\n"));
    }

    // Texts that come from a reader, as the byte sinks write them.
    void controlCharactersAreEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("clear screen")
                << QStringLiteral("MOX\x1b[2J\x1b[H") << QByteArray("MOX\\x1b[2J\\x1b[H");
        QTest::newRow("window title")
                << QStringLiteral("\x1b]0;owned\x07") << QByteArray("\\x1b]0;owned\\x07");
        // An unescaped line end would let a text pose as a further trace record. As \x0d\x0a it
        // stays within its own line.
        QTest::newRow("forged second line")
                << QStringLiteral("Gate\r\n[10:00:00.000] Fake |0x0001| - OK")
                << QByteArray("Gate\\x0d\\x0a[10:00:00.000] Fake |0x0001| - OK");
        // The length of 6 is needed because the text contains a NUL, at which a plain string
        // conversion would stop.
        QTest::newRow("NUL, backspace, DEL")
                << QString::fromLatin1("a\0b\bc\x7f", 6) << QByteArray("a\\x00b\\x08c\\x7f");
        // The literal is split after \x9b because the digits of "31m" would otherwise be read as
        // part of the hex escape.
        QTest::newRow("C1 CSI and NEL") << QString::fromLatin1("\x9b"
                                                               "31m\x85\x9f")
                                        << QByteArray("\\x9b"
                                                      "31m\\x85\\x9f");
        QTest::newRow("tab and Latin-1 stay") << QString::fromLatin1("Hall\t3 caf\xe9\xa0\xff")
                                              << QByteArray("Hall\t3 caf\xe9\xa0\xff");
        // A character without a Latin-1 form becomes a question mark, while U+009B has one and is
        // escaped like the other control characters.
        QTest::newRow("outside Latin-1") << QStringLiteral("\u2028\u009b") << QByteArray("?\\x9b");
    }
    void controlCharactersAreEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QTemporaryDir dir;
        // Each row gets a fresh directory, so trcFile1.txt holds the line of this row alone.
        QVERIFY(QzatTrace::traceFile()->setPath(dir.path()));
        QzatTrace::init(2, TRACE_FILE | TRACE_SIGNAL);
        QSignalSpy spy(QzatTrace::instance(), &QzatTrace::traceSignal);
        QzatTraceModule module(QStringLiteral("Reader"));
        module.trace(1, QStringLiteral("Reader Name = ") + text);
        QzatTrace::traceFile()->close();
        QFile f(dir.filePath(QStringLiteral("trcFile1.txt")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        QVERIFY2(content.endsWith("| - Reader Name = " + written + "\r\n"), content.constData());
        // One line end for one trace call, even in the row whose text contains CR LF.
        QCOMPARE(content.count("\r\n"), 1);
        // The signal sink hands the line on as it is.
        QCOMPARE(spy.count(), 1);
        QVERIFY(spy.at(0).at(0).toString().endsWith(text));
    }

    void escapedOnConsoleAndErrorStreams()
    {
        const Probe p = runProbe(QStringLiteral("trace-escape"));
        QVERIFY(!p.out.contains('\x1b') && !p.out.contains('\x07'));
        QVERIFY(!p.err.contains('\x1b') && !p.err.contains('\x07'));
        const QByteArray name = "Reader Name = MOX\\x1b[2J\\x1b]0;owned\\x07";
        // The separator directly before the name keeps the ERROR and FATAL lines out of this
        // count.
        QCOMPARE(p.out.count("| - " + name + "\r\n"), 1);
        QCOMPARE(p.out.count("| - ERROR: " + name + "\r\n"), 1);
        QCOMPARE(p.err.count("| - ERROR: " + name + "\r\n"), 1);
        // The fatal line, also where the process's last message repeats it.
        QCOMPARE(p.out.count("| - FATAL: " + name + "\\x0d\\x0a\r\n"), 1);
        // Searched without a line end, so that both the trace line and the repeated message count.
        QCOMPARE(p.err.count("| - FATAL: " + name + "\\x0d\\x0a"), 2);
    }

    void latin1Bytes()
    {
        const Probe p = runProbe(QStringLiteral("trace-latin1"));
        // The accented letter arrives as the single byte 0xe9, not as a two-byte UTF-8 sequence.
        QVERIFY2(p.out.endsWith("| - caf\xe9 ?\r\n"), p.out.constData());
    }
};

QTEST_GUILESS_MAIN(TstTrace)
#include "tst_trace.moc"
