// The report file of a run through the application object: texts XML cannot hold in a
// documented value, a record whose file was refused, the folder each run starts from, and the
// record a failed run left open, written when the program closes.
// A graph of a flashing step (BOSSA, played by the program stand-in) and a reader step that
// identifies the simulated reader, run with the operator's answers scripted.
#include "controller.h"
#include "documentationcontroller.h"
#include "graphrunfixture.h"
#include "reporttexts.h"
#include "scriptedquestions.h"
#include "simreader.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QtTest>

namespace {

const QString standin = QStringLiteral(TOOLS_BIN_DIR "/standin");
const QString replugBox = QStringLiteral("Replug: Please replug the reader now...");
const QString pleaseChoose
        = QStringLiteral("\nPlease specify a new path, where to save the report.");
const QString saveQuestion
        = QStringLiteral("Save Changes: Settings changed. Do you want to save changes?");

DocumentationController *report()
{
    return DocumentationController::instance();
}

// The report files of a folder, read back, in the order of their names.
QList<ReportFile> reportsIn(const QString &folder)
{
    QList<ReportFile> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        files << StepFixture::readReport(dir.filePath(name));
    return files;
}

// "key index" of every task of a report, in file order.
QStringList taskNames(const ReportFile &file)
{
    QStringList names;
    for (const ReportTask &task : file.tasks)
        names << task.name + QString::number(task.index);
    return names;
}

} // namespace

class tst_SorvaneReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void textsXmlCannotHold_data();
    void textsXmlCannotHold();
    void refusedReportIsWrittenAloneBeforeTheNextRun_data();
    void refusedReportIsWrittenAloneBeforeTheNextRun();
    void eachRunStartsFromTheGraphsReportPath_data();
    void eachRunStartsFromTheGraphsReportPath();
    void openRecordIsWrittenAtClose_data();
    void openRecordIsWrittenAtClose();

private:
    // The graph BOSSA (boot loader bootLoader beside the graph), Check Status Register, opened
    // by the fixture's application object; report folder as the callback sets it.
    bool openGraph(GraphRunFixture &g, const QString &bootLoader,
                   const std::function<void(Sorvane::Settings *)> &more = {});
    bool waitForRunEnd(GraphRunFixture &g);
    QString startAllText(GraphRunFixture &g) const;
    // The "Could not ... Report File" box for a file in folder, of the reader readerId.
    static bool isFailureBox(const QString &box, const QString &what, const QString &folder,
                             const QString &readerId);

    SimReader sim;
    quint16 simPort = 0;
};

void tst_SorvaneReport::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Parvion GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QVERIFY(QFileInfo(standin).isExecutable());
    simPort = sim.listenTcp();
    QVERIFY(simPort != 0);
}

void tst_SorvaneReport::cleanup()
{
    sim.updateState([](SimReaderState &s) {
        s.readerId = SimReaderState().readerId;
        s.statusRegister = SimReaderState().statusRegister;
    });
}

bool tst_SorvaneReport::openGraph(GraphRunFixture &g, const QString &bootLoader,
                                  const std::function<void(Sorvane::Settings *)> &more)
{
    const bool created
            = g.create({"Flash with Bossa", "Check Status Register"}, [&](Sorvane::Settings *s) {
                  s->baseConnection.interface = 1;
                  s->baseConnection.address = QStringLiteral("127.0.0.1:%1").arg(simPort);
                  s->longWaitTime = 0;
                  s->shortWaitTime = 0;
                  if (more)
                      more(s);
              });
    if (!created)
        return false;
    QFile image(QDir(g.dir()).filePath(bootLoader));
    if (!image.open(QIODevice::WriteOnly) || image.write("image") != 5)
        return false;
    image.close();
    const QString tool = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(standin);
    return g.fillSteps({{"BOSSA_0/Path", tool},
                        {"BOSSA_0/Connection", "COM7"},
                        {"BOSSA_0/Bootloader", bootLoader},
                        {"CheckStatusReg_1/ProceedOnZero", true}})
            && g.reload();
}

