/*
 * Checks the behaviour that steps inherit from Controller: initialising and rechecking settings,
 * running, reporting results, progress and the settings window. Small step classes stand in for
 * real ones, with the verdict and result set by the test, a run that stays open, or a dialog.
 * EventLog writes the signals of a step and of the report into one list, so that their order
 * across signals can be compared. The report is a single shared instance, so its record is closed
 * before and after each test to keep tasks from leaking into the next.
 */
#include "controller.h"
#include "documentationcontroller.h"
#include "globalsettings.h"

#include <QDialog>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A plain step whose check verdict and documentation the test sets.
class PlainStep : public Controller
{
public:
    // The index 3 returns in the expected texts: as it is in "finished 3", and counted from one in
    // "#4 Plain".
    PlainStep()
        : Controller(QStringLiteral("Plain"), QStringLiteral("Plain Step"), true, false, true, 3, 5,
                     nullptr, nullptr)
    { }

    bool verdict = true;
    int loads = 0;
    bool resultOfRun = true;
    QVariantMap toDocument;

    void loadSettings(QDir) override { ++loads; }
    void saveSettings(QDir) override { }
    // Refuses by showing an error as well as returning false. Showing the error already puts the
    // step into the Failed state, which explains the event order expected of a failed init.
    bool checkSettings() override
    {
        if (!verdict)
            showErrorMsg(QStringLiteral("Settings invalid or missing\nbroken\n"));
        return verdict;
    }
    void showSettings() override { }

    using Controller::document;
    using Controller::emitProgressExact;
    using Controller::fail;
    using Controller::passesCheck;
    using Controller::passesRunCheck;
    using Controller::setResult;
    using Controller::showErrorMsg;

protected:
    void run() override
    {
        setState(Running);
        // Documented before setResult, because setResult is what files the collected values with
        // the report.
        for (auto it = toDocument.cbegin(); it != toDocument.cend(); ++it)
            document(it.key(), it.value());
        setResult(resultOfRun);
    }
};

// A step whose run stays under way until the test ends it, as a sweep that processes events.
class LongStep : public PlainStep
{
public:
    // The flag belongs to Controller and is assigned in the body, since a derived class cannot
    // initialise an inherited member in its initialiser list.
    explicit LongStep(bool oneAtATime) { oneRunAtATime = oneAtATime; }

    int runs = 0;

protected:
    // Returns without a result, so the step stays in Running until the test calls setResult
    // itself.
    void run() override
    {
        setState(Running);
        ++runs;
    }
};

// A step with a settings dialog, made once under its parent widget.
class WindowStep : public PlainStep
{
public:
    StepWindow<QDialog> settingsDialog;

    QDialog *dialog()
    {
        // The first call creates the dialog under the step's parentWidget, so that has to be set
        // beforehand; later calls return the same dialog.
        return madeOnce<QDialog>(settingsDialog, QStringLiteral("Plain - Settings"));
    }
};

// Every signal of a step and of the report record, in one ordered log.
struct EventLog : QObject
{
    QStringList events;

    // Passing this as the context object ends each connection together with the log. That matters
    // most for the report instance, which lives on after the test. Booleans and states are logged
    // as numbers, for example "init 1" or "state 3".
    explicit EventLog(Controller *step)
    {
        connect(step, &Controller::initStateChanged, this,
                [this](bool ok) { events << QStringLiteral("init %1").arg(ok); });
        connect(step, &Controller::cleared, this, [this] { events << "cleared"; });
        connect(step, &Controller::errorMsg, this,
                [this](const QString &m) { events << "error " + m; });
        connect(step, &Controller::message, this,
                [this](const QString &m) { events << "message " + m; });
        connect(step, &Controller::stateChanged, this,
                [this](Controller::STATE s) { events << QStringLiteral("state %1").arg(s); });
        connect(step, &Controller::finished, this, [this](uint index, bool ok) {
            events << QStringLiteral("finished %1 %2").arg(index).arg(ok);
        });
        connect(DocumentationController::instance(), &DocumentationController::newTaskResult, this,
                [this](const QString &name, bool ok) {
                    events << QStringLiteral("filed %1 %2").arg(name).arg(ok);
                });
    }
};

} // namespace

