// The window closed during a run, as a window manager closes it (through the platform's close,
// which Qt drops while a modal window blocks the main one): the run stops at the first point it
// can, no question is put and none is answered, the step that was running is not filed, and
// the program ends once the run has ended, with the record holding the steps that had ended.
// Graphs run on the simulated reader over TCP through the application object.
#include "controller.h"
#include "documentationcontroller.h"
#include "graphrunfixture.h"
#include "plotjudge.h"
#include "ptypair.h"
#include "qzatprogressdialog.h"
#include "scriptedquestions.h"
#include "simanalyzerthread.h"
#include "simreader.h"
#include "sorvanetestcase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

const QString standin = QStringLiteral(TOOLS_BIN_DIR "/standin");
// What the waits after a close last (the pauses, the test pattern, the outside program): far
// longer than a stop takes to end them, and short enough for a wait that lost its stop to fail
// its own row soon, by name. A program that ends this long after its close has waited one out.
const int lostStopMs = 10000;
// The reader object's own end (inventory off, ...), and the end of every reader step: the
// restore command (which sets the heartbeat again), then the reader object's end.
const QStringList readerEnd{"50-02", "03-03"};
const QStringList release = QStringList{"03-20", "03-02"} + readerEnd;
const QString saveQuestion
        = QStringLiteral("Save Changes: Settings changed. Do you want to save changes?");

// The close of a window manager's close button, from any thread: it reaches the window when
// the program next handles its events.
void closeLater(QWidget *window)
{
    const QPointer<QWidget> target(window);
    QMetaObject::invokeMethod(
            window,
            [target] {
                if (target && target->windowHandle())
                    target->windowHandle()->close();
            },
            Qt::QueuedConnection);
}

// "gg-ii" of every command the station sent (interrupt answers left out).
QStringList commands(const SimReader &sim)
{
    QStringList list;
    for (const QByteArray &wire : sim.receivedFrames()) {
        if (quint8(wire.at(4)) != SimFrame::InterruptGroup)
            list << QString::asprintf("%02X-%02X", quint8(wire.at(4)), quint8(wire.at(5)));
    }
    return list;
}

// The commands after the n-th one named command.
QStringList commandsAfter(const SimReader &sim, const QString &command, int n)
{
    const QStringList all = commands(sim);
    int at = -1;
    for (int seen = 0; seen < n;) {
        at = all.indexOf(command, at + 1);
        if (at < 0)
            return {QStringLiteral("(no %1 #%2)").arg(command).arg(n)};
        ++seen;
    }
    return all.mid(at + 1);
}

// Expected commands after the close: exactly these, or, after a leading "...", the rest of an
// identification (no restore command among it) ending so.
bool sentAfterClose(const QStringList &sent, const QStringList &expected)
{
    if (expected.value(0) != QLatin1String("..."))
        return sent == expected;
    const QStringList tail = expected.mid(1);
    const int rest = sent.size() - tail.size();
    return rest >= 0 && sent.mid(rest) == tail && !sent.mid(0, rest).contains("03-20");
}

// The stand-in program, for the step that starts it: it notes its start in a file of its own
// and ends once let end, or after lostStopMs.
class StandInProgram
{
public:
    explicit StandInProgram(bool endsWhenLet)
    {
        qputenv("STANDIN_RECORD", QFile::encodeName(started));
        if (endsWhenLet)
            qputenv("STANDIN_WAIT_FILE", QFile::encodeName(release));
        else
            qputenv("STANDIN_WAIT_MS", QByteArray::number(lostStopMs));
    }

    // The window is closed as soon as the program runs.
    void closeOnceRunning(QWidget *window)
    {
        QObject::connect(&poll, &QTimer::timeout, &poll, [this, window] {
            if (QFile::exists(started)) {
                poll.stop();
                closeLater(window);
            }
        });
        poll.start(5);
    }
    void letEnd() const { QFile(release).open(QIODevice::WriteOnly); }

private:
    QTemporaryDir files;
    const QString started = files.filePath("started");
    const QString release = files.filePath("release");
    QTimer poll;
};

