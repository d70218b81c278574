/*
 * Drives whole runs of a step graph through the application object and checks what an operator
 * would see: the strip colour, the text of the Start All button, the message boxes and the report
 * files. Each test writes a graph file, loads it into a fresh application object, sends a start
 * request, and then judges either the finished run or the refusal. The readers are simulated, and
 * their count of received frames shows whether a request reached the reader at all. The record of
 * a run lives in the shared DocumentationController instance, so it can outlast a run: while one
 * is open, Start All reads "Stop Report" and writes the file instead of starting. Ports and
 * simulators must be opened before the graph is written, because their names and addresses go into
 * it.
 */
#include "controller.h"
#include "documentationcontroller.h"
#include "qzatprogressdialog.h"
#include "sorvanetestcase.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

#include <atomic>

// Answers the operator windows of the test steps as an operator who sees them pass.
class OperatorAnswers : public QObject
{
public:
    // The windows are modal, so the test cannot click them in line after starting a run; the timer
    // fires inside the event loop that serves the window. Every 10 ms it looks at the active modal
    // widget and clicks okPushButton if there is one. Other modal windows are left alone.
    OperatorAnswers()
    {
        // Passing this as the context ends the connection together with the object, so the answers
        // stop at the end of the test that declared it.
        connect(&timer, &QTimer::timeout, this, [] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (auto *ok = modal->findChild<QPushButton *>("okPushButton"))
                ok->click();
        });
        timer.start(10);
    }

private:
    QTimer timer;
};

// Gives the four bytes of v with the highest first, the order in which the reader ID is sent in a
// reply. 0x00123456 is shifted by 24, 16, 8 and 0 bits, and char() keeps the low byte of each
// result: 00 12 34 56.
static QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

// The run loop of the application object: Start All, Start From Here and Start Only This,
// the report of a run, the pauses and the replug waits between steps.
class tst_SorvaneRun : public SorvaneTestCase
{
    Q_OBJECT

private slots:
    void startAllWritesReport_data();
    void startAllWritesReport();
    void failedStepStopReportAndContinue();
    void startRequestsOutOfRangeAreRefused();
    void startAtTheEndRunsNothing_data();
    void startAtTheEndRunsNothing();
    void emptyReportPathRefused();
    void tearDownDuringPauseStartsNothing_data();
    void tearDownDuringPauseStartsNothing();
    void reportFolderChoiceCanBeCancelled();
    void replugWait_data();
    void replugWait();
    void replugWaitStopButton();
    void replugAskedForTcp();
};

// Qt Test calls the slot with the _data suffix first and then runs the test once per row, so the
// same run is checked over the network and over a pseudo terminal.
void tst_SorvaneRun::startAllWritesReport_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("pty") << "pty";
}