class TstController : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    GlobalSettings globals;

    void closeRecord()
    {
        DocumentationController *report = DocumentationController::instance();
        report->setReportPath(dir.path());
        report->finishRecord();
    }

private slots:
    // Qt Test calls init and cleanup around each test function and, for data-driven tests, around
    // each row.
    void init() { closeRecord(); }
    void cleanup() { closeRecord(); }

    void initLoadsThenReportsTheCheck_data()
    {
        QTest::addColumn<bool>("verdict");
        QTest::addColumn<QStringList>("events");
        // The two orders differ: after a passed check the verdict is announced before the idle
        // state, while a failed check has already set state 3 through its error message before
        // "init 0" follows.
        QTest::newRow("passed") << true << QStringList{"cleared", "init 1", "state 0"};
        QTest::newRow("failed") << false
                                << QStringList{
                                           "cleared",
                                           "error \nERROR: Settings invalid or missing\nbroken\n",
                                           "state 3", "init 0"};
    }

    void initLoadsThenReportsTheCheck()
    {
        QFETCH(bool, verdict);
        QFETCH(QStringList, events);
        QSettings graph(dir.filePath("g.ini"), QSettings::IniFormat);
        PlainStep step;
        step.verdict = verdict;
        EventLog log(&step);
        QCOMPARE(step.init(QDir(dir.path()), &graph, &globals), verdict);
        QCOMPARE(step.loads, 1);
        // The step keeps the pointers themselves, so both objects must outlive its use of them.
        QCOMPARE(step.graphSettings, &graph);
        QCOMPARE(step.globals, &globals);
        QCOMPARE(step.initOk, verdict);
        QCOMPARE(log.events, events);
        QCOMPARE(step.state, verdict ? Controller::Idle : Controller::Failed);
    }

    void recheckSkipsUninitialisedAndSucceededSteps()
    {
        PlainStep step;
        EventLog log(&step);
        // The verdict would fail if the check ran. A true result with no events therefore proves
        // that the step, not yet initialised, was skipped.
        step.verdict = false;
        QVERIFY(step.recheckSettings());
        QVERIFY(log.events.isEmpty());

        QSettings graph(dir.filePath("g.ini"), QSettings::IniFormat);
        step.verdict = true;
        QVERIFY(step.init(QDir(dir.path()), &graph, &globals));
        step.start();
        QCOMPARE(step.state, Controller::Succeeded);
        log.events.clear();
        // The same trick after a successful run: the bad verdict goes unnoticed, so the step keeps
        // its Succeeded state.
        step.verdict = false;
        QVERIFY(step.recheckSettings());
        QVERIFY(log.events.isEmpty());
        QCOMPARE(step.state, Controller::Succeeded);

        // Cleared, it checks again; a passed check afterwards sets Idle.
        step.clear();
        QVERIFY(!step.recheckSettings());
        QCOMPARE(step.state, Controller::Failed);
        step.verdict = true;
        QVERIFY(step.recheckSettings());
        QCOMPARE(step.state, Controller::Idle);
    }

    void resultFilesThenReportsInOrder_data()
    {
        QTest::addColumn<bool>("result");
        QTest::newRow("success") << true;
        QTest::newRow("failure") << false;
    }

    void resultFilesThenReportsInOrder()
    {
        QFETCH(bool, result);
        PlainStep step;
        step.resultOfRun = result;
        // A result is filed only while a record is open. checkAndFailureHelpers opens none, and
        // its expected lists contain no "filed" entry.
        DocumentationController::instance()->startRecord();
        EventLog log(&step);
        step.start();
        // The task is filed before the message, the state and finished go out, so whoever reacts
        // to finished already finds it in the report. A direct start logs no "cleared".
        QCOMPARE(log.events,
                 (QStringList{"state 1", QStringLiteral("filed #4 Plain %1").arg(result),
                              result ? "message \nPlain Step ended with SUCCESS"
                                     : "message \nPlain Step ended with ERROR",
                              QStringLiteral("state %1").arg(result ? 2 : 3),
                              QStringLiteral("finished 3 %1").arg(result)}));
    }

    void errorMessageMarksFailedWithoutEnding()
    {
        PlainStep step;
        EventLog log(&step);
        step.showErrorMsg("gone");
        // There is no result message and no "finished": the state is Failed, but ending the run is
        // left to the caller.
        QCOMPARE(log.events, (QStringList{"error \nERROR: gone", "state 3"}));
    }

    void checkAndFailureHelpers_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QStringList>("events");
        const QStringList none;
        const QStringList two{"First is not set. \n", "Second is not set. \n"};
        const QString refused = "error \nERROR: Settings invalid or missing\n"
                                "First is not set. \nSecond is not set. \n";
        // State 3 appears twice when a run is ended by a refusal: once from the error message and
        // again from the result.
        const QStringList ended{"message \nPlain Step ended with ERROR", "state 3", "finished 3 0"};
        QTest::newRow("check passes") << "check" << none << QStringList();
        // The problems are joined under a single headline, so two of them give one error event,
        // not two.
        QTest::newRow("check refuses, the run goes on")
                << "check" << two << QStringList{refused, "state 3"};
        QTest::newRow("run check passes") << "run check" << none << QStringList();
        QTest::newRow("run check refuses and ends the run")
                << "run check" << two << QStringList{refused, "state 3"} + ended;
        QTest::newRow("fail") << "fail" << QStringList{"gone"}
                              << QStringList{"error \nERROR: gone", "state 3"} + ended;
    }

    void checkAndFailureHelpers()
    {
        QFETCH(QString, helper);
        QFETCH(QStringList, problems);
        QFETCH(QStringList, events);
        PlainStep step;
        EventLog log(&step);
        bool passed = false;
        if (helper == "check")
            passed = step.passesCheck(problems);
        else if (helper == "run check")
            passed = step.passesRunCheck(problems);
        else
            passed = step.fail(problems.first());
        // True needs a check without problems; fail gives false in any case.
        QCOMPARE(passed, helper != "fail" && problems.isEmpty());
        QCOMPARE(log.events, events);
    }

    void startDuringRun_data()
    {
        QTest::addColumn<bool>("oneAtATime");
        QTest::newRow("any step: each start runs") << false;
        QTest::newRow("one run at a time: held off until the result") << true;
    }

    void startDuringRun()
    {
        QFETCH(bool, oneAtATime);
        LongStep step(oneAtATime);
        EventLog log(&step);
        step.start();
        step.start();
        // Both starts come before any result. With one run at a time the second is ignored and the
        // count stays at 1; otherwise each start runs and it reaches 2.
        QCOMPARE(step.runs, oneAtATime ? 1 : 2);
        // A clear still goes through.
        log.events.clear();
        step.clear();
        QCOMPARE(log.events, (QStringList{"state 0", "cleared"}));
        step.setResult(true);
        step.start();
        // The result has ended the run, so one more start counts in both rows: 1 becomes 2, and 2
        // becomes 3.
        QCOMPARE(step.runs, oneAtATime ? 2 : 3);
    }

    void windowGoesWithTheStepOrItsParent_data()
    {
        QTest::addColumn<bool>("parentFirst");
        QTest::newRow("graph closed, window stays") << false;
        QTest::newRow("parent widget goes first") << true;
    }

    void windowGoesWithTheStepOrItsParent()
    {
        QFETCH(bool, parentFirst);
        // Both objects are on the heap so that the test can destroy them in either order.
        auto *parent = new QWidget;
        auto *step = new WindowStep;
        step->parentWidget = parent;
        // QPointer turns null once the dialog is deleted, which lets the test see its end without
        // touching freed memory.
        const QPointer<QDialog> made = step->dialog();
        QVERIFY(made);
        QCOMPARE(step->dialog(), made.data());
        QCOMPARE(made->parentWidget(), parent);
        QCOMPARE(made->windowTitle(), QString("Plain - Settings"));
        if (parentFirst) {
            delete parent;
            QVERIFY(!made);
            // Guarded: the step's own pointer reads null, so its end deletes nothing twice.
            QCOMPARE(static_cast<QDialog *>(step->settingsDialog), nullptr);
            delete step;
        } else {
            delete step;
            QVERIFY(!made);
            // The dialog has also left the parent's child list, so deleting the parent afterwards
            // does not delete it a second time.
            QVERIFY(parent->findChildren<QDialog *>().isEmpty());
            delete parent;
        }
    }

    void startForgetsEarlierDocumentation()
    {
        PlainStep step;
        DocumentationController *report = DocumentationController::instance();
        report->startRecord();
        // Documented outside a run. start empties the collected values before running, so only
        // "fresh" reaches the report.
        step.document("stale", 1);
        step.toDocument = {{"fresh", 2u}};
        step.start();
        const QList<TaskRecord> tasks = report->taskRecords();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.at(0).value.toMap(), (QVariantMap{{"fresh", 2u}}));
        QCOMPARE(tasks.at(0).key, QString("Plain"));
        // The task record holds the index counted from 0, unlike the "#4" in the name that
        // newTaskResult reports.
        QCOMPARE(tasks.at(0).index, 3u);
    }

    void documentKeepsTypeAndReplaces()
    {
        PlainStep step;
        step.document("a", 1);
        step.document("a", QStringLiteral("one"));
        step.document("b", 2.5);
        // Three calls leave two entries: the second value for "a" replaces the first together with
        // its type, int giving way to QString.
        QCOMPARE(step.documentation.size(), 2);
        QCOMPARE(step.documentation.value("a").userType(), int(QMetaType::QString));
        QCOMPARE(step.documentation.value("b").userType(), int(QMetaType::Double));
    }

    void progress_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("overall");
        QTest::addColumn<int>("percent");
        QTest::newRow("1 of 3") << 1 << 3 << 33;
        // The percentage is cut, not rounded: 200 / 3 is 66.67 and gives 66.
        QTest::newRow("2 of 3") << 2 << 3 << 66;
        QTest::newRow("3 of 3") << 3 << 3 << 100;
        QTest::newRow("none yet") << 0 << 7 << 0;
        // An overall count of 0 or less gives 0 percent instead of a division. Results outside the
        // range are held to 0 and 100: 9 of 3 would be 300 and gives 100.
        QTest::newRow("overall 0") << 5 << 0 << 0;
        QTest::newRow("overall negative") << 5 << -4 << 0;
        QTest::newRow("beyond the end") << 9 << 3 << 100;
        QTest::newRow("negative done") << -1 << 3 << 0;
        // 2000000000 * 100 does not fit into a 32-bit int, so the calculation needs a wider type;
        // the exact value 95.2 gives 95.
        QTest::newRow("large counts") << 2000000000 << 2100000000 << 95;
    }

    void progress()
    {
        QFETCH(int, done);
        QFETCH(int, overall);
        QFETCH(int, percent);
        PlainStep step;
        QSignalSpy spy(&step, &Controller::progressExact);
        step.emitProgressExact(done, overall);
        // One signal goes out per call, also when the result is 0.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), percent);
    }

    void setIndexAnnouncesTheChange()
    {
        PlainStep step;
        QSignalSpy spy(&step, &Controller::settingsChanged);
        step.setIndex(7, 9);
        QCOMPARE(step.index, 7u);
        QCOMPARE(step.count, 9u);
        // Index and count change together and are announced once, not once for each value.
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(TstController)
#include "tst_controller.moc"