QStringList taskResults(const ReportFile &file)
{
    QStringList names;
    for (const ReportTask &task : file.tasks)
        names << task.name + QString::number(task.index) + (task.result ? ":1" : ":0");
    return names;
}

} // namespace

class tst_SorvaneClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void closedWhileTheStationWaitsOnTheReader_data();
    void closedWhileTheStationWaitsOnTheReader();
    void closedDuringABlockingStepEndsAfterIt_data();
    void closedDuringABlockingStepEndsAfterIt();
    void closedBetweenStepsEndsAtOnce_data();
    void closedBetweenStepsEndsAtOnce();
    void closedInAShortPowerOffPause_data();
    void closedInAShortPowerOffPause();
    void closedInTheReplugWait_data();
    void closedInTheReplugWait();
    void closedWhileAnOutsideProgramRuns_data();
    void closedWhileAnOutsideProgramRuns();
    void saveQuestionComesOnceTheRunHasEnded_data();
    void saveQuestionComesOnceTheRunHasEnded();

private:
    // "Switch To USART" and then tasks, on the simulated reader over TCP, the steps' keys as
    // given, no pauses, and what more sets; opened by the fixture's application object.
    bool openLine(GraphRunFixture &g, const QStringList &tasks, const QMap<QString, QVariant> &keys,
                  const std::function<void(Sorvane::Settings *)> &more = nullptr);
    // From the start of the step at index on, the run's pauses last lostStopMs.
    void longPausesFrom(GraphRunFixture &g, int index);
    // The simulated reader answers command with reply, and at its n-th request the window is
    // closed: the close arrives while the station waits for that reply.
    void closeAtRequest(GraphRunFixture &g, const QString &command, int n, const QByteArray &reply);
    // The program's event loop, with start called from it first, until a close has ended it:
    // why it did not end as it should (empty when it did): not at all, with the run under way,
    // or so late after the close that a wait after it must have lost the stop.
    static QString endsSoonAfterTheClose(GraphRunFixture &g, const std::function<void()> &start);
    // Start All, then the program's event loop until the close has ended it; the record it
    // wrote, read back (invalid when there is not exactly one).
    ReportFile runUntilClosed(GraphRunFixture &g);

    SimReader sim;
    quint16 simPort = 0;
    QList<QPair<quint8, quint8>> handled;
};

void tst_SorvaneClose::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Parvion GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QVERIFY(QFileInfo(standin).isExecutable());
    simPort = sim.listenTcp();
    QVERIFY(simPort != 0);
}

void tst_SorvaneClose::cleanup()
{
    for (const auto &command : qAsConst(handled))
        sim.removeHandler(command.first, command.second);
    handled.clear();
    sim.clearRecording();
    sim.setState(SimReaderState());
    for (const char *name : {"STANDIN_RECORD", "STANDIN_WAIT_MS", "STANDIN_WAIT_FILE"})
        qunsetenv(name);
}

bool tst_SorvaneClose::openLine(GraphRunFixture &g, const QStringList &tasks,
                                const QMap<QString, QVariant> &keys,
                                const std::function<void(Sorvane::Settings *)> &more)
{
    return g.create(QStringList{"Switch To USART"} + tasks,
                    [&](Sorvane::Settings *s) {
                        s->baseConnection.interface = 1;
                        s->baseConnection.address = QStringLiteral("127.0.0.1:%1").arg(simPort);
                        s->longWaitTime = s->shortWaitTime = 0;
                        if (more)
                            more(s);
                    })
            && g.fillSteps(keys) && g.reload();
}

void tst_SorvaneClose::longPausesFrom(GraphRunFixture &g, int index)
{
    Sorvane *app = g.app();
    connect(app->graphSteps().at(index), &Controller::stateChanged, app,
            [app](Controller::STATE state) {
                if (state == Controller::Running)
                    app->runSettings().shortWaitTime = app->runSettings().longWaitTime = lostStopMs;
            });
}

