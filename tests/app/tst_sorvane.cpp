/*
 * Takes the application object from graph file to report file, with its dialogs answered by a
 * script and its hardware played by simulated readers and pseudo terminals. A test makes the
 * object with makeApp, loads or creates a graph, calls the request methods and waits for the end
 * of the run. The outcome is read from step states, recorded boxes, the window's strip and button,
 * the frames a simulator received and the XML files. One temporary folder and one TCP simulator
 * serve all tests, so init gives each a folder of its own and clears the simulator, and cleanup
 * closes a report record left open.
 */
#include "controller.h"
#include "documentationcontroller.h"
#include "ptypair.h"
#include "qzatprogressdialog.h"
#include "qzatsettingscache.h"
#include "simreader.h"
#include "sorvane.h"
#include "sorvanedialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <functional>

// Answers the application object's questions from a script and records every box.
class ScriptedDialogs : public SorvaneDialogs
{
public:
    QStringList files; // answers to the file dialogs, in order; empty when none is left
    QStringList selection; // what the graph creation dialog returns
    bool selectionAccepted = true;
    // Kept from the last call, so that a test can check which names an edit offered.
    QStringList lastPreselection;
    bool answerYes = true;
    std::function<bool(Sorvane::Settings *)> onSettings; // null: cancel
    // Called before information returns, so a test can look at the state, or change it, while the
    // box counts as open.
    std::function<void(const QString &title)> onInformation;
    QStringList boxes; // "title: text" of every box shown

    // Each call uses up one name, so two requests need two entries. With none left the dialog
    // counts as cancelled.
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    // Takes from the same list as the save dialog, so the names have to be in the order in which
    // the dialogs of both kinds appear.
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    bool question(QWidget *, const QString &title, const QString &text) override
    {
        boxes.append(title + QStringLiteral(": ") + text);
        return answerYes;
    }
    void critical(QWidget *, const QString &title, const QString &text) override
    {
        boxes.append(title + QStringLiteral(": ") + text);
    }
    void information(QWidget *, const QString &title, const QString &text) override
    {
        boxes.append(title + QStringLiteral(": ") + text);
        if (onInformation)
            onInformation(title);
    }
    // The offered tasks are ignored and the scripted names returned as they are, so a test can
    // also hand back duplicates.
    bool selectTasks(QWidget *, const QStringList &, const QStringList &preselection,
                     QStringList *chosen) override
    {
        lastPreselection = preselection;
        *chosen = selection;
        return selectionAccepted;
    }
    // The callback changes the settings through the pointer, and its result tells whether the
    // dialog was accepted.
    bool editSettings(SorvaneSettings *, Sorvane::Settings *settings) override
    {
        return onSettings ? onSettings(settings) : false;
    }
};

// The reader's EEPROM port: answers the clear command as the reader's firmware does.
class EepromEnd : public QObject
{
public:
    // Starts the pair, takes the second end and leaves the first for the step. The handler is
    // connected before the port opens, so no early command is missed.
    bool open()
    {
        if (!pair.start())
            return false;
        port.setPortName(pair.second());
        port.setBaudRate(QSerialPort::Baud115200);
        connect(&port, &QSerialPort::readyRead, this, [this] {
            if (port.readAll().contains('C'))
                port.write("Cleared the EEPROM");
        });
        return port.open(QIODevice::ReadWrite);
    }
    // What the step opens.
    QString stepPort() const { return pair.first(); }

private:
    // Declared before the port, so it is destroyed after it: the port closes while its pseudo
    // terminal still exists.
    PtyPair pair;
    QSerialPort port;
};

// Answers the operator windows of the test steps as an operator who sees them pass.
class OperatorAnswers : public QObject
{
public:
    // A modal window runs its own event loop inside the step's call, where the test has no
    // control. A timer still fires in that loop, so the window is looked for every 10 ms.
    OperatorAnswers()
    {
        connect(&timer, &QTimer::timeout, this, [] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Only a window with a button of this name is answered. Other modal windows, such as
            // message boxes, are left to the test.
            if (auto *ok = modal->findChild<QPushButton *>("okPushButton"))
                ok->click();
        });
        timer.start(10);
    }

private:
    QTimer timer;
};

// The highest byte comes first: 0x00123456 gives 00 12 34 56, shifted by 24, 16, 8 and 0 bits.
static QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

// The temporary folder and the TCP simulator live as long as the test object. The folder names,
// the application object and its dialogs belong to one test at a time and are set by init and
// makeApp.
class tst_Sorvane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls init and cleanup around each test function, and around each row of a test with
    // data.
    void init();
    void cleanup();

    void createSaveAndReload();
    void loadKeepsGapsOfUnknownNames();
    // A slot ending in _data fills the table for the test of the same name, which then runs once
    // for each row.
    void refusedLoadLeavesNoGraphFile_data();
    void refusedLoadLeavesNoGraphFile();
    void badGraphFiles_data();
    void badGraphFiles();
    void editReordersAndReplaces();
    void editIntoAnotherFolderStoresPathsRelativeToIt();
    void createAsksToSaveFirst();

    void startAllWritesReport_data();
    void startAllWritesReport();
    void failedStepStopReportAndContinue();
    void startRequestsOutOfRangeAreRefused();
    void startAtTheEndRunsNothing_data();
    void startAtTheEndRunsNothing();
    void graphOperationsRefusedDuringRun();
    void emptyReportPathRefused();
    void tearDownDuringPauseStartsNothing_data();
    void tearDownDuringPauseStartsNothing();
    void reportFolderChoiceCanBeCancelled();

    void replugWait_data();
    void replugWait();
    void replugWaitStopButton();
    void replugAskedForTcp();

    void powerControl_data();
    void powerControl();
    void powerControlFailures_data();
    void powerControlFailures();
    void powerOffWindowRule_data();
    void powerOffWindowRule();
    void powerReaderReleasedWhenControlSwitchedOff();

private:
    // A new application object answering through the script.
    Sorvane *makeApp();
    // Writes a graph file; tasks and groups as given, [Graph] keys from graph.
    QString writeGraph(const QString &name, const QString &tasks,
                       const QMap<QString, QVariant> &graph,
                       const QMap<QString, QVariant> &extra = {});
    bool waitForRunEnd(Sorvane *app, int timeoutMs = 30000);
    QStringList reportFiles() const;
    QColor stripColour(Sorvane *app) const;
    QString startAllText(Sorvane *app) const;
    QList<SimFrame> gpioFrames(SimReader &sim) const;

    QTemporaryDir tmp;
    QString dir;
    QString reports;
    // Handed to the application object by makeApp. The test does not delete it, cleanup only
    // forgets the pointer.
    ScriptedDialogs *dialogs = nullptr;
    Sorvane *app = nullptr;
    SimReader sim;
    quint16 simPort = 0;
};

