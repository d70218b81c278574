/*
 * Drives the application object through graph requests with scripted dialog answers, then checks
 * the resulting steps, message boxes and files on disk. A test calls makeApp first and sets what
 * the dialogs will answer before the request that needs it. Results are read back from app and
 * from dialogs->boxes, which keeps collecting until a test clears it. Graph files live under dir,
 * and several tests compare their bytes before and after to show what a request did or did not
 * write.
 */
#include "controller.h"
#include "sorvanetestcase.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

// The graph file operations of the application object: load, create, edit and save, and
// what they refuse.
class tst_SorvaneGraph : public SorvaneTestCase
{
    Q_OBJECT

private slots:
    void loadKeepsGapsOfUnknownNames();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added.
    void refusedLoadLeavesNoGraphFile_data();
    void refusedLoadLeavesNoGraphFile();
    void badGraphFiles_data();
    void badGraphFiles();
    void editReordersAndReplaces();
    void editIntoAnotherFolderStoresPathsRelativeToIt();
    void createAsksToSaveFirst();
    void graphOperationsRefusedDuringRun();
};

void tst_SorvaneGraph::loadKeepsGapsOfUnknownNames()
{
    makeApp();
    // Of the four parts, Check Status Register gets index 0, Bogus Step uses up index 1 without
    // becoming a step, the empty part uses none, and Test Reading gets index 2.
    const QString file = writeGraph("gap.ini", "Check Status Register,Bogus Step,,Test Reading",
                                    {{"ReaderInterface", 1}, {"ReaderAddress", tcp(simPort)}});
    QVERIFY(app->loadGraph(file));
    const QList<Controller *> steps = app->graphSteps();
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(0)->index, 0u);
    // The empty part is dropped; the unknown name keeps its place.
    QCOMPARE(steps.at(1)->index, 2u);
    // The count includes the unknown name, so it is 3 although two steps exist. It is not the size
    // of graphSteps().
    QCOMPARE(steps.at(1)->count, 3u);
    // A report folder that is not stored is the graph's own folder.
    QCOMPARE(QDir(app->runSettings().reportPath), QDir(dir));
}

void tst_SorvaneGraph::refusedLoadLeavesNoGraphFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no tasks") << "empty";
    QTest::newRow("no such file") << "missing";
    QTest::newRow("folder") << "folder";
    // Reading one would wait for a writer for ever.
    QTest::newRow("pipe") << "pipe";
}

// A good graph is opened first, so the emptiness checks after the refusal show that the old graph
// was dropped, not that none had been open.
void tst_SorvaneGraph::refusedLoadLeavesNoGraphFile()
{
    QFETCH(QString, kind);
    makeApp();
    const QString good = writeGraph("good.ini", "Check Status Register", {});
    QVERIFY(app->loadGraph(good));
    QString path = dir + "/refused.ini";
    // The kind "missing" has no branch here: its path is simply left without an entry.
    if (kind == "empty")
        path = writeGraph("refused.ini", QString(), {{"ReportPath", "x"}});
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (kind == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QByteArray content;
    if (kind == "empty") {
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        content = before.readAll();
    }

    QVERIFY(!app->loadGraph(path));
    // An entry that is no regular file is refused for what it is.
    QCOMPARE(dialogs->boxes,
             QStringList(kind == "folder" || kind == "pipe"
                                 ? "Load Graph: The graph file is no regular file. Graph could "
                                   "not be loaded."
                                 : "Create Graph: No tasks stored for graph. Graph could not be "
                                   "created."));
    // The graph that was open is gone.
    QVERIFY(app->graphSteps().isEmpty());
    QVERIFY(app->graphFileName().isEmpty());
    // Nothing can save over the refused path now.
    app->saveGraphRequest();
    // With a graph open this call sets the modified flag, as createAsksToSaveFirst shows. Saving
    // is therefore tried both before and after a reported change, and neither may write to the
    // refused path.
    app->controllerSettingsChanged();
    app->saveGraphRequest();
    // QFileInfo may cache what it reads, so it is built after the save requests to describe the
    // state they left.
    const QFileInfo after(path);
    if (kind == "empty") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    } else if (kind == "missing") {
        QVERIFY(!after.exists());
    } else {
        // Checking that the entry exists and is still no regular file catches a save that put a
        // file in place of the folder or pipe. The pipe is not opened, as that could block.
        QVERIFY(!after.isFile());
        QVERIFY(after.exists());
    }
}

