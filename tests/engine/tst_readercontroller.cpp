/*
 * Runs reader steps against a simulated reader, over TCP or a pseudo terminal, and checks
 * messages, errors, states, report entries and the request frames that reached the simulator.
 * StepFixture ties simulator, graph and recordings together: a test sets the connection, adds or
 * adopts a step, calls initGraph and then runs the step. ProbeStep stands in for a real step where
 * the test must choose the work or interfere just before it. The last test needs no fixture and
 * calls init directly to check the connection settings.
 */
#include "documentationcontroller.h"
#include "qzatreaderinterface.h"
#include "readercontroller.h"
#include "stepfixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

// A reader step whose work the test chooses.
class ProbeStep : public ReaderController
{
public:
    // Succeed leaves the reader alone, ChangeAndKeep gives up the restore for its run, and Operate
    // sends a command, so its result depends on what the simulator answers.
    enum Work { Succeed, ChangeAndKeep, Operate };

    // The second text is the one that closes a run, as in "Probe Step ended with ERROR". The index
    // picks the connection record; only connectionCheck passes another one than 0.
    explicit ProbeStep(uint index = 0)
        : ReaderController(QStringLiteral("Probe"), QStringLiteral("Probe Step"), false, false,
                           false, index, 1, nullptr, nullptr)
    { }

    void showSettings() override { }

    Work work = Succeed;
    // Called in doTest once the reader is set up and before the chosen work starts. Empty by
    // default, which doTest checks, since calling an empty std::function throws.
    std::function<void()> beforeWork;
    // True only while run() is on the call stack; doTest copies it to show whether it was called
    // directly or later.
    bool insideRun = false;
    int doTestCalls = 0;
    bool doTestInsideRun = false;
    bool hadReader = false;
    QList<QPair<QString, uint>> keyInfoAtDoTest;

protected:
    // Brackets the base class run, so a doTest called straight from it would see insideRun set.
    void run() override
    {
        insideRun = true;
        ReaderController::run();
        insideRun = false;
    }

    void doTest() override
    {
        // The bookkeeping comes before beforeWork and the result, so it describes the moment the
        // step was handed its work.
        ++doTestCalls;
        doTestInsideRun = insideRun;
        hadReader = reader != nullptr;
        if (beforeWork)
            beforeWork();
        switch (work) {
        case Succeed:
            setResult(true);
            break;
        case ChangeAndKeep:
            // Cleared before setResult, so the choice already stands when the result is dealt
            // with. It is meant for this run alone: restoreFollowsEachRunsOwnChoice expects later
            // runs to restore again.
            restoreSettingsOnResult = false;
            setResult(true);
            break;
        case Operate:
            // 0 means the reader carried out the command. The error is shown before the result is
            // set, so it is recorded by the time the step has finished.
            if (reader->setAntennaPower(true) != 0) {
                showErrorMsg(QStringLiteral("Reader operation failed"));
                setResult(false);
            } else {
                setResult(true);
            }
            break;
        }
    }
};

// The request that tests count to see whether settings were restored. The comparison is on the
// whole frame, so no other request is counted with it.
const QByteArray restoreFrame = StepFixture::frame(0x03, 0x20);

} // namespace

class TstReaderController : public QObject
{
    Q_OBJECT

private:
    // Hides QObject::connect inside this class, which is why the signal connections below spell
    // out QObject::connect. Any transport other than "tcp" takes the pty.
    static bool connect(StepFixture &f, const QString &transport)
    {
        return transport == QLatin1String("tcp") ? f.connectTcp() : f.connectPty();
    }

    static void addTransports()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("tcp") << "tcp";
        QTest::newRow("pty") << "pty";
    }