void tst_SorvaneClose::closeAtRequest(GraphRunFixture &g, const QString &command, int n,
                                      const QByteArray &reply)
{
    const quint8 group = quint8(command.left(2).toUInt(nullptr, 16));
    const quint8 id = quint8(command.mid(3, 2).toUInt(nullptr, 16));
    handled << qMakePair(group, id);
    auto calls = std::make_shared<std::atomic<int>>(0);
    QWidget *window = g.app()->mainWindow();
    sim.setHandler(group, id, [=](const SimFrame &, SimReaderContext &) {
        if (++*calls == n)
            closeLater(window);
        return SimResponse::reply(reply);
    });
}

QString tst_SorvaneClose::endsSoonAfterTheClose(GraphRunFixture &g,
                                                const std::function<void()> &start)
{
    QElapsedTimer sinceClose;
    const QMetaObject::Connection closed
            = connect(g.app()->mainWindow(), &SorvaneWindow::aboutToClose, g.app(), [&] {
                  if (!sinceClose.isValid())
                      sinceClose.start();
              });
    const bool ended = GraphRunFixture::closedInEventLoop(start);
    disconnect(closed);
    if (!ended)
        return QStringLiteral("the close did not end the program");
    if (g.app()->isRunning())
        return QStringLiteral("the program ended with the run under way");
    if (!sinceClose.isValid())
        return QStringLiteral("the program ended without a close");
    if (sinceClose.elapsed() >= lostStopMs)
        return QStringLiteral("the program ended %1 ms after the close: a wait lost the stop")
                .arg(sinceClose.elapsed());
    return QString();
}

ReportFile tst_SorvaneClose::runUntilClosed(GraphRunFixture &g)
{
    const QString failure = endsSoonAfterTheClose(g, [&] { g.app()->startAllRequest(); });
    if (!failure.isEmpty()) {
        ReportFile none;
        none.error = failure;
        return none;
    }
    if (DocumentationController::instance()->isRecording()) {
        ReportFile none;
        none.error = QStringLiteral("the record was not written");
        return none;
    }
    return g.report();
}

// Closed while the station waits for a reader's reply. The measurements process events
// between their commands: the close is taken at the next of them, the step ends there and its
// plot never opens. Before a question or an operator window the close is taken as well, since
// Qt drops a close once a window blocks the main one: nothing is asked.
void tst_SorvaneClose::closedWhileTheStationWaitsOnTheReader_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("command"); // the close comes while the station waits for it
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("afterClose");

    // A level of 0 dB at every point: length 3, the three bytes, status first.
    const QByteArray point = QByteArray::fromHex("0003010001");
    QTest::newRow("reflected power sweep, third point")
            << "Measure Reflected Power (MOX)"
            << QVariantMap{{"ReflectedPower_1/StartFrequency", 865},
                           {"ReflectedPower_1/StopFrequency", 869},
                           {"ReflectedPower_1/Steps", 0.25}}
            << "F0-02" << 3 << point << release;
    // The pattern would stay on the air for an hour: the carrier goes off, the release follows.
    // (The first inventory command is the first step's own end.)
    QTest::newRow("spectrum measurement, test pattern")
            << "Spectrum Analyzer Hameg (MOX)"
            << QVariantMap{{"SpectrumAnalyzer_1/TestPattern", 0},
                           {"SpectrumAnalyzer_1/Timeout", lostStopMs}}
            << "50-02" << 2 << QByteArray(1, '\0') << QStringList{"50-02"} + release;
    // The register, read as the step connects, has a bit set (asked about even with
    // ProceedOnZero): the rest of the connection and the reader's end follow; the step changed
    // nothing to restore.
    QTest::newRow("status register check, a bit set")
            << "Check Status Register" << QVariantMap{{"CheckStatusReg_1/ProceedOnZero", true}}
            << "01-08" << 2 << QByteArray::fromHex("0000000000000010")
            << QStringList{"..."} + readerEnd;
    // Its window starts the inventory before it shows: stopped again, then the release.
    QTest::newRow("read test") << "Test Reading" << QVariantMap{} << "50-02" << 2
                               << QByteArray(1, '\0') << QStringList{"50-02"} + release;
    // Its window switches the outputs off before it shows; the step sends no restore.
    QTest::newRow("GPO test") << "Test GPO" << QVariantMap{{"GPOTest_1/GpoMask", 0x0C}} << "05-05"
                              << 1 << QByteArray(1, '\0') << readerEnd;
    // Closed while a settings step still identifies the reader, which blocks: its work never
    // starts, so nothing of it reaches the reader and there is nothing to restore.
    QTest::newRow("antenna count, closed in the identification")
            << "Set Antenna Count Settings (MOX)"
            << QVariantMap{{"AntennaCountSettings_1/AntennaCount", 2}} << "01-08" << 2
            << QByteArray(8, '\0') << QStringList{"..."} + readerEnd;
}