void tst_SorvaneRun::startAllWritesReport()
{
    QFETCH(QString, transport);
    // Used by the pty row only; the tcp row talks to sim. It has to outlive the run, so it is
    // declared here and not in the branch.
    SimReader serialSim;
    // Both waits are zero so that the run does not pause between its steps. The reader's interface
    // and address are added per row below.
    QMap<QString, QVariant> graph
            = {{"ReportPath", "reports"}, {"ShortWaitTime", 0}, {"LongWaitTime", 0}};
    if (transport == "tcp") {
        graph["ReaderInterface"] = 1;
        graph["ReaderAddress"] = tcp(simPort);
    } else {
        const QString pty = serialSim.openPty();
        QVERIFY(!pty.isEmpty());
        graph["ReaderInterface"] = 0;
        graph["ReaderPort"] = pty;
    }
    // The read test ends at its first read; the GPO test is judged by the operator.
    const auto tag = [](SimReaderState &s) {
        s.tagsInField = {SimTagInField(QByteArray::fromHex("3000"))};
    };
    // Both simulators get the tag, whichever of them the row connects. Without a tag in the field
    // the read test would have no first read to end at.
    sim.updateState(tag);
    serialSim.updateState(tag);
    EepromEnd eeprom;
    QVERIFY(eeprom.open());
    OperatorAnswers answers;
    makeApp();
    QVERIFY(app->loadGraph(
            writeGraph("run.ini", "Check Status Register,Clear EEPROM,Test Reading,Test GPO", graph,
                       {{"CheckStatusReg_0/ProceedOnZero", true},
                        {"ClearEeprom_1/ReaderPort", eeprom.stepPort()},
                        {"ReadTest_2/ProceedOnFirstRead", true},
                        {"GPOTest_3/GpoMask", 0x0C},
                        {"GPOTest_3/TestTime", 10}})));
    QVERIFY(app->mainWindow()->findChild<QPushButton *>("startAllPushButton")->isEnabled());

    QStringList errors;
    // Connected before the start, so that an error of the first step is caught too. The texts are
    // joined into the failure message, which then tells which step went wrong.
    for (Controller *step : app->graphSteps())
        connect(step, &Controller::errorMsg, this, [&](const QString &m) { errors << m; });
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("|")));
    // A lightened green is the strip's colour after a run that succeeded; the same shade of red
    // stands for a failed or refused one.
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
    QCOMPARE(startAllText(app), QString("Start All"));
    QVERIFY(!DocumentationController::instance()->isRecording());

    const QStringList files = reportFiles();
    QCOMPARE(files.size(), 1);
    // The file name begins with the reader ID as eight hex digits, leading zeros included.
    QVERIFY2(files.first().startsWith("00123456 - "), qPrintable(files.first()));
    QFile report(reports + "/" + files.first());
    QVERIFY(report.open(QIODevice::ReadOnly));
    // Two top-level elements side by side: read them inside a root of our own.
    QByteArray xml = report.readAll();
    // An XML declaration may stand only at the very start of a document, so it has to go before
    // the text is put inside <r>. The cut ends two characters past the position of "?>", which
    // relies on the report having a declaration.
    xml.remove(0, xml.indexOf("?>") + 2);
    QXmlStreamReader reader("<r>" + xml + "</r>");
    QString readerId;
    QStringList names;
    int index = 0;
    while (!reader.atEnd()) {
        // End tags and text between the elements are passed over; the name checks below make sense
        // for start tags only.
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("readerID"))
            readerId = reader.readElementText();
        if (reader.name() == QLatin1String("task")) {
            QCOMPARE(reader.attributes().value("result").toString(), QString("1"));
            // index counts up with each task found, so this also checks that the tasks stand in
            // the file in the order of the graph, numbered from 0 without a gap.
            QCOMPARE(reader.attributes().value("index").toString(), QString::number(index++));
            names << reader.attributes().value("name").toString();
        }
    }
    // atEnd() is also true after a parse error, so without this check a broken report would merely
    // look like a short one.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(readerId, QString("00123456"));
    QCOMPARE(names, QStringList({"CheckStatusReg", "ClearEeprom", "ReadTest", "GPOTest"}));
}