void tst_SorvaneGraph::badGraphFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("steps"); // -1: refused with a box
    // Compared only for rows that load; refused rows carry 0 as a filler.
    QTest::addColumn<uint>("longWait");

    // The doubled backslashes put the escape sequences themselves into the file, and QSettings
    // turns them into bytes when it parses the value.
    QTest::newRow("serialised value with broken bytes")
            << QByteArray("[Graph]\nTasks=Clear EEPROM\nLongWaitTime=@Variant(\\0\\0\\0\\x7f\\xff"
                          "\\xff\\xff\\xff\\0\\0)\n")
            << -1 << 0u;
    QTest::newRow("date/time form announcing a huge list")
            << QByteArray("[Graph]\nTasks=Clear EEPROM\nLongWaitTime=1, @DateTime(\\0\\0\\0\\t\\0"
                          "\\x7f\\xff\\xff\\xff)\n")
            << -1 << 0u;
    // The length is given because the data contains zero bytes. Without it QByteArray would stop
    // at the first of them and drop the end of the sample.
    QTest::newRow("garbage") << QByteArray("\x01\x02\xff\xfe[[[=\n=\n\0\0\x80", 14) << -1 << 0u;
    // The file ends inside the quoted list. The cut-off second name matches no step, so one step
    // remains, and with LongWaitTime absent the wait is the default of 2500.
    QTest::newRow("truncated") << QByteArray("[Graph]\nTasks=\"Clear EEPROM,Flash with Sa") << 1
                               << 2500u;
    // Values of the wrong type do not refuse the file. The wait falls back to 2500, the same
    // result as when the key is absent.
    QTest::newRow("wrong types") << QByteArray(
            "[Graph]\nTasks=Clear EEPROM\nLongWaitTime=banana\n"
            "ShortWaitTime=@ByteArray(xy)\nDetectSerialReplugAutomatically=maybe\n")
                                 << 1 << 2500u;
    // Converted straight to an unsigned 32-bit number, -5 would become 4294967291, a wait of
    // weeks. The default is expected instead.
    QTest::newRow("negative") << QByteArray("[Graph]\nTasks=Clear EEPROM\nLongWaitTime=-5\n") << 1
                              << 2500u;
    // The wait is too large even for 64 bits and must give the default, not a wrapped or clamped
    // number. For the pin value the row checks only that the graph still loads.
    QTest::newRow("huge") << QByteArray(
            "[Graph]\nTasks=Clear EEPROM\nLongWaitTime=99999999999999999999\n"
            "ZatReaderGpoPowerPin=4294967295\n")
                          << 1 << 2500u;
    // The upper boundary: 4294967295 is 2^32 - 1, the largest value a 32-bit uint holds, and it is
    // taken as it stands.
    QTest::newRow("largest") << QByteArray("[Graph]\nTasks=Clear EEPROM\nLongWaitTime=4294967295\n")
                             << 1 << 4294967295u;
    // Tasks counts only inside the Graph group, so this file has no task list and is refused.
    QTest::newRow("missing group") << QByteArray("[Other]\nTasks=Clear EEPROM\n") << -1 << 0u;
    // Builds one quoted list of 10000 valid names, with a comma before each but the first. The
    // graph is expected to be refused as a whole, not cut down to a shorter list.
    QByteArray many = "[Graph]\nTasks=\"";
    for (int i = 0; i < 10000; ++i)
        many += i ? ",Clear EEPROM" : "Clear EEPROM";
    QTest::newRow("10000 task names") << QByteArray(many + "\"\n") << -1 << 0u;
    // Without quotes QSettings splits the value at the comma and returns a string list, where the
    // quoted form gives one string. Both forms have to yield the steps.
    QTest::newRow("unquoted list")
            << QByteArray("[Graph]\nTasks=Clear EEPROM,Reboot Reader\n") << 2 << 2500u;
}