void tst_SorvaneClose::closedWhileTheStationWaitsOnTheReader()
{
    QFETCH(QString, task);
    QFETCH(QVariantMap, keys);
    QFETCH(QString, command);
    QFETCH(int, at);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, afterClose);
    PtyPair analyzerLine;
    QVERIFY(analyzerLine.start());
    SimAnalyzerThread analyzer(analyzerLine.first());
    QVERIFY2(analyzer.startAndWait(), qPrintable(analyzer.errorString()));
    keys.insert("SpectrumAnalyzer_1/SpecciPort", analyzerLine.second());

    GraphRunFixture g;
    QVERIFY2(openLine(g, {task}, keys), qPrintable(g.errorString()));
    longPausesFrom(g, 1);
    closeAtRequest(g, command, at, reply);
    ScriptedQuestions questions({true});
    // A plot, a step's window or a box: none may open.
    QStringList windows;
    whenModal(g.app(), [&](QWidget *modal) {
        windows << modal->windowTitle();
        modal->close();
    });

    const ReportFile file = runUntilClosed(g);
    QVERIFY2(file.valid, qPrintable(file.error));
    QCOMPARE(taskResults(file), QStringList{"SwitchToUsart0:1"});
    QCOMPARE(questions.asked().size(), 0);
    QCOMPARE(windows, QStringList());
    const QStringList sent = commandsAfter(sim, command, at);
    QVERIFY2(sentAfterClose(sent, afterClose), qPrintable(sent.join(' ')));
    QCOMPARE(g.states().at(1), Controller::Idle);
}

// A step of blocking reader calls processes no events: closed in the middle of its work, it
// runs to its end and is filed with the reader's own result; the program ends right after
// it, without the (endless) pause and without the next step.
void tst_SorvaneClose::closedDuringABlockingStepEndsAfterIt_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("afterClose");
    QTest::addColumn<QString>("filed");

    // The attenuation, then the permanent save; the change is kept: no restore command.
    QTest::newRow("permanent settings")
            << "Set Settings Permanent"
            << QVariantMap{{"SetSettingsPerm_1/SetAttenuation", true},
                           {"SetSettingsPerm_1/Attenuation", 5}}
            << "02-81" << QStringList{"03-21", "50-02", "03-03"} << "SetSettingsPerm1:1";
    // The antenna count, then the restore command and the reader's end.
    QTest::newRow("MOX antenna count") << "Set Antenna Count Settings (MOX)"
                                       << QVariantMap{{"AntennaCountSettings_1/AntennaCount", 2}}
                                       << "03-30" << release << "AntennaCountSettings1:1";
}

void tst_SorvaneClose::closedDuringABlockingStepEndsAfterIt()
{
    QFETCH(QString, task);
    QFETCH(QVariantMap, keys);
    QFETCH(QString, command);
    QFETCH(QStringList, afterClose);
    QFETCH(QString, filed);
    sim.updateState([](SimReaderState &s) {
        s.params.insert(0xFF05, QByteArray(1, 4)); // the largest antenna count
    });
    GraphRunFixture g;
    QVERIFY2(openLine(g, {task, "Switch To USART"}, keys), qPrintable(g.errorString()));
    longPausesFrom(g, 1);
    closeAtRequest(g, command, 1, QByteArray(1, '\0'));

    const ReportFile file = runUntilClosed(g);
    QVERIFY2(file.valid, qPrintable(file.error));
    QCOMPARE(taskResults(file), (QStringList{"SwitchToUsart0:1", filed}));
    const QStringList sent = commandsAfter(sim, command, 1);
    QVERIFY2(sentAfterClose(sent, afterClose), qPrintable(sent.join(' ')));
    QCOMPARE(g.states().at(2), Controller::Idle);
}