void tst_Sorvane::initTestCase()
{
    QVERIFY(tmp.isValid());
    // Sends user settings into the temporary folder, so the tests do not touch those of the person
    // running them. It has no effect on QSettings objects that exist already, so it comes before
    // the first application object.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.filePath("config"));
    QCoreApplication::setApplicationName("Sorvane");
    simPort = sim.listenTcp();
    QVERIFY(simPort != 0);
}

// The settings cache makes its final save into the test's folder while the folder still exists;
// left to the application's end, it would make the removed folder anew.
void tst_Sorvane::cleanupTestCase()
{
    QzatSettingsCache::shutdown();
}

// The counter goes on over all tests and rows, giving case1, case2 and so on. Reports of one test
// are therefore never counted in another.
void tst_Sorvane::init()
{
    static int round = 0;
    dir = tmp.filePath(QString("case%1").arg(++round));
    reports = dir + "/reports";
    QVERIFY(QDir().mkpath(reports));
    sim.clearRecording();
    sim.clearScripts();
}

// Deleting a null pointer is allowed, which the tear-down test relies on, as it deletes the object
// itself. The report recorder is one instance for the whole program, so a record left open would
// run on into the next test.
void tst_Sorvane::cleanup()
{
    delete app;
    app = nullptr;
    dialogs = nullptr;
    DocumentationController *report = DocumentationController::instance();
    if (report->isRecording()) {
        // The leftover report goes into the common folder, outside the folders whose reports are
        // counted.
        report->setReportPath(tmp.path());
        report->finishRecord();
    }
}

// Overwrites both pointers without deleting anything, so a test that wants a second object has to
// delete the first one before.
Sorvane *tst_Sorvane::makeApp()
{
    app = new Sorvane;
    dialogs = new ScriptedDialogs;
    app->setDialogs(dialogs);
    return app;
}

// Keys in graph get the Graph/ prefix, keys in extra are complete, as in ClearEeprom_1/ReaderPort.
// The file goes into the folder of the current test, and its full path is returned.
QString tst_Sorvane::writeGraph(const QString &name, const QString &tasks,
                                const QMap<QString, QVariant> &graph,
                                const QMap<QString, QVariant> &extra)
{
    const QString path = dir + "/" + name;
    QSettings file(path, QSettings::IniFormat);
    file.clear();
    // A null string leaves the key out altogether, which is how a graph without tasks is made. An
    // empty string would store an empty entry.
    if (!tasks.isNull())
        file.setValue("Graph/Tasks", tasks);
    for (auto it = graph.begin(); it != graph.end(); ++it)
        file.setValue("Graph/" + it.key(), it.value());
    for (auto it = extra.begin(); it != extra.end(); ++it)
        file.setValue(it.key(), it.value());
    // Puts the file on disk before its path is handed to an application object.
    file.sync();
    return path;
}