void tst_SorvaneRun::failedStepStopReportAndContinue()
{
    // The second identification of the run fails.
    std::atomic<int> identifications{0};
    std::atomic<int> failAt{2};
    SimReader flaky;
    const quint16 flakyPort = flaky.listenTcp();
    flaky.setHandler(0x01, 0x01, [&](const SimFrame &, SimReaderContext &context) {
        // The comparison is for equality, so exactly one identification fails until the counter is
        // reset. The first one, in step 0, is answered with the four ID bytes; the second, in step
        // 1, gets a single byte instead; the third and later ones, after Start From Here, succeed
        // again.
        if (++identifications == failAt)
            return SimResponse::reply(QByteArray(1, '\x01'));
        return SimResponse::reply(be32(context.state().readerId));
    });
    flaky.updateState([](SimReaderState &s) {
        s.tagsInField = {SimTagInField(QByteArray::fromHex("3000"))};
    });
    OperatorAnswers answers;
    makeApp();
    QVERIFY(app->loadGraph(writeGraph("fail.ini", "Check Status Register,Test Reading,Test GPO",
                                      {{"ReportPath", "reports"},
                                       {"ShortWaitTime", 0},
                                       {"ReaderInterface", 1},
                                       {"ReaderAddress", tcp(flakyPort)}},
                                      {{"CheckStatusReg_0/ProceedOnZero", true},
                                       {"ReadTest_1/ProceedOnFirstRead", true},
                                       {"GPOTest_2/TestTime", 10}})));
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(stripColour(app), QColor(Qt::red).lighter(150));
    QCOMPARE(startAllText(app), QString("Stop Report"));
    QVERIFY(DocumentationController::instance()->isRecording());
    // A failed run writes no file by itself: the record is kept open so that the run can be
    // continued or closed by hand.
    QVERIFY(reportFiles().isEmpty());
    QCOMPARE(app->graphSteps().at(1)->state, Controller::Failed);

    // Start From Here continues the same record.
    app->startFromHereRequest(1);
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
    QCOMPARE(reportFiles().size(), 1);
    QFile report(reports + "/" + reportFiles().first());
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray xml = report.readAll();
    // The first run adds two tasks, one passed and one failed, and the continued run adds steps 1
    // and 2, both passed: four in all, one of them with result 0. The failed attempt stays in the
    // report beside its repetition. The blank after "<task" keeps longer element names out of the
    // count.
    QCOMPARE(xml.count("<task "), 4);
    QCOMPARE(xml.count("result=\"0\""), 1);

    // A failure again, then Stop Report writes what there is without starting a run.
    identifications = 0;
    QTest::qWait(1100); // the next report needs another start time (file names)
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(startAllText(app), QString("Stop Report"));
    // Taken before the second press, so that an unchanged count shows that Stop Report sent
    // nothing to the reader.
    const int framesBefore = flaky.receivedFrameCount();
    app->startAllRequest();
    QVERIFY(!app->isRunning());
    QCOMPARE(flaky.receivedFrameCount(), framesBefore);
    QCOMPARE(startAllText(app), QString("Start All"));
    QCOMPARE(reportFiles().size(), 2);
}

void tst_SorvaneRun::startRequestsOutOfRangeAreRefused()
{
    EepromEnd eeprom;
    QVERIFY(eeprom.open());
    makeApp();
    // Bogus yields no step, so the graph has two steps, but the third entry keeps its place in the
    // file: its keys are those of ClearEeprom_2, while it is at(1) in the list of steps. Index and
    // list position differ from the gap on.
    QVERIFY(app->loadGraph(writeGraph("range.ini", "Clear EEPROM,Bogus,Clear EEPROM",
                                      {{"ReaderInterface", 1},
                                       {"ReaderAddress", tcp(simPort)},
                                       {"ShortWaitTime", 0},
                                       {"LongWaitTime", 0}},
                                      {{"ClearEeprom_0/ReaderPort", eeprom.stepPort()},
                                       {"ClearEeprom_2/ReaderPort", eeprom.stepPort()}})));
    const QColor before = stripColour(app);
    // Past the number of steps, which the step after the gap carries as its index.
    app->startOnlyRequest(3);
    app->startFromHereRequest(3);
    app->startOnlyRequest(99);
    app->startFromHereRequest(99);
    // A request beyond the number of steps must leave no trace, not even a changed strip. An index
    // equal to that number is treated differently, see startAtTheEndRunsNothing.
    QVERIFY(!app->isRunning());
    QCOMPARE(stripColour(app), before);
    QCOMPARE(app->graphSteps().at(1)->state, Controller::Idle);

    // A run that reaches the step after the gap stops there.
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    // The step before the gap has run and keeps its success; the strip is red because the run
    // could not get past the gap.
    QCOMPARE(stripColour(app), QColor(Qt::red).lighter(150));
    QCOMPARE(app->graphSteps().at(0)->state, Controller::Succeeded);
}

void tst_SorvaneRun::startAtTheEndRunsNothing_data()
{
    QTest::addColumn<bool>("fromHere"); // else Start Only This
    QTest::newRow("start from here") << true;
    QTest::newRow("start only this") << false;
}