// Closed in the pause after a step, or as a flashing step ends, just before the replug
// question (which would block the window and drop the close): the run ends there at once,
// with nothing asked and no further step. (The replug wait and a power-off pause of more than
// 200 ms show a modal window of their own, which drops the close as a question does.)
void tst_SorvaneClose::closedBetweenStepsEndsAtOnce_data()
{
    QTest::addColumn<QStringList>("tasks"); // after "Switch To USART"; the close comes as the
                                            // last of them is filed
    QTest::addColumn<QStringList>("filed");

    QTest::newRow("the pause after a step")
            << QStringList{"Switch To USART"} << QStringList{"SwitchToUsart0:1"};
    QTest::newRow("before the replug question")
            << QStringList{"Flash with SamBa", "Switch To USART"}
            << QStringList{"SwitchToUsart0:1", "SamBa1:1"};
}

void tst_SorvaneClose::closedBetweenStepsEndsAtOnce()
{
    QFETCH(QStringList, tasks);
    QFETCH(QStringList, filed);
    GraphRunFixture g;
    QVERIFY2(openLine(g, tasks, sambaKeys(g.dir(), 1)), qPrintable(g.errorString()));
    longPausesFrom(g, filed.size() - 1);
    QWidget *window = g.app()->mainWindow();
    auto results = std::make_shared<int>(0);
    connect(DocumentationController::instance(), &DocumentationController::newTaskResult, g.app(),
            [=] {
                if (++*results == filed.size())
                    closeLater(window);
            });

    const ReportFile file = runUntilClosed(g);
    QVERIFY2(file.valid, qPrintable(file.error));
    QCOMPARE(taskResults(file), filed);
    QCOMPARE(g.boxes(), QStringList());
    QCOMPARE(g.states().last(), Controller::Idle);
    // The first step's end, and no further connection.
    QCOMPARE(commandsAfter(sim, "03-FD", 1), readerEnd);
}

// A power-off time of 200 ms or less shows no window, so a close in it is taken: the power
// comes back on, as after every cycle, and the run ends there, without the replug question and
// without the next step. A power switch that refuses to switch on again is not asked about
// either: the program ends.
void tst_SorvaneClose::closedInAShortPowerOffPause_data()
{
    QTest::addColumn<bool>("powerOnRefused");
    QTest::newRow("power back on") << false;
    QTest::newRow("power-on refused") << true;
}

void tst_SorvaneClose::closedInAShortPowerOffPause()
{
    QFETCH(bool, powerOnRefused);
    SimReader power;
    const QString powerPort = power.openPty();
    QVERIFY(!powerPort.isEmpty());
    GraphRunFixture g;
    QVERIFY2(openLine(g, {"Flash with SamBa", "Switch To USART"}, sambaKeys(g.dir(), 1),
                      [&](Sorvane::Settings *s) {
                          s->hardwarePowerControlEnabled = true;
                          s->hardwarePowerOffTime = 200;
                          s->zatReaderGpoPort = powerPort;
                          s->zatReaderGpoPowerPin = 2;
                      }),
             qPrintable(g.errorString()));
    // Closed as the power goes off: the close arrives in the pause that follows.
    QWidget *window = g.app()->mainWindow();
    auto poweredOff = std::make_shared<std::atomic<bool>>(false);
    power.setHandler(0x05, 0x06, [window, poweredOff](const SimFrame &, SimReaderContext &) {
        *poweredOff = true;
        closeLater(window);
        return SimResponse::reply(QByteArray(1, '\0'));
    });
    if (powerOnRefused) {
        power.setHandler(0x05, 0x05, [poweredOff](const SimFrame &, SimReaderContext &) {
            return *poweredOff ? SimResponse::failure(0x01) : SimResponse::ok();
        });
    }

    const ReportFile file = runUntilClosed(g);
    QVERIFY2(file.valid, qPrintable(file.error));
    QCOMPARE(taskResults(file), (QStringList{"SwitchToUsart0:1", "SamBa1:1"}));
    QCOMPARE(g.boxes(), QStringList());
    // Power on, then the release (a set with no output) and the power-switch reader's end.
    QCOMPARE(commandsAfter(power, "05-06", 1), QStringList({"05-05", "05-05"}) + readerEnd);
    QCOMPARE(commandsAfter(sim, "03-FD", 1), readerEnd);
}