// The run advances through the event loop, so the wait processes events in slices of 5 ms. A run
// that was refused also counts as ended, so callers check the colour or the states as well. The
// object must not be deleted during the wait.
bool tst_Sorvane::waitForRunEnd(Sorvane *a, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (a->isRunning() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    // Asked again and not concluded from the clock, so a run that ends in the last slice still
    // counts.
    return !a->isRunning();
}

QStringList tst_Sorvane::reportFiles() const
{
    return QDir(reports).entryList({"*.xml"}, QDir::Files, QDir::Name);
}

// Green made lighter stands for a run that succeeded, red for one that failed or was refused. The
// active colour group is named so that the result does not depend on the window having the focus.
// A missing label gives an invalid colour, which equals neither.
QColor tst_Sorvane::stripColour(Sorvane *a) const
{
    auto *strip = a->mainWindow()->findChild<QLabel *>("statusLabel");
    return strip ? strip->palette().color(QPalette::Active, QPalette::Window) : QColor();
}

// "Stop Report" means that a record is still open, "Start All" that a new run can begin. A missing
// button gives an empty text, which matches neither.
QString tst_Sorvane::startAllText(Sorvane *a) const
{
    auto *button = a->mainWindow()->findChild<QPushButton *>("startAllPushButton");
    return button ? button->text() : QString();
}

// Picks the frames of command group 0x05 in the order they were received. Bytes that do not decode
// as a frame are passed over.
QList<SimFrame> tst_Sorvane::gpioFrames(SimReader &reader) const
{
    QList<SimFrame> frames;
    for (const QByteArray &wire : reader.receivedFrames()) {
        SimFrame frame;
        if (SimFrame::decode(wire, &frame) && frame.cmd1 == 0x05)
            frames.append(frame);
    }
    return frames;
}

// Keys of a flashing step at index that passes its check and runs the stand-in programmer.
static QMap<QString, QVariant> sambaKeys(const QString &graphFolder, int index)
{
    // The index is part of the group's name, so it has to be the step's position in Tasks: 0 gives
    // SamBa_0/.
    const QString group = QString("SamBa_%1/").arg(index);
    QFile image(graphFolder + "/boot.bin");
    if (image.open(QIODevice::WriteOnly))
        image.write("image");
    image.close();
    // The tool's path is given relative to the program's folder, while boot.bin is relative to the
    // graph's folder.
    return {{group + "Path",
             QDir(QCoreApplication::applicationDirPath())
                     .relativeFilePath(TOOLS_BIN_DIR "/standin")},
            {group + "Type", "at91sam7s256-ek"},
            {group + "Bootloader", "boot.bin"}};
}

static QString tcp(quint16 port)
{
    return QString("127.0.0.1:%1").arg(port);
}

// --- Graph files ------------------------------------------------------------------------

void tst_Sorvane::createSaveAndReload()
{
    makeApp();
    const QString file = dir + "/line.ini";
    // One name for the one file dialog that creating a graph shows.
    dialogs->files = QStringList{file};
    dialogs->selection = QStringList{"Check Status Register", "Change Reader Connection",
                                     "Test Reading", "Flash with SamBa"};
    dialogs->onSettings = [&](Sorvane::Settings *s) {
        s->reportPath = reports;
        s->longWaitTime = 3000;
        s->shortWaitTime = 0;
        s->detectSerialReplugAutomatically = true;
        s->hardwarePowerControlEnabled = false;
        s->hardwarePowerOffTime = 450;
        s->zatReaderGpoPort = "COM12";
        s->zatReaderGpoPowerPin = 3;
        s->zatReaderGpoPowerInverse = true;
        s->zatReaderGpoUseTst = true;
        s->zatReaderGpoTstPin = 6;
        s->zatReaderGpoTstInverse = true;
        // With interface 1 the address is in use and the port is not, yet both have to be stored
        // and read back.
        s->globals.setReaderInterface(1);
        s->globals.setReaderPort("COM100");
        s->globals.setReaderAddress(tcp(simPort));
        return true;
    };
    app->createGraphRequest();
    QCOMPARE(app->graphSteps().size(), 4);
    // Creating a graph leaves it modified, and it takes the explicit save to clear that.
    QVERIFY(app->isModified());
    app->saveGraphRequest();
    QVERIFY(!app->isModified());

    {
        QSettings ini(file, QSettings::IniFormat);
        ini.beginGroup("Graph");
        QCOMPARE(ini.value("Tasks").toString(), dialogs->selection.join(","));
        // The full path entered in the dialog is shortened to one relative to the graph's folder.
        QCOMPARE(ini.value("ReportPath").toString(), QString("reports"));
        QCOMPARE(ini.value("LongWaitTime").toString(), QString("3000"));
        QCOMPARE(ini.value("ShortWaitTime").toString(), QString("0"));
        QCOMPARE(ini.value("DetectSerialReplugAutomatically").toString(), QString("true"));
        QCOMPARE(ini.value("ReaderInterface").toString(), QString("1"));
        QCOMPARE(ini.value("ReaderPort").toString(), QString("COM100"));
        QCOMPARE(ini.value("ReaderAddress").toString(), tcp(simPort));
        QCOMPARE(ini.value("HardwarePowerControlEnabled").toString(), QString("false"));
        QCOMPARE(ini.value("HardwarePowerOffTime").toString(), QString("450"));
        // Not set by the callback, so this is the starting value of the switch.
        QCOMPARE(ini.value("UseZatReaderGpo").toString(), QString("true"));
        QCOMPARE(ini.value("ZatReaderGpoPort").toString(), QString("COM12"));
        QCOMPARE(ini.value("ZatReaderGpoPowerPin").toString(), QString("3"));
        QCOMPARE(ini.value("ZatReaderGpoPowerInverse").toString(), QString("true"));
        QCOMPARE(ini.value("ZatReaderGpoUseTst").toString(), QString("true"));
        QCOMPARE(ini.value("ZatReaderGpoTstPin").toString(), QString("6"));
        QCOMPARE(ini.value("ZatReaderGpoTstInverse").toString(), QString("true"));
        ini.endGroup();
        QVERIFY(ini.childGroups().contains("ChangeReaderConnection_1"));
    }
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // QSettings writes types without a text form as @Variant(...). A graph file must hold none,
    // which only the raw bytes can show.
    QVERIFY(!raw.readAll().contains("@Variant("));

    // A second application object reads back the same graph.
    delete app;
    makeApp();
    QVERIFY(app->loadGraph(file));
    QStringList keys;
    for (Controller *step : app->graphSteps())
        keys << step->key + QString::number(step->index);
    // Key and index together pin both the kind and the place of each step. Names from the dialog,
    // such as "Test Reading", turn into keys such as ReadTest.
    QCOMPARE(keys,
             QStringList({"CheckStatusReg0", "ChangeReaderConnection1", "ReadTest2", "SamBa3"}));
    Sorvane::Settings &s = app->runSettings();
    QCOMPARE(QDir(s.reportPath), QDir(reports));
    QCOMPARE(s.longWaitTime, 3000u);
    QCOMPARE(s.shortWaitTime, 0u);
    QVERIFY(s.detectSerialReplugAutomatically);
    QCOMPARE(s.hardwarePowerOffTime, 450u);
    QCOMPARE(s.zatReaderGpoPort, QString("COM12"));
    QCOMPARE(int(s.zatReaderGpoPowerPin), 3);
    QVERIFY(s.zatReaderGpoPowerInverse);
    QVERIFY(s.zatReaderGpoUseTst);
    QCOMPARE(int(s.zatReaderGpoTstPin), 6);
    QVERIFY(s.zatReaderGpoTstInverse);
    QCOMPARE(s.globals.baseInterface, 1u);
    QCOMPARE(s.globals.basePort, QString("COM100"));
    QCOMPARE(s.globals.baseAddress, tcp(simPort));
    // Loading fills in all the settings but must not count as a change by the operator.
    QVERIFY(!app->isModified());
}

void tst_Sorvane::loadKeepsGapsOfUnknownNames()
{
    makeApp();
    // Four parts go in. Without the empty one three names remain, at 0, 1 and 2, and the unknown
    // one at 1 gets no step. That leaves two steps with the indexes 0 and 2, so a step's index and
    // its place in graphSteps() can differ.
    const QString file = writeGraph("gap.ini", "Check Status Register,Bogus Step,,Test Reading",
                                    {{"ReaderInterface", 1}, {"ReaderAddress", tcp(simPort)}});
    QVERIFY(app->loadGraph(file));
    const QList<Controller *> steps = app->graphSteps();
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(0)->index, 0u);
    // The empty part is dropped; the unknown name keeps its place.
    QCOMPARE(steps.at(1)->index, 2u);
    // The count includes the name without a step.
    QCOMPARE(steps.at(1)->count, 3u);
    // A report folder that is not stored is the graph's own folder.
    QCOMPARE(QDir(app->runSettings().reportPath), QDir(dir));
}

void tst_Sorvane::refusedLoadLeavesNoGraphFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no tasks") << "empty";
    QTest::newRow("no such file") << "missing";
    QTest::newRow("folder") << "folder";
    // Reading one would wait for a writer for ever.
    QTest::newRow("pipe") << "pipe";
}

// A load that fails must drop the open graph and its file name, or a later save would write the
// old graph over the refused path. The four kinds differ in what lies at the path.
void tst_Sorvane::refusedLoadLeavesNoGraphFile()
{
    QFETCH(QString, kind);
    makeApp();
    const QString good = writeGraph("good.ini", "Check Status Register", {});
    // A good graph is opened first, as the checks for an empty graph would otherwise hold without
    // any work done.
    QVERIFY(app->loadGraph(good));
    // For the missing kind nothing is made at this path.
    QString path = dir + "/refused.ini";
    if (kind == "empty")
        path = writeGraph("refused.ini", QString(), {{"ReportPath", "x"}});
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (kind == "pipe")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Only the empty kind is a regular file whose bytes can be compared afterwards.
    QByteArray content;
    if (kind == "empty") {
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        content = before.readAll();
    }

    QVERIFY(!app->loadGraph(path));
    QCOMPARE(dialogs->boxes,
             QStringList("Create Graph: No tasks stored for graph. Graph could not be created."));
    // The graph that was open is gone.
    QVERIFY(app->graphSteps().isEmpty());
    QVERIFY(app->graphFileName().isEmpty());
    // Nothing can save over the refused path now.
    app->saveGraphRequest();
    // The second save follows a reported change, so saving is tried both without and with
    // something to save.
    app->controllerSettingsChanged();
    app->saveGraphRequest();
    const QFileInfo after(path);
    if (kind == "empty") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    } else if (kind == "missing") {
        QVERIFY(!after.exists());
    } else {
        // The folder and the pipe must still be there and must not have been replaced by a regular
        // file.
        QVERIFY(!after.isFile());
        QVERIFY(after.exists());
    }
}