bool tst_SorvaneReport::waitForRunEnd(GraphRunFixture &g)
{
    QDeadlineTimer deadline(StepFixture::StepTimeoutMs);
    while (g.app()->isRunning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !g.app()->isRunning();
}

QString tst_SorvaneReport::startAllText(GraphRunFixture &g) const
{
    auto *button = g.app()->mainWindow()->findChild<QPushButton *>("startAllPushButton");
    return button ? button->text() : QString();
}

bool tst_SorvaneReport::isFailureBox(const QString &box, const QString &what, const QString &folder,
                                     const QString &readerId)
{
    return box.startsWith("Error: Could not " + what + " Report File: " + folder + "/" + readerId
                          + " - ")
            && box.endsWith(".xml" + pleaseChoose);
}

// The station's own path for such a text: Start All, and the report is written at once,
// without a box, holding the text in its visible form.
void tst_SorvaneReport::textsXmlCannotHold_data()
{
    ReportTexts::addFileNameRows();
}

void tst_SorvaneReport::textsXmlCannotHold()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    GraphRunFixture g;
    QVERIFY2(openGraph(g, text), qPrintable(g.errorString()));
    QVERIFY2(g.runAll(StepFixture::StepTimeoutMs), qPrintable(g.errorString()));
    QVERIFY2(g.states() == QList<Controller::STATE>({Controller::Succeeded, Controller::Succeeded}),
             qPrintable(g.stepErrors().join('\n')));
    QCOMPARE(g.boxes(), QStringList{replugBox});
    QVERIFY(!report()->isRecording());
    QCOMPARE(startAllText(g), QString("Start All"));

    const ReportFile file = g.report();
    QVERIFY2(file.valid, qPrintable(file.error));
    QCOMPARE(file.reader.value("readerID"), QString("00123456"));
    QCOMPARE(taskNames(file), QStringList({"BOSSA0", "CheckStatusReg1"}));
    const ReportValue *path = file.tasks.at(0).value.child("bootloaderFile");
    QVERIFY(path);
    QCOMPARE(path->text, QDir(g.dir()).absolutePath() + "/" + written);
}

// A run whose report file was refused (the operator cancelled the folder choice) leaves a
// complete record open, and Start All reads "Stop Report". Whatever the operator presses
// next, that record is written on its own before another run starts, and the next reader's
// run fills a record of its own: nothing merged, nothing lost.
void tst_SorvaneReport::refusedReportIsWrittenAloneBeforeTheNextRun_data()
{
    QTest::addColumn<QString>("next");
    QTest::newRow("Stop Report, then Start All") << "start all";
    QTest::newRow("Start From Here") << "start from here";
    QTest::newRow("Start Only This") << "start only this";
}