// Closed while the station watches the serial ports for the replugged reader: the watch
// ends at its next look at the stop and says nothing of a timeout, also when its time was up
// as the close came. The watch's window is modal, so the close is the window's own, made as
// the watch looks at the port list.
void tst_SorvaneClose::closedInTheReplugWait_data()
{
    QTest::addColumn<int>("closeAtLook");
    QTest::addColumn<bool>("timeIsUp"); // the watch's limit has passed as the close comes

    QTest::newRow("while it watches") << 2 << false;
    QTest::newRow("as its time is up") << 1 << true;
}

void tst_SorvaneClose::closedInTheReplugWait()
{
    QFETCH(int, closeAtLook);
    QFETCH(bool, timeIsUp);
    GraphRunFixture g;
    QVERIFY2(g.create({"Flash with SamBa", "Switch To USART"},
                      [&](Sorvane::Settings *s) {
                          s->baseConnection.interface = 0;
                          s->baseConnection.port = QStringLiteral("COM7");
                          s->detectSerialReplugAutomatically = true;
                          s->shortWaitTime = 0;
                          // The watch lasts five times this.
                          s->longWaitTime = timeIsUp ? 0 : lostStopMs / 5;
                      })
                     && g.fillSteps(sambaKeys(g.dir(), 0)) && g.reload(),
             qPrintable(g.errorString()));
    QWidget *window = g.app()->mainWindow();
    int looks = 0;
    int looksAfterClose = 0;
    g.app()->setPortListProvider([&] {
        QList<QzatSerialPortEntry> ports{QzatSerialPortEntry("COM7", QString(), 0, 0)};
        if (++looks > closeAtLook) {
            // Back: a watch that lost the stop ends here all the same.
            ++looksAfterClose;
        } else if (looks == closeAtLook) {
            window->close();
            if (timeIsUp)
                QThread::msleep(2); // the limit of 0 ms has passed at this look
            ports.clear();
        } else if (looks > 1) {
            ports.clear();
        }
        return ports;
    });

    const QString failure = endsSoonAfterTheClose(g, [&] { g.app()->startAllRequest(); });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(looksAfterClose, 0);
    QCOMPARE(g.boxes(), QStringList());
    QCOMPARE(g.states(), (QList<Controller::STATE>{Controller::Succeeded, Controller::Idle}));
}

// A step that waits for an outside program or port: the configuration program and the
// EEPROM console end with the run at once (the program is ended with the step). A flashing
// tool is left to finish, so that no board is left half written: the window goes, the step
// still runs, a window says so meanwhile, and the program ends only when the tool has. None
// of them is filed. A second close meanwhile changes nothing: one window says so, and it goes
// with the run.
void tst_SorvaneClose::closedWhileAnOutsideProgramRuns_data()
{
    QTest::addColumn<QString>("task");
    QTest::addColumn<QString>("waitText"); // the window's text while the program waits
    QTest::addColumn<bool>("closedAgain"); // once more while that window is up

    const QString bossa = "BOSSA is still flashing the board. The program ends when BOSSA has "
                          "ended, at the latest 10 minutes after its start.";
    QTest::newRow("configuration program") << "Open in Quillon" << QString() << false;
    QTest::newRow("EEPROM console") << "Clear EEPROM" << QString() << false;
    QTest::newRow("BOSSA") << "Flash with Bossa" << bossa << false;
    QTest::newRow("SAM-BA")
            << "Flash with SamBa"
            << "SAM-BA is still flashing the board. The program ends when SAM-BA has ended, at "
               "the latest 10 minutes after its start."
            << false;
    QTest::newRow("BOSSA, closed again") << "Flash with Bossa" << bossa << true;
}