void tst_Sorvane::badGraphFiles_data()
{
    // Raw bytes, because writing through QSettings would escape or repair what these rows need
    // broken.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("steps"); // -1: refused with a box
    // Compared only when the load succeeds. 2500 is the value used when the file gives no usable
    // one.
    QTest::addColumn<uint>("longWait");

    QTest::newRow("serialised value with broken bytes")
            << QByteArray("[Graph]\nTasks=Clear EEPROM\nLongWaitTime=@Variant(\\0\\0\\0\\x7f\\xff"
                          "\\xff\\xff\\xff\\0\\0)\n")
            << -1 << 0u;
    QTest::newRow("date/time form announcing a huge list")
            << QByteArray("[Graph]\nTasks=Clear EEPROM\nLongWaitTime=1, @DateTime(\\0\\0\\0\\t\\0"
                          "\\x7f\\xff\\xff\\xff)\n")
            << -1 << 0u;
    // The length is given because the text contains zero bytes, where the constructor would
    // otherwise stop.
    QTest::newRow("garbage") << QByteArray("\x01\x02\xff\xfe[[[=\n=\n\0\0\x80", 14) << -1 << 0u;
    // The closing quote and the end of the second name are cut off. "Flash with Sa" matches no
    // task, so one step remains.
    QTest::newRow("truncated") << QByteArray("[Graph]\nTasks=\"Clear EEPROM,Flash with Sa") << 1
                               << 2500u;
    QTest::newRow("wrong types") << QByteArray(
            "[Graph]\nTasks=Clear EEPROM\nLongWaitTime=banana\n"
            "ShortWaitTime=@ByteArray(xy)\nDetectSerialReplugAutomatically=maybe\n")
                                 << 1 << 2500u;
    // A sign must not wrap around: -5 read as an unsigned 32-bit number would be 4294967291.
    QTest::newRow("negative") << QByteArray("[Graph]\nTasks=Clear EEPROM\nLongWaitTime=-5\n") << 1
                              << 2500u;
    // Too large even for 64 bits, so the default applies.
    QTest::newRow("huge") << QByteArray(
            "[Graph]\nTasks=Clear EEPROM\nLongWaitTime=99999999999999999999\n"
            "ZatReaderGpoPowerPin=4294967295\n")
                          << 1 << 2500u;
    // 2^32 - 1 is the last value that fits and has to be taken as it stands, not replaced by the
    // default.
    QTest::newRow("largest") << QByteArray("[Graph]\nTasks=Clear EEPROM\nLongWaitTime=4294967295\n")
                             << 1 << 4294967295u;
    QTest::newRow("missing group") << QByteArray("[Other]\nTasks=Clear EEPROM\n") << -1 << 0u;
    // The quotes keep the commas inside one value. The row shows that a list of this length is
    // refused as a whole and not cut short.
    QByteArray many = "[Graph]\nTasks=\"";
    for (int i = 0; i < 10000; ++i)
        many += i ? ",Clear EEPROM" : "Clear EEPROM";
    QTest::newRow("10000 task names") << QByteArray(many + "\"\n") << -1 << 0u;
    // Without quotes QSettings splits the value at the comma into a list. Both names still have to
    // arrive.
    QTest::newRow("unquoted list")
            << QByteArray("[Graph]\nTasks=Clear EEPROM,Reboot Reader\n") << 2 << 2500u;
}

// A negative step count means that the load is refused with exactly one box. Either way the file
// must hold the same bytes afterwards.
void tst_Sorvane::badGraphFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, steps);
    QFETCH(uint, longWait);

    makeApp();
    const QString path = dir + "/bad.ini";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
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

void tst_Sorvane::editReordersAndReplaces()
{
    makeApp();
    // The two addresses tell the change steps apart once they have swapped places.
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
    // Closed so that the same object can open the file again and compare it after the edit.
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
    // Steps of the open graph are offered as "> name #index", while a plain name stands for a new
    // step. The index is what tells the two change steps apart.
    QCOMPARE(dialogs->lastPreselection,
             QStringList({"> Change Reader Connection #0", "> Clear EEPROM #1",
                          "> Change Reader Connection #2"}));

    QCOMPARE(app->graphFileName(), QFileInfo(edited).absoluteFilePath());
    QStringList keys;
    for (Controller *step : app->graphSteps())
        keys << step->key + QString::number(step->index);
    // Old step 2 is now 0, old step 0 is now 1, and the new Clear EEPROM is 2. With the duplicate
    // kept there would be four.
    QCOMPARE(keys,
             QStringList({"ChangeReaderConnection0", "ChangeReaderConnection1", "ClearEeprom2"}));
    QSettings ini(edited, QSettings::IniFormat);
    // The settings move with their step: the address stored under index 2 is now under index 0.
    QCOMPARE(ini.value("ChangeReaderConnection_0/ReaderAddress").toString(), QString("10.0.0.3:3"));
    QCOMPARE(ini.value("ChangeReaderConnection_1/ReaderAddress").toString(), QString("10.0.0.1:1"));
    QVERIFY(!ini.childGroups().contains("Foreign"));
    // The old graph has no such key, so the default is stored. 777 would show that the replaced
    // file had leaked through.
    QCOMPARE(ini.value("Graph/LongWaitTime").toString(), QString("2500"));
    QVERIFY(!app->isModified());

    // The edit goes to the new file, the old one has to keep every byte.
    QVERIFY(oldFile.open(QIODevice::ReadOnly));
    QCOMPARE(oldFile.readAll(), oldContent);

    // The open file itself is never the target.
    dialogs->boxes.clear();
    // This name has been the open graph since the first edit, so choosing it again must be
    // refused.
    dialogs->files = QStringList{edited};
    app->editGraphRequest();
    QCOMPARE(dialogs->boxes,
             QStringList("Create Graph: Overwritting the old graph file is not permitted."));
}

void tst_Sorvane::editIntoAnotherFolderStoresPathsRelativeToIt()
{
    makeApp();
    const QString old = writeGraph("a.ini", "Clear EEPROM", {{"ReportPath", "reports"}});
    QVERIFY(app->loadGraph(old));
    QVERIFY(QDir().mkpath(dir + "/sub/deeper"));
    dialogs->files = QStringList{dir + "/sub/deeper/b.ini"};
    dialogs->selection = QStringList{"> Clear EEPROM #0"};
    app->editGraphRequest();
    QSettings ini(dir + "/sub/deeper/b.ini", QSettings::IniFormat);
    // From dir/sub/deeper two levels up and then into reports, which is still the same folder as
    // before the edit.
    QCOMPARE(ini.value("Graph/ReportPath").toString(), QString("../../reports"));
    QCOMPARE(QDir(app->runSettings().reportPath), QDir(reports));
}