void tst_SorvaneRun::startAtTheEndRunsNothing()
{
    QFETCH(bool, fromHere);
    EepromEnd eeprom;
    QVERIFY(eeprom.open());
    makeApp();
    QVERIFY(app->loadGraph(writeGraph(
            "end.ini", "Clear EEPROM,Clear EEPROM",
            {{"ReportPath", "reports"}, {"ReaderInterface", 1}, {"ReaderAddress", tcp(simPort)}},
            {{"ClearEeprom_0/ReaderPort", eeprom.stepPort()},
             {"ClearEeprom_1/ReaderPort", eeprom.stepPort()}})));
    auto *startAll = app->mainWindow()->findChild<QPushButton *>("startAllPushButton");
    QVERIFY(startAll->isEnabled());
    const QColor before = stripColour(app);
    // Makes sure the red checked below comes from the request and was not there from the start.
    QVERIFY(before != QColor(Qt::red).lighter(150));

    // The index of the number of steps: an empty run, shown as a refused one.
    if (fromHere)
        app->startFromHereRequest(2);
    else
        app->startOnlyRequest(2);
    // Checked straight after the request, without waiting: an empty run is over before the call
    // returns. It must also open no record, or Start All would read "Stop Report".
    QVERIFY(!app->isRunning());
    QCOMPARE(stripColour(app), QColor(Qt::red).lighter(150));
    QVERIFY(startAll->isEnabled());
    QCOMPARE(startAllText(app), QString("Start All"));
    QVERIFY(!DocumentationController::instance()->isRecording());
    for (Controller *step : app->graphSteps())
        QCOMPARE(step->state, Controller::Idle);
}

void tst_SorvaneRun::emptyReportPathRefused()
{
    makeApp();
    QVERIFY(app->loadGraph(writeGraph("nopath.ini", "Reboot Reader",
                                      {{"ReaderInterface", 1}, {"ReaderAddress", tcp(simPort)}})));
    QVERIFY(app->mainWindow()->findChild<QPushButton *>("startAllPushButton")->isEnabled());
    const int frames = sim.receivedFrameCount();
    // Cleared in the settings of the loaded graph, after the button was seen enabled, so the
    // refusal has to come from the start request itself.
    app->runSettings().reportPath.clear();
    app->startAllRequest();
    app->startFromHereRequest(0);
    QVERIFY(!app->isRunning());
    // One box for each of the two requests: both ways to start check the path. The unchanged frame
    // count below shows that the reader was not contacted.
    QCOMPARE(dialogs->boxes.count("Missing Report Path: The report path is missing. \n"
                                  "Please specify the report path in the global settings."),
             2);
    QCOMPARE(sim.receivedFrameCount(), frames);
}

void tst_SorvaneRun::tearDownDuringPauseStartsNothing_data()
{
    QTest::addColumn<int>("shortWait");
    // With a minute of pause the application object is sure to go while the run is still waiting.
    QTest::newRow("long pause") << 60000;
    // No sleep then, but the posted events still get their turn before the next step.
    QTest::newRow("zero pause") << 0;
}

void tst_SorvaneRun::tearDownDuringPauseStartsNothing()
{
    QFETCH(int, shortWait);
    EepromEnd eeprom;
    QVERIFY(eeprom.open());
    makeApp();
    QVERIFY(app->loadGraph(writeGraph("teardown.ini", "Clear EEPROM,Reboot Reader",
                                      {{"ShortWaitTime", shortWait},
                                       {"LongWaitTime", 300},
                                       {"ReaderInterface", 1},
                                       {"ReaderAddress", tcp(simPort)}},
                                      {{"ClearEeprom_0/ReaderPort", eeprom.stepPort()}})));
    QVERIFY(app->mainWindow()->findChild<QPushButton *>("startAllPushButton")->isEnabled());
    const int frames = sim.receivedFrameCount();
    // The application object goes while the run waits after the first step.
    Controller *first = app->graphSteps().first();
    connect(first, &Controller::stateChanged, this, [&](Controller::STATE state) {
        if (state != Controller::Succeeded)
            return;
        // The deletion is put off to the next turn of the event loop. Done directly in this slot,
        // it would destroy the application object while its step is still emitting the signal.
        // Clearing app afterwards keeps the pointer from dangling.
        QTimer::singleShot(0, this, [&] {
            delete app;
            app = nullptr;
        });
    });
    // Follows the object itself, so the wait below ends when the deletion has really happened.
    QPointer<QObject> guard(app);
    DocumentationController::instance()->setReportPath(reports);
    app->startAllRequest();
    QTRY_VERIFY(guard.isNull());
    // Leaves time for a wrongly started second step to show itself. Clear EEPROM works on its own
    // port and adds nothing to the count of sim, so any new frame would come from Reboot Reader.
    QTest::qWait(500);
    QCOMPARE(sim.receivedFrameCount(), frames);
}