void tst_SorvaneClose::closedWhileAnOutsideProgramRuns()
{
    QFETCH(QString, task);
    QFETCH(QString, waitText);
    QFETCH(bool, closedAgain);
    StandInProgram program(!waitText.isEmpty());
    // A console that never answers.
    PtyPair console;
    QVERIFY(console.start());

    GraphRunFixture g;
    QMap<QString, QVariant> keys = sambaKeys(g.dir(), 1);
    keys.insert("Quillon_1/Quillon", standin);
    keys.insert("Quillon_1/QuerySuccess", true);
    keys.insert("ClearEeprom_1/ReaderPort", console.second());
    keys.insert("BOSSA_1/Path",
                QDir(QCoreApplication::applicationDirPath()).relativeFilePath(standin));
    keys.insert("BOSSA_1/Connection", "COM7");
    keys.insert("BOSSA_1/Bootloader", "boot.bin");
    QVERIFY2(openLine(g, {task}, keys), qPrintable(g.errorString()));
    longPausesFrom(g, 1);
    ScriptedQuestions questions({true});
    QStringList errors;
    Controller *step = g.app()->graphSteps().at(1);
    connect(step, &Controller::errorMsg, this, [&](const QString &text) { errors << text; });
    // Closed once the program runs, or once the EEPROM step waits for its answer.
    QWidget *window = g.app()->mainWindow();
    program.closeOnceRunning(window);
    connect(step, &Controller::message, this, [&](const QString &text) {
        if (text.startsWith("Clear EEPROM started"))
            closeLater(window);
    });
    QString shown;
    bool heldOn = false; // the window gone, the step still under way
    whenModal(g.app(), [&](QWidget *modal) {
        shown = modal->findChild<QLabel *>("label") ? modal->findChild<QLabel *>("label")->text()
                                                    : modal->windowTitle();
        heldOn = !window->isVisible() && step->state == Controller::Running;
        // The window's own close: a platform's is dropped while that window blocks it.
        if (closedAgain)
            window->close();
        program.letEnd();
    });

    const ReportFile file = runUntilClosed(g);
    QVERIFY2(file.valid, qPrintable(file.error));
    QCOMPARE(taskResults(file), QStringList{"SwitchToUsart0:1"});
    QCOMPARE(shown, waitText);
    QCOMPARE(heldOn, !waitText.isEmpty());
    // Counted, then deleted: a window left over would block the rows after this one.
    int progressLeft = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QzatProgressDialog *>(top)) {
            ++progressLeft;
            delete top;
        }
    }
    QCOMPARE(progressLeft, 0);
    // The step's stopped end came before the program's.
    QCOMPARE(step->state, Controller::Idle);
    QCOMPARE(questions.asked().size(), 0);
    // Ended by the close, not by a time limit of its own.
    QCOMPARE(errors, QStringList());
}