void tst_Sorvane::createAsksToSaveFirst()
{
    makeApp();
    const QString file = writeGraph("first.ini", "Clear EEPROM", {});
    QVERIFY(app->loadGraph(file));
    // Marks the graph as modified without changing any value.
    app->controllerSettingsChanged();
    QVERIFY(app->isModified());
    // Declining the offer to save does not stop the request, which goes on to the file dialog.
    dialogs->answerYes = false;
    app->createGraphRequest(); // cancelled at the file dialog
    QCOMPARE(dialogs->boxes,
             QStringList("Save Changes: Settings changed. Do you want to save changes?"));
    dialogs->boxes.clear();
    // The cancelled request left the graph open and modified, so loading has to ask again.
    app->loadGraphRequest();
    QCOMPARE(dialogs->boxes.size(), 1);
}

// --- Runs -------------------------------------------------------------------------------

void tst_Sorvane::startAllWritesReport_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("pty") << "pty";
}

// The same four steps run over TCP and over a pseudo terminal, and the report has to come out the
// same.
void tst_Sorvane::startAllWritesReport()
{
    QFETCH(QString, transport);
    // Opened only in the pty row. In the tcp row it stays without a connection.
    SimReader serialSim;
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

    // Collected from each step, so that a failed run prints the reason instead of just a wrong
    // colour.
    QStringList errors;
    for (Controller *step : app->graphSteps())
        connect(step, &Controller::errorMsg, this, [&](const QString &m) { errors << m; });
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join("|")));
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
    QCOMPARE(startAllText(app), QString("Start All"));
    QVERIFY(!DocumentationController::instance()->isRecording());

    const QStringList files = reportFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().startsWith("00123456 - "), qPrintable(files.first()));
    QFile report(reports + "/" + files.first());
    QVERIFY(report.open(QIODevice::ReadOnly));
    // Two top-level elements side by side: read them inside a root of our own.
    QByteArray xml = report.readAll();
    // An XML declaration is allowed only at the very start, so it is cut off, with the two
    // characters of "?>", before the rest is wrapped in a root element.
    xml.remove(0, xml.indexOf("?>") + 2);
    QXmlStreamReader reader("<r>" + xml + "</r>");
    QString readerId;
    QStringList names;
    int index = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("readerID"))
            readerId = reader.readElementText();
        // The expected index counts up with each task found, so this also proves that the tasks
        // lie in order and without gaps.
        if (reader.name() == QLatin1String("task")) {
            QCOMPARE(reader.attributes().value("result").toString(), QString("1"));
            QCOMPARE(reader.attributes().value("index").toString(), QString::number(index++));
            names << reader.attributes().value("name").toString();
        }
    }
    // The loop ends on broken XML as well as at the end, so the error has to be asked for
    // separately.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(readerId, QString("00123456"));
    QCOMPARE(names, QStringList({"CheckStatusReg", "ClearEeprom", "ReadTest", "GPOTest"}));
}

// Follows one record through a failure, a continued run that completes it, and a second failure
// closed by Stop Report.
void tst_Sorvane::failedStepStopReportAndContinue()
{
    // The second identification of the run fails.
    std::atomic<int> identifications{0};
    std::atomic<int> failAt{2};
    SimReader flaky;
    const quint16 flakyPort = flaky.listenTcp();
    // Takes over the simulator's answer to the identification command. The call whose number
    // equals failAt gets a single byte of 1, the others the reader id as four bytes, highest
    // first.
    flaky.setHandler(0x01, 0x01, [&](const SimFrame &, SimReaderContext &context) {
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
    // The file is written when the record is closed, so after a failure there is none yet.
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
    // Three steps give four entries: 0 and the failed 1 from the first run, then 1 and 2 from the
    // second. Only the first try of step 1 has the result 0.
    QCOMPARE(xml.count("<task "), 4);
    QCOMPARE(xml.count("result=\"0\""), 1);

    // A failure again, then Stop Report writes what there is without starting a run.
    identifications = 0;
    QTest::qWait(1100); // the next report needs another start time (file names)
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(startAllText(app), QString("Stop Report"));
    // Taken just before Stop Report. An unchanged count shows that the click closed the report and
    // did not start the steps again.
    const int framesBefore = flaky.receivedFrameCount();
    app->startAllRequest();
    // No waiting here: Stop Report does its work within the call.
    QVERIFY(!app->isRunning());
    QCOMPARE(flaky.receivedFrameCount(), framesBefore);
    QCOMPARE(startAllText(app), QString("Start All"));
    QCOMPARE(reportFiles().size(), 2);
}

// A gap makes the highest index larger than the number of steps minus one. Requests beyond that
// must leave everything alone, even the strip's colour.
void tst_Sorvane::startRequestsOutOfRangeAreRefused()
{
    EepromEnd eeprom;
    QVERIFY(eeprom.open());
    makeApp();
    // Two steps, with the indexes 0 and 2, around a name that has no step.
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
    QVERIFY(!app->isRunning());
    QCOMPARE(stripColour(app), before);
    QCOMPARE(app->graphSteps().at(1)->state, Controller::Idle);

    // A run that reaches the step after the gap stops there.
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(stripColour(app), QColor(Qt::red).lighter(150));
    // The step before the gap ran normally, so the red strip comes from the gap and not from a
    // refused start.
    QCOMPARE(app->graphSteps().at(0)->state, Controller::Succeeded);
}

void tst_Sorvane::startAtTheEndRunsNothing_data()
{
    QTest::addColumn<bool>("fromHere"); // else Start Only This
    QTest::newRow("start from here") << true;
    QTest::newRow("start only this") << false;
}

// An index equal to the number of steps is one past the last. Unlike larger ones it turns the
// strip red, but no step runs and no record is opened.
void tst_Sorvane::startAtTheEndRunsNothing()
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
    // Makes sure that the red found after the request was not there before.
    QVERIFY(before != QColor(Qt::red).lighter(150));

    // The index of the number of steps: an empty run, shown as a refused one.
    if (fromHere)
        app->startFromHereRequest(2);
    else
        app->startOnlyRequest(2);
    QVERIFY(!app->isRunning());
    QCOMPARE(stripColour(app), QColor(Qt::red).lighter(150));
    QVERIFY(startAll->isEnabled());
    QCOMPARE(startAllText(app), QString("Start All"));
    QVERIFY(!DocumentationController::instance()->isRecording());
    // Idle shows that no step was even begun.
    for (Controller *step : app->graphSteps())
        QCOMPARE(step->state, Controller::Idle);
}

// The requests are made from a timer while a run is under way. They must be refused and must leave
// the steps, the file and the result of the run as they are.
void tst_Sorvane::graphOperationsRefusedDuringRun()
{
    makeApp();
    // Each reboot is followed by the long wait.
    const QString file = writeGraph("busy.ini", "Reboot Reader,Reboot Reader",
                                    {{"ShortWaitTime", 400},
                                     {"LongWaitTime", 400},
                                     {"ReaderInterface", 1},
                                     {"ReaderAddress", tcp(simPort)}});
    QVERIFY(app->loadGraph(file));
    // The pointers are kept and compared later: equal pointers mean that the steps were not built
    // anew.
    QList<Controller *> steps = app->graphSteps();
    QStringList seenDuringRun;
    // Fires in the event loop of the run after 150 ms, before the first wait of 400 ms can be
    // over.
    QTimer::singleShot(150, this, [&] {
        QVERIFY(app->isRunning());
        // Answers are ready for each dialog, so a request that is wrongly let through would get
        // all it needs and leave other.ini behind.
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
        // Copied at this point, so boxes shown later in the run are not counted.
        seenDuringRun = dialogs->boxes;
        QCOMPARE(app->graphSteps(), steps);
    });
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
    QCOMPARE(app->graphSteps(), steps);
    // One box each for create, load, edit and settings. The two start requests and the reported
    // change add none of this kind.
    QCOMPARE(seenDuringRun.count(
                     "Run in Progress: The graph cannot be changed while a run is under way."),
             4);
    QVERIFY(!QFile::exists(dir + "/other.ini"));
}

void tst_Sorvane::emptyReportPathRefused()
{
    makeApp();
    QVERIFY(app->loadGraph(writeGraph("nopath.ini", "Reboot Reader",
                                      {{"ReaderInterface", 1}, {"ReaderAddress", tcp(simPort)}})));
    QVERIFY(app->mainWindow()->findChild<QPushButton *>("startAllPushButton")->isEnabled());
    const int frames = sim.receivedFrameCount();
    // Emptied after loading, because a graph without a stored report folder gets its own folder on
    // loading.
    app->runSettings().reportPath.clear();
    app->startAllRequest();
    // Start All and Start From Here must both check the path, hence the two boxes expected below.
    app->startFromHereRequest(0);
    QVERIFY(!app->isRunning());
    QCOMPARE(dialogs->boxes.count("Missing Report Path: The report path is missing. \n"
                                  "Please specify the report path in the global settings."),
             2);
    // The refusal comes before the reader is contacted at all.
    QCOMPARE(sim.receivedFrameCount(), frames);
}

void tst_Sorvane::tearDownDuringPauseStartsNothing_data()
{
    QTest::addColumn<int>("shortWait");
    QTest::newRow("long pause") << 60000;
    // No sleep then, but the posted events still get their turn before the next step.
    QTest::newRow("zero pause") << 0;
}

// Deletes the application object in the pause between two steps. The waiting run must notice this
// on waking and must not go on to the reboot.
void tst_Sorvane::tearDownDuringPauseStartsNothing()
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
    // The reboot would be the only step to talk to this reader, so any new frame shows that it was
    // started.
    const int frames = sim.receivedFrameCount();
    // The application object goes while the run waits after the first step.
    Controller *first = app->graphSteps().first();
    connect(first, &Controller::stateChanged, this, [&](Controller::STATE state) {
        if (state != Controller::Succeeded)
            return;
        // Put off to the next turn of the event loop, so that the object is not destroyed inside
        // the signal of its own step.
        QTimer::singleShot(0, this, [&] {
            delete app;
            app = nullptr;
        });
    });
    // Turns null by itself when the object is destroyed, which makes the moment visible to the
    // wait below.
    QPointer<QObject> guard(app);
    DocumentationController::instance()->setReportPath(reports);
    app->startAllRequest();
    // waitForRunEnd cannot be used here, as it would ask an object that no longer exists.
    QTRY_VERIFY(guard.isNull());
    // Longer than the long wait of 300 ms, so a run that wrongly went on would have time to reach
    // the reader.
    QTest::qWait(500);
    QCOMPARE(sim.receivedFrameCount(), frames);
}