void tst_SorvaneGraph::badGraphFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, steps);
    QFETCH(uint, longWait);

    makeApp();
    const QString path = dir + "/bad.ini";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes are written raw, because writing them through QSettings would escape or reject the
    // very damage under test.
    file.write(content);
    // Closing flushes the buffered bytes to disk, so that loadGraph, which opens the file by its
    // path, sees all of them.
    file.close();

    const bool loaded = app->loadGraph(path);
    if (steps < 0) {
        QVERIFY(!loaded);
        QCOMPARE(dialogs->boxes.size(), 1);
        QVERIFY(app->graphSteps().isEmpty());
    } else {
        QVERIFY(loaded);
        QCOMPARE(app->graphSteps().size(), steps);
        QCOMPARE(app->runSettings().longWaitTime, longWait);
    }
    // Loading never writes: the file stays as it was until the operator saves.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

// Selection entries of the form "> name #index" stand for existing steps and bring their settings
// along, while a bare name adds a new step. From the old order 0, 1, 2 the selection takes 2, then
// 0, skips the repeated 2, and appends a fresh Clear EEPROM.
void tst_SorvaneGraph::editReordersAndReplaces()
{
    makeApp();
    // The two connection steps differ in their address, which lets the checks below tell which one
    // ended up where.
    const QString old = writeGraph("abc.ini",
                                   "Change Reader Connection,Clear EEPROM,Change Reader Connection",
                                   {{"ReportPath", "reports"}},
                                   {{"ChangeReaderConnection_0/ReaderInterface", 1},
                                    {"ChangeReaderConnection_0/ReaderAddress", "10.0.0.1:1"},
                                    {"ChangeReaderConnection_2/ReaderInterface", 1},
                                    {"ChangeReaderConnection_2/ReaderAddress", "10.0.0.3:3"}});
    QVERIFY(app->loadGraph(old));
    QFile oldFile(old);
    QVERIFY(oldFile.open(QIODevice::ReadOnly));
    const QByteArray oldContent = oldFile.readAll();
    oldFile.close();

    // An existing file under the new name is replaced, not taken over.
    const QString edited = writeGraph("edited.ini", "Reboot Reader", {{"LongWaitTime", 777}},
                                      {{"Foreign/Key", 1}});
    dialogs->files = QStringList{edited};
    // C, A, a second C (dropped), then a new step.
    dialogs->selection
            = QStringList{"> Change Reader Connection #2", "> Change Reader Connection #0",
                          "> Change Reader Connection #2", "Clear EEPROM"};
    app->editGraphRequest();
    // The selection dialog was offered the current steps in run order, each with its index, so
    // that two steps of the same name can be told apart.
    QCOMPARE(dialogs->lastPreselection,
             QStringList({"> Change Reader Connection #0", "> Clear EEPROM #1",
                          "> Change Reader Connection #2"}));

    QCOMPARE(app->graphFileName(), QFileInfo(edited).absoluteFilePath());
    QStringList keys;
    for (Controller *step : app->graphSteps())
        keys << step->key + QString::number(step->index);
    // Steps are renumbered from 0 in their new order, and key and index are joined for the
    // comparison, as in "ClearEeprom" and 2.
    QCOMPARE(keys,
             QStringList({"ChangeReaderConnection0", "ChangeReaderConnection1", "ClearEeprom2"}));
    QSettings ini(edited, QSettings::IniFormat);
    // Step settings are stored under key_index, so they have to move with the new numbers: the
    // address once under _2 is now under _0, and the one under _0 is now under _1.
    QCOMPARE(ini.value("ChangeReaderConnection_0/ReaderAddress").toString(), QString("10.0.0.3:3"));
    QCOMPARE(ini.value("ChangeReaderConnection_1/ReaderAddress").toString(), QString("10.0.0.1:1"));
    // The foreign group and the 777 written beforehand must both be gone. Had the new settings
    // been merged into the existing file, they would have survived.
    QVERIFY(!ini.childGroups().contains("Foreign"));
    QCOMPARE(ini.value("Graph/LongWaitTime").toString(), QString("2500"));
    // The edit has already saved the new graph, so no change is left pending.
    QVERIFY(!app->isModified());

    QVERIFY(oldFile.open(QIODevice::ReadOnly));
    QCOMPARE(oldFile.readAll(), oldContent);

    // The open file itself is never the target.
    dialogs->boxes.clear();
    // After the first edit this is the open graph, so choosing it again must be refused.
    dialogs->files = QStringList{edited};
    app->editGraphRequest();
    QCOMPARE(dialogs->boxes,
             QStringList("Create Graph: Overwritting the old graph file is not permitted."));
}