// Closing with unsaved changes asks to save, once: the answer holds for the program's end,
// whatever it was (the box's own close is a No), and a second close while the question is open
// asks nothing more. During a run the question waits until the run has ended (a flashing tool
// left to finish included) and its record is on disk, and comes before the program quits, so
// that it is answered by the operator and not by the quit; outside a run it comes with the
// close.
void tst_SorvaneClose::saveQuestionComesOnceTheRunHasEnded_data()
{
    QTest::addColumn<QString>("task"); // after "Switch To USART"; empty: no run
    QTest::addColumn<QString>("answer"); // the button, or "closed": the box's own close
    QTest::addColumn<bool>("closedAgain"); // the window's own close while the box is open
    QTest::addColumn<QStringList>("filed");

    const QStringList first{"SwitchToUsart0:1"};
    for (const char *answer : {"Yes", "No", "closed"}) {
        // Closed as the first step is filed: in the (long) pause after it.
        QTest::addRow("in the pause after a step, %s", answer)
                << "Switch To USART" << answer << false << first;
        QTest::addRow("outside a run, %s", answer) << QString() << answer << false << QStringList();
    }
    // (Outside a run the question is open inside the close, which takes no second one.)
    QTest::newRow("in the pause after a step, closed again, No")
            << "Switch To USART" << "No" << true << first;
    // Closed once the tool runs; it ends once its window is up.
    QTest::newRow("SAM-BA flashing, Yes") << "Flash with SamBa" << "Yes" << false << first;
}

void tst_SorvaneClose::saveQuestionComesOnceTheRunHasEnded()
{
    QFETCH(QString, task);
    QFETCH(QString, answer);
    QFETCH(bool, closedAgain);
    QFETCH(QStringList, filed);
    StandInProgram program(true);
    GraphRunFixture g;
    QVERIFY2(openLine(g, task.isEmpty() ? QStringList() : QStringList{task}, sambaKeys(g.dir(), 1)),
             qPrintable(g.errorString()));
    Sorvane *app = g.app();
    // A change that only a save puts into the file.
    const QString powerOffKey = QStringLiteral("Graph/HardwarePowerOffTime");
    const QString stored = g.storedValue(powerOffKey);
    app->runSettings().hardwarePowerOffTime = stored.toUInt() + 50;
    app->controllerSettingsChanged();
    QVERIFY(app->isModified());
    QWidget *window = app->mainWindow();
    if (task == "Switch To USART") {
        longPausesFrom(g, 0);
        connect(DocumentationController::instance(), &DocumentationController::newTaskResult, app,
                [window] { closeLater(window); });
    } else if (!task.isEmpty()) {
        program.closeOnceRunning(window);
    }
    // The operator answers the boxes as the program shows them: lets the tool end once its
    // window is up, and answers the question while it is open, after a look at the record.
    // A question that a quit ended at once is never seen here.
    g.dialogs()->questionsOnScreen = true;
    QStringList seen;
    QPointer<QMessageBox> lastSeen;
    bool closeDone = !closedAgain;
    QTimer operatorHand;
    connect(&operatorHand, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            if (modal)
                program.letEnd();
            return;
        }
        if (!box->isVisible())
            return;
        if (box != lastSeen) {
            lastSeen = box;
            const ReportFile file = g.report();
            seen << box->windowTitle() + (app->isRunning() ? ", during the run" : ", no run")
                            + (file.valid && taskResults(file) == filed ? ", record written"
                                                                        : ", no record");
            // The window's own close (a platform's is dropped while the box blocks the
            // window), from the box's event loop; this box is answered once it is through.
            if (!closeDone) {
                QMetaObject::invokeMethod(
                        window,
                        [&] {
                            window->close();
                            closeDone = true;
                        },
                        Qt::QueuedConnection);
            }
        }
        if (!closeDone && seen.size() == 1)
            return;
        if (answer == "closed")
            box->windowHandle()->close();
        else
            box->button(answer == "Yes" ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    operatorHand.start(10);

    const QString failure = endsSoonAfterTheClose(g, [&] {
        if (task.isEmpty())
            closeLater(window);
        else
            app->startAllRequest();
    });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    operatorHand.stop();
    QCOMPARE(g.boxes().count(saveQuestion), 1);
    QCOMPARE(seen,
             QStringList{filed.isEmpty() ? "Save Changes, no run, no record"
                                         : "Save Changes, no run, record written"});
    QCOMPARE(app->isModified(), answer != "Yes");
    QCOMPARE(g.storedValue(powerOffKey),
             answer == "Yes" ? QString::number(stored.toUInt() + 50) : stored);
}

QTEST_MAIN(tst_SorvaneClose)
#include "tst_sorvaneclose.moc"