// When the report cannot be written, an error box and then a folder choice appear. Cancelling the
// choice must keep the record, so that a later Stop Report can still write it.
void tst_Sorvane::reportFolderChoiceCanBeCancelled()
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

    QStringList seen;
    QTimer answer;
    // The windows are modal and block the call that opened them, so a timer answers whichever one
    // is open. The titles are noted in order, which proves that the error comes before the folder
    // choice.
    connect(&answer, &QTimer::timeout, this, [&] {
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
    // The windows may come after the run has ended, so the comparison is repeated until it holds.
    QTRY_COMPARE(seen, QStringList({"Error", "Save Log"}));
    // Nothing is lost: the record stays open for Stop Report.
    QVERIFY(DocumentationController::instance()->isRecording());
    QCOMPARE(startAllText(app), QString("Stop Report"));

    answer.stop();
    // With a usable folder the kept record can be written, and no window should appear any more.
    DocumentationController::instance()->setReportPath(reports);
    app->startAllRequest();
    QVERIFY(!DocumentationController::instance()->isRecording());
    QCOMPARE(reportFiles().size(), 1);
    QCOMPARE(startAllText(app), QString("Start All"));
}

// --- Replug -----------------------------------------------------------------------------

void tst_Sorvane::replugWait_data()
{
    QTest::addColumn<QString>("basePort");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("during"); // the list for the next five polls
    // Together with the next column this describes what the port list shows: present at the first
    // poll, during for the next five, later from then on.
    QTest::addColumn<QStringList>("later"); // the list after them
    QTest::addColumn<bool>("timeout");

    const QStringList none;
    // COM7 is seen, then missing for five polls, then listed again beside another port: a complete
    // replug, so no timeout.
    QTest::newRow("gone and back")
            << "COM7" << QStringList({"COM7"}) << none << QStringList({"ttyS0", "COM7"}) << false;
    // A port that stays listed was not unplugged, so its presence alone does not end the wait.
    QTest::newRow("never gone") << "COM7" << QStringList({"ttyS0", "COM7"}) << QStringList({"COM7"})
                                << QStringList({"COM7"}) << true;
    QTest::newRow("end of the name counts: COM15 is COM5")
            << "COM5" << QStringList({"COM15"}) << QStringList({"COM15"}) << QStringList({"COM15"})
            << true;
    // The port that comes back as com7 is not taken for COM7, so the wait runs out.
    QTest::newRow("case matters") << "COM7" << QStringList({"COM7"}) << none
                                  << QStringList({"com7"}) << true;
    QTest::newRow("never back") << "COM7" << none << none << none << true;
}

void tst_Sorvane::replugWait()
{
    QFETCH(QString, basePort);
    QFETCH(QStringList, present);
    QFETCH(QStringList, during);
    QFETCH(QStringList, later);
    QFETCH(bool, timeout);

    // Clear EEPROM follows the flashing step, so a run that ends green has gone on after the wait.
    EepromEnd eeprom;
    QVERIFY(eeprom.open());
    QMap<QString, QVariant> keys = sambaKeys(dir, 0);
    keys["ClearEeprom_1/ReaderPort"] = eeprom.stepPort();
    makeApp();
    QVERIFY(app->loadGraph(writeGraph("replug.ini", "Flash with SamBa,Clear EEPROM",
                                      {{"ReaderPort", basePort},
                                       {"DetectSerialReplugAutomatically", true},
                                       {"LongWaitTime", 200},
                                       {"ShortWaitTime", 0}},
                                      keys)));
    // The first poll sees present; then the port is gone for a while; then later.
    QElapsedTimer clock;
    int polls = 0;
    // Replaces the system's list of serial ports, so no real port is needed. Poll 0 gets present,
    // polls 1 to 5 during, and later applies from poll 6.
    app->setPortListProvider([&] {
        QList<QzatSerialPortEntry> list;
        // Counted in polls, not in time: a loaded machine polls late.
        const int poll = polls++;
        const QStringList names = poll == 0 ? present : poll <= 5 ? during : later;
        for (const QString &name : names)
            list.append(QzatSerialPortEntry(name, QString(), 0, 0));
        return list;
    });
    bool progressShown = false;
    QTimer probe;
    // Looks for the wait window every 5 ms. The flag only ever goes to true, so one sighting is
    // enough even though the window closes again.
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
    // Holds for the timeout rows as well: running out of time shows a box but does not fail the
    // run.
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
    QCOMPARE(dialogs->boxes.contains("Timeout: Timeout while waiting for replugged reader."),
             timeout);
    if (timeout)
        QVERIFY(clock.elapsed() >= 1000); // five times the long wait
}

void tst_Sorvane::replugWaitStopButton()
{
    makeApp();
    // Five times the long wait is 5000 seconds here, so within the test's limit only the button
    // can end the wait.
    QVERIFY(app->loadGraph(writeGraph("stop.ini", "Flash with SamBa",
                                      {{"ReaderPort", "COM7"},
                                       {"DetectSerialReplugAutomatically", true},
                                       {"LongWaitTime", 1000000}},
                                      sambaKeys(dir, 0))));
    // The list stays empty, so the port never comes back by itself.
    app->setPortListProvider([] { return QList<QzatSerialPortEntry>(); });
    // Polled: the wait window appears only after the step has ended, which takes its
    // time on a loaded machine.
    QTimer stopper;
    stopper.setInterval(50);
    connect(&stopper, &QTimer::timeout, this, [&] {
        for (auto *p : app->mainWindow()->findChildren<QzatProgressDialog *>()) {
            // The timer is stopped before the click, so the button is pressed only once.
            if (p->isVisible()) {
                stopper.stop();
                p->findChild<QToolButton *>("stopToolButton")->click();
                return;
            }
        }
    });
    stopper.start();
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app, 60000));
    // Stopping the wait ends it early without a timeout box, and the run still counts as
    // succeeded.
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
    QVERIFY(dialogs->boxes.isEmpty());
}