void tst_SorvaneReport::refusedReportIsWrittenAloneBeforeTheNextRun()
{
    QFETCH(QString, next);
    GraphRunFixture g;
    QVERIFY2(openGraph(g, "bl.bin"), qPrintable(g.errorString()));
    // The report folder is a file: the report cannot be opened there.
    const QString blocker = QDir(g.dir()).filePath("blocked");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    g.app()->runSettings().reportPath = blocker;

    QVERIFY2(g.runAll(StepFixture::StepTimeoutMs), qPrintable(g.errorString()));
    QCOMPARE(g.boxes().size(), 3);
    QCOMPARE(g.boxes().at(0), replugBox);
    QVERIFY2(isFailureBox(g.boxes().at(1), "open", blocker, "00123456"),
             qPrintable(g.boxes().at(1)));
    QCOMPARE(g.boxes().at(2), "Save Log: " + blocker);
    QVERIFY(report()->isRecording());
    QVERIFY(report()->isFinishRefused());
    QCOMPARE(startAllText(g), QString("Stop Report"));

    // The next reader, and a folder that takes the file.
    sim.updateState([](SimReaderState &s) { s.readerId = 0x00abcdef; });
    g.app()->runSettings().reportPath = g.reportDir();
    const QString chosen = QDir(g.dir()).filePath("chosen");
    QVERIFY(QDir().mkpath(chosen));
    g.dialogs()->folders = QStringList{chosen};
    g.dialogs()->boxes.clear();

    QStringList secondRun{"BOSSA0", "CheckStatusReg1"};
    QString secondFolder = g.reportDir();
    if (next == "start all") {
        const int frames = sim.receivedFrameCount();
        g.app()->startAllRequest();
        QVERIFY(!g.app()->isRunning());
        QCOMPARE(sim.receivedFrameCount(), frames);
        QVERIFY(!report()->isRecording());
        QCOMPARE(startAllText(g), QString("Start All"));
        g.app()->startAllRequest();
    } else if (next == "start from here") {
        g.app()->startFromHereRequest(0);
    } else {
        g.app()->startOnlyRequest(1);
        secondRun = QStringList{"CheckStatusReg1"};
        // Start Only This keeps the folder the record holds: the one just chosen.
        secondFolder = chosen;
    }
    QVERIFY(waitForRunEnd(g));
    QVERIFY(!report()->isRecording());
    QCOMPARE(startAllText(g), QString("Start All"));
    // Asked once more for the refused record's folder, then the replug of the second run.
    QCOMPARE(g.boxes().size(), next == "start only this" ? 2 : 3);
    QVERIFY2(isFailureBox(g.boxes().at(0), "open", blocker, "00123456"),
             qPrintable(g.boxes().at(0)));
    QCOMPARE(g.boxes().at(1), "Save Log: " + blocker);

    QList<ReportFile> files = reportsIn(chosen);
    if (secondFolder != chosen)
        files += reportsIn(secondFolder);
    QCOMPARE(files.size(), 2);
    for (const ReportFile &f : files)
        QVERIFY2(f.valid, qPrintable(f.error));
    // The names begin with the reader ID: the first reader's file comes first.
    QCOMPARE(QFileInfo(files.at(0).path).absolutePath(), QDir(chosen).absolutePath());
    QCOMPARE(files.at(0).reader.value("readerID"), QString("00123456"));
    QCOMPARE(taskNames(files.at(0)), QStringList({"BOSSA0", "CheckStatusReg1"}));
    QCOMPARE(QFileInfo(files.at(1).path).absolutePath(), QDir(secondFolder).absolutePath());
    QCOMPARE(files.at(1).reader.value("readerID"), QString("00abcdef"));
    QCOMPARE(taskNames(files.at(1)), secondRun);
}

// A graph whose report folder is missing: the operator chooses another in "Save Log", and
// the report goes there; Start Only This keeps that folder, but every Start All and Start
// From Here begins again from the graph's report path.
void tst_SorvaneReport::eachRunStartsFromTheGraphsReportPath_data()
{
    QTest::addColumn<bool>("fromHere");
    QTest::newRow("Start All") << false;
    QTest::newRow("Start From Here") << true;
}

void tst_SorvaneReport::eachRunStartsFromTheGraphsReportPath()
{
    QFETCH(bool, fromHere);
    GraphRunFixture g;
    const QString graphFolder = QDir(g.dir()).filePath("line reports");
    QVERIFY2(openGraph(g, "bl.bin", [&](Sorvane::Settings *s) { s->reportPath = graphFolder; }),
             qPrintable(g.errorString()));
    QCOMPARE(g.storedValue("Graph/ReportPath"), QString("line reports"));
    const QString chosen = QDir(g.dir()).filePath("chosen");
    QVERIFY(QDir().mkpath(chosen));
    g.dialogs()->folders = QStringList{chosen};

    QVERIFY2(g.runAll(StepFixture::StepTimeoutMs), qPrintable(g.errorString()));
    QCOMPARE(g.boxes().size(), 3);
    QVERIFY2(isFailureBox(g.boxes().at(1), "open", graphFolder, "00123456"),
             qPrintable(g.boxes().at(1)));
    QCOMPARE(g.boxes().at(2), "Save Log: " + graphFolder);
    QCOMPARE(reportsIn(chosen).size(), 1);
    QCOMPARE(report()->reportPath(), chosen);

    g.app()->startOnlyRequest(1);
    QVERIFY(waitForRunEnd(g));
    QCOMPARE(reportsIn(chosen).size(), 2);

    QVERIFY(QDir().mkpath(graphFolder));
    g.dialogs()->boxes.clear();
    if (fromHere)
        g.app()->startFromHereRequest(0);
    else
        g.app()->startAllRequest();
    QVERIFY(waitForRunEnd(g));
    QCOMPARE(g.boxes(), QStringList{replugBox});
    QCOMPARE(report()->reportPath(), QDir(graphFolder).absolutePath());
    const QList<ReportFile> files = reportsIn(graphFolder);
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.at(0).valid, qPrintable(files.at(0).error));
    QCOMPARE(taskNames(files.at(0)), QStringList({"BOSSA0", "CheckStatusReg1"}));
    QCOMPARE(reportsIn(chosen).size(), 2);
}