private slots:
    void successfulRun_data() { addTransports(); }

    // A catalogue step through the whole road: row texts, identification, restore, report.
    void successfulRun()
    {
        QFETCH(QString, transport);
        StepFixture f;
        QVERIFY2(connect(f, transport), qPrintable(f.errorString()));
        // An ID above 2^31 shows whether the 32-bit values survive as unsigned.
        f.sim().updateState([](SimReaderState &s) {
            // 0xF0012345 is 4026606405 as unsigned; read as a signed 32-bit value it would be
            // negative and fail the decimal text checked below.
            s.readerId = 0xF0012345;
            s.readerType = 0x82000001;
            s.hardwareRevision = 0x00010002;
            s.softwareRevision = 0x00008230;
            s.bootloaderRevision = 0x00000105;
            // The read test ends by itself at its first read.
            s.tagsInField = {SimTagInField(QByteArray::fromHex("3000"))};
        });
        Controller *step = f.addStep("Test Reading");
        f.setStepValue(step, "ProceedOnFirstRead", true);
        QVERIFY(f.initGraph());
        f.startReport();

        DocumentationController *report = DocumentationController::instance();
        // The spies are attached before the run, as a QSignalSpy sees only what is emitted after
        // its construction.
        QSignalSpy keys(report, &DocumentationController::newKeyInformation);
        QSignalSpy human(report, &DocumentationController::newHumanKeyInformation);
        // -1 stands for "no result was filed", which differs from a result filed with 0 restores
        // before it.
        int restoresWhenFiled = -1;
        // Context object of the connection. The report object is not local to this test, while the
        // lambda refers to locals; the connection ends with guard, which is destroyed before them.
        QObject guard;
        QObject::connect(report, &DocumentationController::newTaskResult, &guard,
                         [&] { restoresWhenFiled = f.requests().count(restoreFrame); });

        // Drops what the setup recorded, so the lists below can be compared whole and not just
        // searched.
        f.clearRecordings();
        QVERIFY(f.runStep(step));
        const StepRecording &r = f.recording(step);
        const bool tcp = transport == QLatin1String("tcp");
        // Only the two opening lines depend on the transport; everything after them must read the
        // same for both.
        const QStringList opening = tcp
                ? QStringList{"Trying to open reader address " + f.tcpAddress(),
                              "Reader address opened..."}
                : QStringList{"Trying to open reader port " + f.ptyPath(), "Reader port opened..."};
        const QStringList expectedMessages = opening
                + QStringList{"Created reader object", "Starting Read Test\n",
                              "\nTest Reading ended with SUCCESS"};
        QCOMPARE(r.messages, expectedMessages);
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.states,
                 (QList<Controller::STATE>{Controller::Idle, Controller::Running,
                                           Controller::Succeeded}));
        // One pair of step index and result: the step finished once, with success.
        QCOMPARE(r.finished, (QList<QPair<uint, bool>>{{0u, true}}));

        // Six items, in the road's order, with their 32-bit values.
        QCOMPARE(keys.count(), 6);
        // readerID and readerIDdec carry the same number and differ only in the text made from it.
        const QList<QPair<QString, uint>> expected{
                {"readerID", 0xF0012345u},         {"readerIDdec", 0xF0012345u},
                {"readerType", 0x82000001u},       {"bootloaderRevision", 0x00000105u},
                {"hardwareRevision", 0x00010002u}, {"softwareRevision", 0x00008230u},
        };
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(keys.at(i).at(0).toString(), expected.at(i).first);
            QCOMPARE(keys.at(i).at(1).toUInt(), expected.at(i).second);
        }
        // Entry 1 is readerIDdec, whose readable form is the decimal number 4026606405.
        QCOMPARE(human.at(1).at(0).toString(), QString("Reader Serial Dec"));
        QCOMPARE(human.at(1).at(1).toString(), QString("4026606405"));

        // The restore was already sent when the result was filed, and the total after the run is
        // still 1, so none followed. Both checks are needed: the first fixes the order, the second
        // the number.
        QCOMPARE(restoresWhenFiled, 1);
        QCOMPARE(f.requests().count(restoreFrame), 1);

        const ReportFile file = f.finishReport();
        QVERIFY2(file.valid, qPrintable(file.error));
        // The file holds the values as lowercase hex padded to eight digits: 0x8230 becomes
        // "00008230".
        QCOMPARE(file.reader.value("readerID"), QString("f0012345"));
        QCOMPARE(file.reader.value("softwareRevision"), QString("00008230"));
        QCOMPARE(file.tasks.size(), 1);
        // The task is filed under the step's key, not under its display name "Test Reading".
        QCOMPARE(file.tasks.at(0).name, QString("ReadTest"));
        QVERIFY(file.tasks.at(0).result);
    }

    void doTestRunsFromTheEventLoop()
    {
        StepFixture f;
        QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
        auto *probe = new ProbeStep;
        f.adoptStep(probe);
        QVERIFY(f.initGraph());
        // start() is used in place of runStep(), because the test has to look at the step between
        // the return of run() and the end of its work.
        f.start(probe);
        // run() has returned; the work waits for the event loop.
        QCOMPARE(probe->doTestCalls, 0);
        QCOMPARE(probe->state, Controller::Running);
        QVERIFY(f.waitForFinished(probe));
        QCOMPARE(probe->doTestCalls, 1);
        // The call count alone would not rule out a nested call from run(); the copied flag does.
        QVERIFY(!probe->doTestInsideRun);
        QVERIFY(probe->hadReader);
    }

    // Started again before the event loop ran (the run loop re-enters on operator clicks):
    // one piece of work, one result, no reader left behind.
    void startedAgainBeforeItsWork()
    {
        StepFixture f;
        QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
        auto *probe = new ProbeStep;
        f.adoptStep(probe);
        QVERIFY(f.initGraph());
        f.clearRecordings();
        f.start(probe);
        // The event loop has had no turn since the first start, so that work is still waiting when
        // this call comes in.
        f.start(probe);
        QVERIFY(f.waitForFinished(probe));
        // Gives the event loop another 50 ms, so that a second queued piece of work would show up
        // in the counts below.
        QTest::qWait(50);
        QCOMPARE(probe->doTestCalls, 1);
        QCOMPARE(f.recording(probe).finished.size(), 1);
        // A reader object is a child of its step while in use, so a leftover from the first start
        // would be found here.
        QVERIFY(probe->findChildren<QzatReaderInterface *>().isEmpty());
    }

    // A step that keeps its change sends no restore; the next run of the same step restores
    // again unless it keeps its change once more.
    void restoreFollowsEachRunsOwnChoice()
    {
        StepFixture f;
        QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
        auto *probe = new ProbeStep;
        f.adoptStep(probe);
        QVERIFY(f.initGraph());

        // The same probe is run three times on purpose, since a choice that stuck to the object
        // would only show in a later run.
        probe->work = ProbeStep::ChangeAndKeep;
        QVERIFY(f.runStep(probe));
        QCOMPARE(f.requests().count(restoreFrame), 0);

        // A failed run after a kept change must still undo what it did.
        f.sim().clearRecording();
        probe->work = ProbeStep::Operate;
        // Answers the one matching request with a failure, which makes setAntennaPower return
        // nonzero. The script is used up by then, so the next run meets a normal reader.
        f.sim().scriptOnce(0x03, 0x03, SimResponse::failure(0x01));
        QVERIFY(!f.runStep(probe));
        QCOMPARE(f.recording(probe).errors.constLast(),
                 QString("\nERROR: Reader operation failed"));
        // The first run cleared restoreSettingsOnResult; one frame here shows that the flag was
        // set again for this run and that a failed result restores too.
        QCOMPARE(f.requests().count(restoreFrame), 1);

        f.sim().clearRecording();
        probe->work = ProbeStep::Succeed;
        QVERIFY(f.runStep(probe));
        QCOMPARE(f.requests().count(restoreFrame), 1);
    }

    void failuresOnTheRoad_data()
    {
        QTest::addColumn<uint>("interfaceType");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("error");
        // The error texts differ by how far the attempt got: "Could not work with" is for an
        // address refused as it is written, "Could not open" for one that was tried and failed.
        QTest::newRow("host is a name") << 1u << ""
                                        << "localhost:52460"
                                        << "Trying to open reader address localhost:52460"
                                        << "Could not work with reader address localhost:52460";
        QTest::newRow("host is empty") << 1u << ""
                                       << ":52460"
                                       << "Trying to open reader address :52460"
                                       << "Could not work with reader address :52460";
        QTest::newRow("colon without port gives port 0")
                << 1u << ""
                << "127.0.0.1:"
                << "Trying to open reader address 127.0.0.1:"
                << "Could not open reader address 127.0.0.1:";
        // Interface type 0 uses the port and type 1 the address; the unused column stays empty in
        // these rows.
        QTest::newRow("missing serial port")
                << 0u << "/dev/sorvane-no-such-port"
                << ""
                << "Trying to open reader port /dev/sorvane-no-such-port"
                << "Could not open Reader port";
        QTest::newRow("COM name without such a device") << 0u << "COM97"
                                                        << ""
                                                        << "Trying to open reader port COM97"
                                                        << "Could not open Reader port";
        // Both port and address are filled, so only the type 7 can be the reason for the failure.
        // No opening line is expected, as nothing is tried; the null opening tells the test to
        // leave it out.
        QTest::newRow("unknown interface")
                << 7u << "COM1"
                << "1.2.3.4" << QString() << "Could not determine set device";
    }

    void failuresOnTheRoad()
    {
        QFETCH(uint, interfaceType);
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(QString, opening);
        QFETCH(QString, error);
        StepFixture f;
        // Sets the connection by hand instead of through connectTcp() or connectPty(), so the
        // simulator plays no part in these runs.
        f.setBaseConnection(interfaceType, port, address);
        auto *probe = new ProbeStep;
        f.adoptStep(probe);
        QVERIFY(f.initGraph());
        f.startReport();
        f.clearRecordings();

        QVERIFY(!f.runStep(probe));
        const StepRecording &r = f.recording(probe);
        QStringList messages;
        if (!opening.isEmpty())
            messages << opening;
        messages << "\nProbe Step ended with ERROR";
        QCOMPARE(r.messages, messages);
        QCOMPARE(r.errors, QStringList{"\nERROR: " + error});
        // Failed is expected twice: each report of the state is recorded, even if it does not
        // change. The whole sequence is compared, so one report fewer fails as well.
        QCOMPARE(r.states,
                 (QList<Controller::STATE>{Controller::Idle, Controller::Running,
                                           Controller::Failed, Controller::Failed}));
        QCOMPARE(probe->doTestCalls, 0);
        // The failed result is filed; nothing identified the reader.
        const QList<TaskRecord> tasks = DocumentationController::instance()->taskRecords();
        // A step that never reached its work still leaves a task in the report, marked as failed.
        QCOMPARE(tasks.size(), 1);
        QVERIFY(!tasks.at(0).result);
        QVERIFY(DocumentationController::instance()->keyInformationTexts().isEmpty());
    }

    void readerThatDoesNotAnswer()
    {
        StepFixture f;
        QVERIFY2(f.connectPty(), qPrintable(f.errorString()));
        // Silenced after the connection is set up, so the port itself opens and the failure comes
        // from the missing answers; hence an error text other than those for a port that cannot be
        // opened.
        f.sim().goSilent();
        auto *probe = new ProbeStep;
        f.adoptStep(probe);
        QVERIFY(f.initGraph());
        f.clearRecordings();

        QVERIFY(!f.runStep(probe));
        QCOMPARE(f.recording(probe).errors,
                 QStringList{"\nERROR: Could not initialize reader interface"});
        QCOMPARE(probe->doTestCalls, 0);
        // At least one request went out, so the step did try to talk to the reader. No restore
        // follows, as there was no initialized reader to restore.
        QVERIFY(f.requests().size() > 0);
        QCOMPARE(f.requests().count(restoreFrame), 0);
    }

    void readerThatVanishesMidStep_data()
    {
        QTest::addColumn<QString>("transport");
        // Only TCP has a line that the simulator can drop; for the pty, silence is the one way to
        // vanish here.
        QTest::addColumn<bool>("dropLine");
        QTest::newRow("tcp line dropped") << "tcp" << true;
        QTest::newRow("tcp reader silent") << "tcp" << false;
        QTest::newRow("pty reader silent") << "pty" << false;
    }

    // The step ends with its error within the library's timeouts, and lets go of the reader.
    void readerThatVanishesMidStep()
    {
        QFETCH(QString, transport);
        QFETCH(bool, dropLine);
        StepFixture f;
        QVERIFY2(connect(f, transport), qPrintable(f.errorString()));
        auto *probe = new ProbeStep;
        probe->work = ProbeStep::Operate;
        // Runs inside doTest, after initialization has succeeded, so the loss hits the antenna
        // command and not the opening. f is captured by reference and must outlive the run;
        // dropLine is copied.
        probe->beforeWork = [&f, dropLine] {
            if (dropLine) {
                f.sim().dropClient();
                // Waits up to 10 seconds for the client to be gone, so the command that follows
                // cannot slip through on the old connection.
                f.sim().waitForNoClient(10000);
            } else {
                f.sim().goSilent();
            }
        };
        f.adoptStep(probe);
        QVERIFY(f.initGraph());
        f.clearRecordings();

        // Allows 60 seconds, as the command has to run into the library's own timeouts before the
        // step can fail.
        QVERIFY(!f.runStep(probe, 60000));
        QCOMPARE(f.recording(probe).errors, QStringList{"\nERROR: Reader operation failed"});
        QCOMPARE(f.recording(probe).finished.size(), 1);
        QVERIFY(probe->findChildren<QzatReaderInterface *>().isEmpty());
    }

    void connectionCheck_data()
    {
        QTest::addColumn<uint>("interfaceType");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<uint>("index");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("messages");
        // One text serves all three failing rows: missing port, missing address and missing record
        // are reported alike.
        const QString missing
                = "\nERROR: Settings invalid or missing\nReader connection is not set. \n";
        QTest::newRow("serial") << 0u << "COM7"
                                << "" << 0u << true
                                << QStringList{"Settings:", " Reader Interface:     SERIAL",
                                               " Reader Port:          COM7"};
        QTest::newRow("tcp") << 1u << ""
                             << "10.0.0.7:52460" << 0u << true
                             << QStringList{"Settings:", " Reader Interface:     TCP",
                                            " Reader Address:       10.0.0.7:52460"};
        // A type other than 0 and 1 needs neither port nor address: both are empty here and init
        // still succeeds.
        QTest::newRow("other interface passes")
                << 3u << ""
                << "" << 0u << true << QStringList{"Settings:", " Reader Interface:     UNKNOWN"};
        // The value of the other interface is filled in on purpose: an address does not make up
        // for a missing port, nor a port for a missing address.
        QTest::newRow("serial without port") << 0u << ""
                                             << "10.0.0.7" << 0u << false << QStringList{missing};
        QTest::newRow("tcp without address") << 1u << "COM7"
                                             << "" << 0u << false << QStringList{missing};
        // The test creates one record, so index 1 points past the end even though a port is set.
        QTest::newRow("index without record") << 0u << "COM7"
                                              << "" << 1u << false << QStringList{missing};
    }

    void connectionCheck()
    {
        QFETCH(uint, interfaceType);
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(uint, index);
        QFETCH(bool, ok);
        QFETCH(QStringList, messages);
        GlobalSettings globals;
        globals.setReaderInterface(interfaceType);
        globals.setReaderPort(port);
        globals.setReaderAddress(address);
        // Makes exactly one connection record, which leaves index 0 valid and index 1 without a
        // record.
        globals.resize(1);
        // Only there because init takes a graph file; the test stores nothing in it.
        QSettings graph(QDir::temp().filePath("unused.ini"), QSettings::IniFormat);
        ProbeStep probe(index);
        QStringList lines;
        // Messages and errors go into the same list, so their order among each other is checked
        // too. Both are connected before init, which already emits them.
        QObject::connect(&probe, &Controller::message, [&](const QString &m) { lines << m; });
        QObject::connect(&probe, &Controller::errorMsg, [&](const QString &m) { lines << m; });
        QCOMPARE(probe.init(QDir::temp(), &graph, &globals), ok);
        QCOMPARE(lines, messages);
        QCOMPARE(probe.state, ok ? Controller::Idle : Controller::Failed);
    }
};

QTEST_MAIN(TstReaderController)
#include "tst_readercontroller.moc"