void tst_Sorvane::replugAskedForTcp()
{
    makeApp();
    // Automatic detection is switched on but watches serial ports. With a network reader there is
    // none to watch, so the operator is asked.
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

// --- Hardware power control ------------------------------------------------------------

void tst_Sorvane::powerControl_data()
{
    QTest::addColumn<bool>("inverse");
    QTest::addColumn<bool>("tst");
    QTest::newRow("plain") << false << false;
    QTest::newRow("inverse with TST") << true << true;
}

void tst_Sorvane::powerControl()
{
    QFETCH(bool, inverse);
    QFETCH(bool, tst);
    // A second simulated reader switches the power of the one under test, so its frames are
    // recorded separately.
    SimReader power;
    const QString port = power.openPty();
    QVERIFY(!port.isEmpty());

    EepromEnd eeprom;
    QVERIFY(eeprom.open());
    QMap<QString, QVariant> keys = sambaKeys(dir, 0);
    keys["ClearEeprom_1/ReaderPort"] = eeprom.stepPort();
    makeApp();
    // Power on output 2, TST on output 3 (the simulated reader's outputs are 2 and 3).
    QVERIFY(app->loadGraph(writeGraph("power.ini", "Flash with SamBa,Clear EEPROM",
                                      {{"ReaderInterface", 1},
                                       {"ReaderAddress", tcp(simPort)},
                                       {"LongWaitTime", 0},
                                       {"ShortWaitTime", 0},
                                       {"HardwarePowerControlEnabled", true},
                                       {"HardwarePowerOffTime", 20},
                                       {"ZatReaderGpoPort", port},
                                       {"ZatReaderGpoPowerPin", 2},
                                       {"ZatReaderGpoPowerInverse", inverse},
                                       {"ZatReaderGpoUseTst", tst},
                                       {"ZatReaderGpoTstPin", 3}},
                                      keys)));
    // Bit 2 is set in this starting value. In the inverse row, where 0 is expected, the test
    // therefore fails if the replug box never appears.
    quint32 valuesAtReplug = 0xFFFF;
    // Takes the outputs at the moment the replug box is shown, which is after the power cycle.
    dialogs->onInformation = [&](const QString &) { valuesAtReplug = power.state().gpioValues; };
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
    QVERIFY(!app->holdsPowerReader());

    // Written as "command:payload". 1 reads the capabilities, 2 the directions, 3 writes the
    // directions, 5 sets outputs and 6 clears them.
    QStringList seen;
    for (const SimFrame &f : gpioFrames(power))
        seen << QString("%1:%2").arg(f.cmd2).arg(QString(f.payload.toHex()));
    // Output 2 is bit 2 of the mask: 1 << 2 = 4, as four bytes. With output 3 the mask becomes 4 +
    // 8 = 0c.
    const QString bit = "00000004";
    // Inverse wiring swaps the commands: power on clears the output and power off sets it.
    const QString on = inverse ? "6:" + bit : "5:" + bit;
    const QString off = inverse ? "5:" + bit : "6:" + bit;
    // After the setup the power goes on, then off and on again for the flashed reader. The last
    // frame has an empty mask, so it sets no output and the power stays on.
    QCOMPARE(seen,
             QStringList({"1:", "2:", QString("3:%1").arg(tst ? "0000000c" : "0000000c"), on, off,
                          on, "5:00000000"}));
    // After the power cycle the reader under test is powered, and stays so after release.
    const quint32 poweredValue = inverse ? 0u : 4u;
    QCOMPARE(valuesAtReplug & 4u, poweredValue);
    QCOMPARE(power.state().gpioValues & 4u, poweredValue);
}

// Each row breaks one stage of taking the power reader: opening the port, reading the
// capabilities, matching the pins, the directions, and switching on. The text in brackets names
// the stage that failed.
void tst_Sorvane::powerControlFailures_data()
{
    QTest::addColumn<int>("powerPin");
    QTest::addColumn<bool>("useTst");
    QTest::addColumn<int>("tstPin");
    QTest::addColumn<int>("brokenCommand"); // GPIO command id that fails, 0 none
    QTest::addColumn<bool>("badPort");
    QTest::addColumn<QString>("box");

    const QString comm = "Hardware Power Control: Could not communicate with the selected "
                         "reader. (%1)";
    QTest::newRow("port") << 2 << false << 3 << 0 << true
                          << "Hardware Power Control: Could not open the specified port.";
    QTest::newRow("caps fail") << 2 << false << 3 << 1 << false << comm.arg("getGPIOCaps");
    QTest::newRow("power pin not an output")
            << 0 << false << 3 << 0 << false
            << "Hardware Power Control: GPO Caps of the selected reader do not match the "
               "selected GPOs. (zatReaderGpoPower)";
    // The power pin is fine here, so the check gets as far as the TST pin. That pin matters only
    // while TST is in use.
    QTest::newRow("tst pin not an output")
            << 2 << true << 1 << 0 << false
            << "Hardware Power Control: GPO Caps of the selected reader do not match the "
               "selected GPOs. (zatReaderGpoUseTst)";
    QTest::newRow("direction read")
            << 2 << false << 3 << 2 << false << comm.arg("getGPIODirection");
    QTest::newRow("direction write")
            << 2 << false << 3 << 3 << false << comm.arg("setGPIODirection");
    // With plain wiring switching on is command 5, so breaking it leaves the setup before it
    // intact.
    QTest::newRow("power on") << 2 << false << 3 << 5 << false << comm.arg("setGPIO");
}

// A start that cannot take the power reader is refused before the first step, with one box, a red
// strip and nothing held.
void tst_Sorvane::powerControlFailures()
{
    QFETCH(int, powerPin);
    QFETCH(bool, useTst);
    QFETCH(int, tstPin);
    QFETCH(int, brokenCommand);
    QFETCH(bool, badPort);
    QFETCH(QString, box);

    SimReader power;
    const QString port = badPort ? dir + "/no-such-port" : power.openPty();
    // The command fails every time, so a repeated try would not get past it.
    if (brokenCommand)
        power.scriptAlways(0x05, quint8(brokenCommand), SimResponse::failure(0x01));
    makeApp();
    QVERIFY(app->loadGraph(writeGraph("powerfail.ini", "Clear EEPROM",
                                      {{"HardwarePowerControlEnabled", true},
                                       {"ZatReaderGpoPort", port},
                                       {"ZatReaderGpoPowerPin", powerPin},
                                       {"ZatReaderGpoUseTst", useTst},
                                       {"ZatReaderGpoTstPin", tstPin}},
                                      {{"ClearEeprom_0/ReaderPort", dir + "/no-eeprom-port"}})));
    app->startAllRequest();
    // Asked without waiting, because the refusal happens within the call.
    QVERIFY(!app->isRunning());
    QCOMPARE(dialogs->boxes, QStringList(box));
    QCOMPARE(stripColour(app), QColor(Qt::red).lighter(150));
    QCOMPARE(app->graphSteps().first()->state, Controller::Idle);
    // The failing rows get to different depths, but the power reader must be let go in each.
    QVERIFY(!app->holdsPowerReader());

    // Without the power-switch kind no run starts, and nothing is said.
    dialogs->boxes.clear();
    // Power control stays enabled but has no reader to switch with. The start is still refused,
    // this time without a box.
    app->runSettings().useZatReaderGpo = false;
    app->startAllRequest();
    QVERIFY(!app->isRunning());
    QVERIFY(dialogs->boxes.isEmpty());
}

// The limit for showing a window lies between the two times: 200 ms is still without, 250 ms with
// one.
void tst_Sorvane::powerOffWindowRule_data()
{
    QTest::addColumn<int>("offTime");
    QTest::addColumn<bool>("shown");
    QTest::newRow("200 ms: no window") << 200 << false;
    QTest::newRow("250 ms: window") << 250 << true;
}

void tst_Sorvane::powerOffWindowRule()
{
    QFETCH(int, offTime);
    QFETCH(bool, shown);
    SimReader power;
    const QString port = power.openPty();
    makeApp();
    // The long wait is 0 and the reader is on TCP, so the power-off time is what could open a
    // progress window.
    QVERIFY(app->loadGraph(writeGraph("window.ini", "Flash with SamBa",
                                      {{"ReaderInterface", 1},
                                       {"ReaderAddress", tcp(simPort)},
                                       {"LongWaitTime", 0},
                                       {"HardwarePowerControlEnabled", true},
                                       {"HardwarePowerOffTime", offTime},
                                       {"ZatReaderGpoPort", port},
                                       {"ZatReaderGpoPowerPin", 2}},
                                      sambaKeys(dir, 0))));
    bool seen = false;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        for (auto *p : app->mainWindow()->findChildren<QzatProgressDialog *>())
            seen |= p->isVisible();
    });
    probe.start(10);
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(seen, shown);
}

