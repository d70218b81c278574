#include "controller.h"
#include "documentationcontroller.h"
#include "globalsettings.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A plain step whose check verdict and documentation the test sets.
class PlainStep : public Controller
{
public:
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
    bool checkSettings() override
    {
        if (!verdict)
            showErrorMsg(QStringLiteral("Settings invalid or missing\nbroken\n"));
        return verdict;
    }
    void showSettings() override { }

    using Controller::document;
    using Controller::emitProgressExact;
    using Controller::setResult;
    using Controller::showErrorMsg;

protected:
    void run() override
    {
        setState(Running);
        for (auto it = toDocument.cbegin(); it != toDocument.cend(); ++it)
            document(it.key(), it.value());
        setResult(resultOfRun);
    }
};

// Every signal of a step and of the report record, in one ordered log.
struct EventLog : QObject
{
    QStringList events;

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
    void init() { closeRecord(); }
    void cleanup() { closeRecord(); }

    void initLoadsThenReportsTheCheck_data()
    {
        QTest::addColumn<bool>("verdict");
        QTest::addColumn<QStringList>("events");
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
        step.verdict = false;
        QVERIFY(step.recheckSettings());
        QVERIFY(log.events.isEmpty());

        QSettings graph(dir.filePath("g.ini"), QSettings::IniFormat);
        step.verdict = true;
        QVERIFY(step.init(QDir(dir.path()), &graph, &globals));
        step.start();
        QCOMPARE(step.state, Controller::Succeeded);
        log.events.clear();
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
        DocumentationController::instance()->startRecord();
        EventLog log(&step);
        step.start();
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
        QCOMPARE(log.events, (QStringList{"error \nERROR: gone", "state 3"}));
    }

    void startForgetsEarlierDocumentation()
    {
        PlainStep step;
        DocumentationController *report = DocumentationController::instance();
        report->startRecord();
        step.document("stale", 1);
        step.toDocument = {{"fresh", 2u}};
        step.start();
        const QList<TaskRecord> tasks = report->taskRecords();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.at(0).value.toMap(), (QVariantMap{{"fresh", 2u}}));
        QCOMPARE(tasks.at(0).key, QString("Plain"));
        QCOMPARE(tasks.at(0).index, 3u);
    }

    void documentKeepsTypeAndReplaces()
    {
        PlainStep step;
        step.document("a", 1);
        step.document("a", QStringLiteral("one"));
        step.document("b", 2.5);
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
        QTest::newRow("2 of 3") << 2 << 3 << 66;
        QTest::newRow("3 of 3") << 3 << 3 << 100;
        QTest::newRow("none yet") << 0 << 7 << 0;
        QTest::newRow("overall 0") << 5 << 0 << 0;
        QTest::newRow("overall negative") << 5 << -4 << 0;
        QTest::newRow("beyond the end") << 9 << 3 << 100;
        QTest::newRow("negative done") << -1 << 3 << 0;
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
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(TstController)
#include "tst_controller.moc"