void tst_SorvaneGraph::editIntoAnotherFolderStoresPathsRelativeToIt()
{
    makeApp();
    const QString old = writeGraph("a.ini", "Clear EEPROM", {{"ReportPath", "reports"}});
    QVERIFY(app->loadGraph(old));
    QVERIFY(QDir().mkpath(dir + "/sub/deeper"));
    dialogs->files = QStringList{dir + "/sub/deeper/b.ini"};
    dialogs->selection = QStringList{"> Clear EEPROM #0"};
    app->editGraphRequest();
    QSettings ini(dir + "/sub/deeper/b.ini", QSettings::IniFormat);
    // The report folder lies next to a.ini, two levels above sub/deeper, hence "../../reports".
    // Keeping the plain "reports" would have pointed to a folder below the new graph.
    QCOMPARE(ini.value("Graph/ReportPath").toString(), QString("../../reports"));
    QCOMPARE(QDir(app->runSettings().reportPath), QDir(reports));
}

void tst_SorvaneGraph::createAsksToSaveFirst()
{
    makeApp();
    const QString file = writeGraph("first.ini", "Clear EEPROM", {});
    QVERIFY(app->loadGraph(file));
    // Marks the graph as changed without changing a value, which is enough to bring up the save
    // question.
    app->controllerSettingsChanged();
    QVERIFY(app->isModified());
    dialogs->answerYes = false;
    app->createGraphRequest(); // cancelled at the file dialog
    QCOMPARE(dialogs->boxes,
             QStringList("Save Changes: Settings changed. Do you want to save changes?"));
    dialogs->boxes.clear();
    // Declining to save and then cancelling keeps the graph modified, so a load request has to ask
    // again.
    app->loadGraphRequest();
    QCOMPARE(dialogs->boxes.size(), 1);
}

void tst_SorvaneGraph::graphOperationsRefusedDuringRun()
{
    makeApp();
    // Each reboot is followed by the long wait.
    const QString file = writeGraph("busy.ini", "Reboot Reader,Reboot Reader",
                                    {{"ShortWaitTime", 400},
                                     {"LongWaitTime", 400},
                                     {"ReaderInterface", 1},
                                     {"ReaderAddress", tcp(simPort)}});
    QVERIFY(app->loadGraph(file));
    QList<Controller *> steps = app->graphSteps();
    QStringList seenDuringRun;
    // The timer fires from the event loop while the run is under way: two reboots, each followed
    // by a 400 ms wait, last well beyond 150 ms. The locals captured by reference stay valid
    // because the test waits for the run to end.
    QTimer::singleShot(150, this, [&] {
        QVERIFY(app->isRunning());
        // The dialogs are given usable answers, so a request that was not refused could go through
        // and leave other.ini behind or change the steps.
        dialogs->files = QStringList{dir + "/other.ini", dir + "/other.ini", dir + "/other.ini"};
        dialogs->selection = QStringList{"Reboot Reader"};
        dialogs->onSettings = [](Sorvane::Settings *) { return true; };
        app->createGraphRequest();
        app->loadGraphRequest();
        app->editGraphRequest();
        app->settingsRequest();
        app->startAllRequest(); // "Stop Report" while running
        app->startFromHereRequest(0);
        app->controllerSettingsChanged(); // no re-check of the running step
        seenDuringRun = dialogs->boxes;
        // The lists hold pointers, so equality means that the very same step objects are still
        // there, not merely equal copies.
        QCOMPARE(app->graphSteps(), steps);
    });
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
    QCOMPARE(app->graphSteps(), steps);
    // Seven calls are made during the run, and exactly four of them may show this box.
    QCOMPARE(seenDuringRun.count(
                     "Run in Progress: The graph cannot be changed while a run is under way."),
             4);
    QVERIFY(!QFile::exists(dir + "/other.ini"));
}

// The generated moc code is included below because the Q_OBJECT class is declared in this source
// file, not in a header.
QTEST_MAIN(tst_SorvaneGraph)
#include "tst_sorvanegraph.moc"