// The power reader was taken at the start of the run, so it has to be released even if the setting
// no longer asks for it when the run ends.
void tst_Sorvane::powerReaderReleasedWhenControlSwitchedOff()
{
    SimReader power;
    const QString port = power.openPty();
    EepromEnd eeprom;
    QVERIFY(eeprom.open());
    QMap<QString, QVariant> keys = sambaKeys(dir, 0);
    keys["ClearEeprom_1/ReaderPort"] = eeprom.stepPort();
    makeApp();
    QVERIFY(app->loadGraph(writeGraph("switchoff.ini", "Flash with SamBa,Clear EEPROM",
                                      {{"ReaderInterface", 1},
                                       {"ReaderAddress", tcp(simPort)},
                                       {"LongWaitTime", 0},
                                       {"HardwarePowerControlEnabled", true},
                                       {"HardwarePowerOffTime", 0},
                                       {"ZatReaderGpoPort", port},
                                       {"ZatReaderGpoPowerPin", 3}},
                                      keys)));
    // Switches the control off while the replug box is open, between the flashing step and Clear
    // EEPROM.
    dialogs->onInformation
            = [&](const QString &) { app->runSettings().hardwarePowerControlEnabled = false; };
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QVERIFY(!app->holdsPowerReader());
    // The last frame has to be command 5 with an empty mask, which ends the use of the power
    // reader without changing an output.
    const QList<SimFrame> frames = gpioFrames(power);
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames.last().cmd2, quint8(5));
    QCOMPARE(frames.last().payload, QByteArray(4, 0));
    // The port is free again for the next run.
    app->runSettings().hardwarePowerControlEnabled = true;
    // Without this the callback would switch the control off again in the second run.
    dialogs->onInformation = nullptr;
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    // A green run needs the power reader's port, so it proves that the first run had closed it.
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
}

QTEST_MAIN(tst_Sorvane)
#include "tst_sorvane.moc"