void tst_SorvaneRun::reportFolderChoiceCanBeCancelled()
{
    makeApp();
    QVERIFY(app->loadGraph(writeGraph(
            "cancel.ini", "Check Status Register",
            {{"ShortWaitTime", 0}, {"ReaderInterface", 1}, {"ReaderAddress", tcp(simPort)}},
            {{"CheckStatusReg_0/ProceedOnZero", true}})));
    // The report folder is a file: the report cannot be opened there.
    QFile blocker(dir + "/blocked");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    app->runSettings().reportPath = blocker.fileName();
    // Here the real message box and folder dialog are wanted, since cancelling the dialog is what
    // is tested; the timer below answers them.
    dialogs->reportOnScreen = true;

    QStringList seen;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        // There may be no modal window at a tick; qobject_cast of a null pointer gives null, so
        // both branches are then skipped.
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen << box->windowTitle();
            box->accept();
        } else if (auto *folders = qobject_cast<QFileDialog *>(modal)) {
            seen << folders->windowTitle();
            folders->reject();
        }
    });
    answer.start(20);
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    // Exactly one error and one folder dialog: a cancelled choice is accepted and not asked again
    // at the end of a run.
    QTRY_COMPARE(seen, QStringList({"Error", "Save Log"}));
    // Nothing is lost: the record stays open for Stop Report.
    QVERIFY(DocumentationController::instance()->isRecording());
    QCOMPARE(startAllText(app), QString("Stop Report"));

    answer.stop();
    // Changes the folder of the open record only; the run settings still name the blocked file.
    // Stop Report therefore writes to the folder the record holds. It does so within the call, so
    // the checks follow without a wait.
    DocumentationController::instance()->setReportPath(reports);
    app->startAllRequest();
    QVERIFY(!DocumentationController::instance()->isRecording());
    QCOMPARE(reportFiles().size(), 1);
    QCOMPARE(startAllText(app), QString("Start All"));
}

// --- Replug -----------------------------------------------------------------------------

void tst_SorvaneRun::replugWait_data()
{
    // Each row scripts the port lists the replug wait gets to see. To end without a timeout,
    // basePort has to be missing from a list and then appear again.
    QTest::addColumn<QString>("basePort");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("during"); // the list for the next five polls
    QTest::addColumn<QStringList>("later"); // the list after them
    QTest::addColumn<bool>("timeout");

    const QStringList none;
    // Poll 0 lists COM7, polls 1 to 5 list nothing, and from poll 6 on COM7 is back beside another
    // port: the one row that ends without a timeout.
    QTest::newRow("gone and back")
            << "COM7" << QStringList({"COM7"}) << none << QStringList({"ttyS0", "COM7"}) << false;
    // Only the other port disappears. COM7 being present is not enough, as it was never seen to
    // go.
    QTest::newRow("never gone") << "COM7" << QStringList({"ttyS0", "COM7"}) << QStringList({"COM7"})
                                << QStringList({"COM7"}) << true;
    QTest::newRow("end of the name counts: COM15 is COM5")
            << "COM5" << QStringList({"COM15"}) << QStringList({"COM15"}) << QStringList({"COM15"})
            << true;
    QTest::newRow("case matters") << "COM7" << QStringList({"COM7"}) << none
                                  << QStringList({"com7"}) << true;
    // The port is missing from the first poll on, so its going need not be seen, but without a
    // return the wait still runs out.
    QTest::newRow("never back") << "COM7" << none << none << none << true;
}