// A failed step leaves the record open, and Start All reads "Stop Report"; the program closes
// before anyone presses it. However it closes, the record is written as Stop Report writes
// it, into the same folder under the same name, and the operator is asked for a folder when
// that one refuses the file, until one takes it. The record comes before the question to save.
void tst_SorvaneReport::openRecordIsWrittenAtClose_data()
{
    QTest::addColumn<QString>("close");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("folderRefused");
    QTest::newRow("window closed") << "window" << false << false;
    QTest::newRow("window closed, changes unsaved") << "window" << true << false;
    QTest::newRow("quit") << "quit" << false << false;
    QTest::newRow("window closed, report folder refused") << "window" << false << true;
}

void tst_SorvaneReport::openRecordIsWrittenAtClose()
{
    QFETCH(QString, close);
    QFETCH(bool, unsaved);
    QFETCH(bool, folderRefused);
    GraphRunFixture g;
    QVERIFY2(openGraph(g, "bl.bin"), qPrintable(g.errorString()));
    // The status register is not acceptable: the operator says so, and the step fails.
    sim.updateState([](SimReaderState &s) { s.statusRegister = 0x10; });
    ScriptedQuestions no({false});
    QString folder = g.reportDir();
    if (folderRefused) {
        const QString blocker = QDir(g.dir()).filePath("blocked");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        g.app()->runSettings().reportPath = blocker;
        folder = QDir(g.dir()).filePath("chosen");
        QVERIFY(QDir().mkpath(folder));
        // Cancelled once: there is no later Stop Report, so it is asked again.
        g.dialogs()->folders = QStringList{QString(), folder};
    }
    QVERIFY2(g.runAll(StepFixture::StepTimeoutMs), qPrintable(g.errorString()));
    QCOMPARE(no.asked().size(), 1);
    QVERIFY(report()->isRecording());
    QCOMPARE(startAllText(g), QString("Stop Report"));
    QVERIFY(reportsIn(folder).isEmpty());
    int filesWhenAsked = -1;
    if (unsaved) {
        g.app()->controllerSettingsChanged();
        g.dialogs()->answerYes = false;
        g.dialogs()->onQuestion
                = [&](const QString &) { filesWhenAsked = reportsIn(folder).size(); };
    }

    QWidget *window = g.app()->mainWindow();
    QVERIFY2(GraphRunFixture::closedInEventLoop([&] {
                 if (close == "quit")
                     QCoreApplication::quit();
                 else
                     window->close();
             }),
             "the close did not end the event loop");
    QVERIFY(!report()->isRecording());
    const QList<ReportFile> files = reportsIn(folder);
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.at(0).valid, qPrintable(files.at(0).error));
    QVERIFY(QFileInfo(files.at(0).path).fileName().startsWith("00123456 - "));
    QCOMPARE(files.at(0).reader.value("readerID"), QString("00123456"));
    QCOMPARE(taskNames(files.at(0)), QStringList({"BOSSA0", "CheckStatusReg1"}));
    QCOMPARE(files.at(0).tasks.at(1).result, false);

    QStringList boxes{replugBox};
    if (unsaved) {
        // Once, at the window's close, with the record written.
        boxes << saveQuestion;
        QCOMPARE(filesWhenAsked, 1);
    }
    if (folderRefused) {
        for (int ask = 0; ask < 2; ++ask) {
            QVERIFY2(isFailureBox(g.boxes().value(boxes.size()), "open",
                                  QDir(g.dir()).filePath("blocked"), "00123456"),
                     qPrintable(g.boxes().value(boxes.size())));
            boxes << g.boxes().value(boxes.size())
                  << "Save Log: " + QDir(g.dir()).filePath("blocked");
        }
    }
    QCOMPARE(g.boxes(), boxes);
}

QTEST_MAIN(tst_SorvaneReport)
#include "tst_sorvanereport.moc"