void tst_SorvaneRun::replugWait()
{
    QFETCH(QString, basePort);
    QFETCH(QStringList, present);
    QFETCH(QStringList, during);
    QFETCH(QStringList, later);
    QFETCH(bool, timeout);

    EepromEnd eeprom;
    QVERIFY(eeprom.open());
    const QMap<QString, QVariant> keys = flashThenClearKeys(dir, eeprom);
    makeApp();
    // A long wait of 200 ms gives a replug timeout of 1000 ms, short enough for a test and long
    // enough for the polls of the first row.
    QVERIFY(app->loadGraph(writeGraph("replug.ini", "Flash with SamBa,Clear EEPROM",
                                      {{"ReaderPort", basePort},
                                       {"DetectSerialReplugAutomatically", true},
                                       {"LongWaitTime", 200},
                                       {"ShortWaitTime", 0}},
                                      keys)));
    // The first poll sees present; then the port is gone for a while; then later.
    QElapsedTimer clock;
    int polls = 0;
    app->setPortListProvider([&] {
        QList<QzatSerialPortEntry> list;
        // Counted in polls, not in time: a loaded machine polls late.
        const int poll = polls++;
        // For example, poll 0 takes present, polls 1 and 5 take during, and poll 6 takes later.
        const QStringList names = poll == 0 ? present : poll <= 5 ? during : later;
        for (const QString &name : names)
            list.append(QzatSerialPortEntry(name, QString(), 0, 0));
        return list;
    });
    bool progressShown = false;
    QTimer probe;
    // The progress window may be up only briefly, so it is looked for every 5 ms, and one sighting
    // is kept by the or.
    connect(&probe, &QTimer::timeout, this, [&] {
        for (auto *p : app->mainWindow()->findChildren<QzatProgressDialog *>())
            progressShown |= p->isVisible();
    });
    probe.start(5);
    clock.start();
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    probe.stop();
    QVERIFY(progressShown);
    // Green in the timeout rows too: a timeout is reported in a box, but the run goes on to Clear
    // EEPROM and can still succeed.
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
    QCOMPARE(dialogs->boxes.contains("Timeout: Timeout while waiting for replugged reader."),
             timeout);
    // The clock also covers the steps around the wait, so only a lower limit can be checked: 5 x
    // 200 ms = 1000 ms.
    if (timeout)
        QVERIFY(clock.elapsed() >= 1000); // five times the long wait
}

void tst_SorvaneRun::replugWaitStopButton()
{
    makeApp();
    // Five times this long wait is 5,000,000 ms, well over an hour, so the timeout cannot be what
    // ends the wait.
    QVERIFY(app->loadGraph(writeGraph("stop.ini", "Flash with SamBa",
                                      {{"ReaderPort", "COM7"},
                                       {"DetectSerialReplugAutomatically", true},
                                       {"LongWaitTime", 1000000}},
                                      sambaKeys(dir, 0))));
    // The port never comes back, which leaves the stop button as the only way on.
    app->setPortListProvider([] { return QList<QzatSerialPortEntry>(); });
    // Polled: the wait window appears only after the step has ended, which takes its
    // time on a loaded machine.
    QTimer stopper;
    stopper.setInterval(50);
    connect(&stopper, &QTimer::timeout, this, [&] {
        for (auto *p : app->mainWindow()->findChildren<QzatProgressDialog *>()) {
            if (p->isVisible()) {
                // Stopped before the click, so that no further tick can press the button a second
                // time while the click is handled.
                stopper.stop();
                p->findChild<QToolButton *>("stopToolButton")->click();
                return;
            }
        }
    });
    stopper.start();
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app, 60000));
    // Stopping the wait is not a failure: the flash step has succeeded and the run ends green,
    // without a timeout box.
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
    QVERIFY(dialogs->boxes.isEmpty());
}

void tst_SorvaneRun::replugAskedForTcp()
{
    // Automatic detection is switched on, yet a reader on the network has no serial port to watch,
    // so the operator is asked instead. The list must hold that one box and no timeout.
    makeApp();
    QVERIFY(app->loadGraph(writeGraph("ask.ini", "Flash with SamBa",
                                      {{"ReaderInterface", 1},
                                       {"ReaderAddress", tcp(simPort)},
                                       {"DetectSerialReplugAutomatically", true},
                                       {"LongWaitTime", 0}},
                                      sambaKeys(dir, 0))));
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(dialogs->boxes, QStringList("Replug: Please replug the reader now..."));
}

QTEST_MAIN(tst_SorvaneRun)
#include "tst_sorvanerun.moc"
