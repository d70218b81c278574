/*
 * Drives the firmware update step against a simulated reader whose boot loader expects a generated
 * image, from the stored settings and their dialog through the transfer to the wait for the
 * reader's return. Most tests connect, add the step, store its values, let initGraph() check them,
 * clear the recordings, run, and then compare messages, simulator state and report. UpdateRig does
 * the first part of that for the TCP tests, PortScript plays a serial port that vanishes and
 * returns, and whenModal() answers dialogs that block the test. Values stored after initGraph()
 * would miss the check, so the order matters.
 */
#include "documentationcontroller.h"
#include "qzatserialportentry.h"
#include "qzatzatupdatecontroller.h"
#include "simresponse.h"
#include "stepfixture.h"
#include "updatecontroller.h"
#include "updatecontrollersettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Finds a child by type and object name. The result is null when either does not match, and the
// callers here use it without a check, so renaming a widget in the dialog makes these tests crash
// instead of reporting a failure.
template<typename T>
T *widget(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QLatin1String(name));
}

// click() runs the connected slots before it returns, so a dialog has already handled OK or Cancel
// when this function ends.
void pressButton(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    widget<QDialogButtonBox>(dialog, "buttonBox")->button(which)->click();
}

// An image file as the line makes them, written by the image tool.
QByteArray writeImage(const QString &path, int size, int seed = 3)
{
    QProcess tool;
    // TOOLS_BIN_DIR is a string literal from the build, joined to the tool's name at compile time.
    // The tool gets path, size and seed in that order.
    tool.start(QStringLiteral(TOOLS_BIN_DIR "/pvngen"),
               {path, QString::number(size), QString::number(seed)});
    // A tool that does not start, takes longer than 30 seconds, crashes or exits with another code
    // than 0 gives an empty array, which callers test with isEmpty() or by comparing the size.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0)
        return QByteArray();
    // The bytes are read back from disk so that the simulator is loaded with exactly what the step
    // will find in the file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A port list that changes as the wait goes on: "present" until the first call after
// goneAfter calls, then the ports of "gone", back to "present" once both backAfterCalls
// calls and backAfterMs ms have passed since the first call. A negative backAfterCalls never
// brings it back.
struct PortScript
{
    // With goneAfter at 1 the first look sees the port and the second is the first that can miss
    // it. With backAfterCalls at 3, looks 2 and 3 get the list in "gone", and look 4 is the first
    // that can get "present" again.
    QStringList present;
    QStringList gone;
    int goneAfter = 1;
    int backAfterCalls = -1;
    int backAfterMs = 0;

    int calls = 0;
    QElapsedTimer sinceFirst;

    QList<QzatSerialPortEntry> list()
    {
        // The counter goes up before it is compared below, so calls is 1 during the first look.
        // The stopwatch starts there too, which makes backAfterMs count from the first look and
        // not from the start of the run.
        if (calls++ == 0)
            sinceFirst.start();
        QStringList names = present;
        if (calls > goneAfter) {
            // Both conditions have to hold: enough looks and enough time. A fast poller therefore
            // cannot bring the port back before backAfterMs, and a slow one still sees it missing
            // at least once when backAfterCalls is 2 or more.
            const bool back = backAfterCalls >= 0 && calls > backAfterCalls
                    && sinceFirst.elapsed() >= backAfterMs;
            if (!back)
                names = gone;
        }
        QList<QzatSerialPortEntry> entries;
        for (const QString &name : names)
            entries << QzatSerialPortEntry(name, QString(), 0, 0);
        return entries;
    }
};

// Hands the next modal dialog to answer() once it is shown.
void whenModal(const std::function<void(QWidget *)> &answer)
{
    // Has to be called before the code that opens the dialog, because that code blocks. The zero
    // timer then fires inside the dialog's own event loop. If no modal widget is up yet it queues
    // itself again, and it goes on doing so for as long as an event loop runs and no dialog
    // appears.
    QTimer::singleShot(0, [answer]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            whenModal(answer);
            return;
        }
        answer(modal);
    });
}

// Bundles the fixture, the update step and the image for tests that need an ordinary update. The
// step is null until setUp() has added it, so a test has to check setUp()'s result before it uses
// the rig.
struct UpdateRig
{
    StepFixture f;
    UpdateController *step = nullptr;
    QByteArray image;
    QString imagePath;

    // One update step on the simulator's transport, its boot loader holding an image of
    // `size` bytes.
    bool setUp(const QString &transport, int size = 65 + 240 * 6 + 17)
    {
        // The default size is 65 + 1440 + 17 = 1522 bytes: 65 bytes ahead of the data, six full
        // blocks of 240 and a rest of 17, which makes seven data frames. The expected progress
        // values and the frame number 6 used for restarts depend on it.
        if (!(transport == QLatin1String("tcp") ? f.connectTcp() : f.connectPty()))
            return false;
        imagePath = f.graphDir().filePath(QStringLiteral("fw 2.31.pvn"));
        image = writeImage(imagePath, size);
        // Also catches a failed image tool, which gives an empty array.
        if (image.size() != size)
            return false;
        // Gives the simulated boot loader the image it is to expect. It is the same data as in the
        // file, so a complete transfer can be compared byte by byte afterwards.
        f.sim().updateState([this](SimReaderState &s) { s.bootloader.load(image); });
        step = qobject_cast<UpdateController *>(f.addStep("Update with Firmware"));
        if (!step)
            return false;
        // Only the file name is stored; the step resolves it against the graph folder, where the
        // image was written.
        f.setStepValue(step, "UpdateFile", QFileInfo(imagePath).fileName());
        return true;
    }
};

} // namespace

class TstUpdateController : public QObject
{
    Q_OBJECT

private slots:
    // Rows for values read from the graph and written back. An empty string or an invalid QVariant
    // means that the key is not stored at all, which is how the defaults row reaches the built-in
    // values. One row stores the flag as the text "true", which has to be read as a boolean.
    void graphKeysRoundTrip_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QVariant>("bootloader");
        QTest::addColumn<QString>("expectedFile"); // relative to the graph folder
        QTest::addColumn<bool>("expectedBootloader");
        QTest::newRow("defaults") << QString() << QVariant() << QString() << false;
        QTest::newRow("beside the graph") << "fw.pvn" << QVariant(true) << "fw.pvn" << true;
        QTest::newRow("sub folder")
                << "images/fw.pvn" << QVariant(false) << "images/fw.pvn" << false;
        QTest::newRow("parent folder")
                << "../shared/fw.pvn" << QVariant("true") << "../shared/fw.pvn" << true;
    }
    void graphKeysRoundTrip()
    {
        QFETCH(QString, stored);
        QFETCH(QVariant, bootloader);
        QFETCH(QString, expectedFile);
        QFETCH(bool, expectedBootloader);
        StepFixture f;
        QVERIFY(f.connectTcp());
        auto *step = qobject_cast<UpdateController *>(f.addStep("Update with Firmware"));
        QVERIFY(step);
        if (!stored.isEmpty())
            f.setStepValue(step, "UpdateFile", stored);
        if (bootloader.isValid())
            f.setStepValue(step, "UpdatingBootloader", bootloader);
        // The check's result is ignored on purpose: these paths name files that the test does not
        // create, and only the reading of the keys matters here.
        f.syncGraph();
        f.initGraph();

        // In memory the path is absolute and cleaned. "../shared/fw.pvn" becomes the path of
        // "shared" next to the graph folder, with no ".." left in it, and saving has to turn it
        // back into the relative form.
        const UpdateController::Settings s = step->currentSettings();
        QCOMPARE(s.updateFile,
                 expectedFile.isEmpty()
                         ? QString()
                         : QDir::cleanPath(f.graphDir().absoluteFilePath(expectedFile)));
        QCOMPARE(s.updatingBootloader, expectedBootloader);

        // Emptied first, so that the keys found below can only come from saveSettings().
        f.graph().clear();
        step->saveSettings(f.graphDir());
        f.syncGraph();
        // An empty path is left out of the graph, whereas the boot loader flag is written even
        // when it is false.
        QCOMPARE(f.graph().contains("Update_0/UpdateFile"), !expectedFile.isEmpty());
        if (!expectedFile.isEmpty())
            QCOMPARE(f.graph().value("Update_0/UpdateFile").toString(), expectedFile);
        QVERIFY(f.graph().contains("Update_0/UpdatingBootloader"));
        QCOMPARE(f.graph().value("Update_0/UpdatingBootloader").toBool(), expectedBootloader);
    }

    // Takes the settings dialog through choosing a file, cancelling and clearing the path. The
    // handlers are queued before each showSettings(), which returns only after the dialog has
    // closed.
    void settingsDialogEditsTheRecord()
    {
        StepFixture f;
        QVERIFY(f.connectTcp());
        auto *step = qobject_cast<UpdateController *>(f.addStep("Update with Firmware"));
        QVERIFY(step);
        const QString image = f.graphDir().filePath("chosen.pvn");
        QVERIFY(!writeImage(image, 200).isEmpty());
        // No file is set yet, so the check has to fail. This is the state that the OK below turns
        // into a valid one.
        QVERIFY(!f.initGraph());
        QCOMPARE(step->dialog()->windowTitle(), QString("Update - Settings"));
        f.clearRecordings();

        // The file button puts the chosen file into the field; OK writes the record.
        whenModal([image](QWidget *settings) {
            auto *dialog = qobject_cast<UpdateControllerSettings *>(settings);
            QVERIFY(dialog);
            QCOMPARE(widget<QLabel>(dialog, "moduleLabel")->text(), QString("Update"));
            QCOMPARE(widget<QLabel>(dialog, "moduleLabel")->font().family(), QString("Tahoma"));
            QCOMPARE(widget<QLabel>(dialog, "label_2")->text(), QString("Is Bootloader:"));
            dialog->grab().save(QCoreApplication::applicationDirPath()
                                + "/updatecontrollersettings.png");
            // Queued before the click, since the click opens the file dialog and blocks. By the
            // time the timer fires, the file dialog is the active modal widget; fired any earlier,
            // the handler would get the settings dialog and fail at the cast.
            whenModal([image, dialog](QWidget *files) {
                auto *chooser = qobject_cast<QFileDialog *>(files);
                QVERIFY(chooser);
                QCOMPARE(chooser->windowTitle(), QString("Firmware"));
                QCOMPARE(chooser->nameFilters(), QStringList{"Firmware (*.pvn)"});
                chooser->selectFile(image);
                // accept() is protected in QFileDialog, so it is called by name through the meta
                // object.
                QMetaObject::invokeMethod(chooser, "accept");
                // Put off by one more zero timer so that this handler can return and the file
                // dialog can close before the settings dialog is confirmed.
                QTimer::singleShot(0, [dialog]() {
                    widget<QCheckBox>(dialog, "updatingBootloaderCheckBox")->setChecked(true);
                    pressButton(dialog, QDialogButtonBox::Ok);
                });
            });
            widget<QToolButton>(dialog, "openFirmwareButton")->click();
        });
        step->showSettings();

        QCOMPARE(step->currentSettings().updateFile, image);
        QVERIFY(step->currentSettings().updatingBootloader);
        // OK runs the check again: one new state, true, because the chosen file exists.
        QCOMPARE(f.recording(step).initStates, QList<bool>{true});
        QCOMPARE(f.recording(step).settingsChangedCount, 1);

        // Cancel leaves everything as it was.
        whenModal([](QWidget *settings) {
            widget<QLineEdit>(settings, "firmwarePathEdit")->setText("elsewhere.pvn");
            pressButton(settings, QDialogButtonBox::Cancel);
        });
        step->showSettings();
        QCOMPARE(step->currentSettings().updateFile, image);
        QCOMPARE(f.recording(step).settingsChangedCount, 1);

        // A path saved before and cleared now is not read back from the graph file.
        step->saveSettings(f.graphDir());
        // Saved relative to the graph folder although the dialog delivered an absolute path.
        QCOMPARE(f.graph().value("Update_0/UpdateFile").toString(), QString("chosen.pvn"));
        whenModal([](QWidget *settings) {
            widget<QLineEdit>(settings, "firmwarePathEdit")->clear();
            pressButton(settings, QDialogButtonBox::Ok);
        });
        step->showSettings();
        // Just one state has been added since the first OK, which also shows that Cancel did not
        // run the check.
        QCOMPARE(f.recording(step).initStates, (QList<bool>{true, false}));
        step->saveSettings(f.graphDir());
        f.syncGraph();
        // Saving an empty path has to remove the key written earlier. If the old key stayed, the
        // next load would bring back the file that was cleared.
        QVERIFY(!f.graph().contains("Update_0/UpdateFile"));
        QVERIFY(f.graph().value("Update_0/UpdatingBootloader").toBool());
    }

    // Interface type 0 uses a serial port and 1 an address. For another type, such as 7, the check
    // asks for no connection and passes; the run is what fails then, as openingFailures() shows.
    // When file and connection are both missing, one error carries both texts, the file first.
    void checkTexts_data()
    {
        QTest::addColumn<QString>("file"); // "image", "missing", "folder" or empty
        QTest::addColumn<uint>("interfaceType");
        QTest::addColumn<QString>("connection"); // port or address
        QTest::addColumn<QString>("problems");
        const QString noFile = "Firmware is either not set or invalid. \n";
        const QString noConnection = "Reader connection is not set. \n";
        QTest::newRow("no file") << "" << 1u << "127.0.0.1:4001" << noFile;
        QTest::newRow("missing file") << "missing" << 1u << "127.0.0.1:4001" << noFile;
        QTest::newRow("folder") << "folder" << 1u << "127.0.0.1:4001" << noFile;
        QTest::newRow("no address") << "image" << 1u << "" << noConnection;
        QTest::newRow("no port, no file") << "" << 0u << "" << noFile + noConnection;
        QTest::newRow("serial") << "image" << 0u << "COM5"
                                << "";
        QTest::newRow("tcp") << "image" << 1u << "10.0.0.7:4001"
                             << "";
        QTest::newRow("unknown interface") << "image" << 7u << ""
                                           << "";
    }
    void checkTexts()
    {
        QFETCH(QString, file);
        QFETCH(uint, interfaceType);
        QFETCH(QString, connection);
        QFETCH(QString, problems);
        StepFixture f;
        // Only the field that belongs to the interface type is filled, so a value can't be picked
        // up from the wrong one.
        f.setBaseConnection(interfaceType, interfaceType == 0 ? connection : QString(),
                            interfaceType == 1 ? connection : QString());
        auto *step = qobject_cast<UpdateController *>(f.addStep("Update with Firmware"));
        const QString image = f.graphDir().filePath("fw.pvn");
        QVERIFY(!writeImage(image, 100).isEmpty());
        // The folder carries the image suffix, so it exists and has a fitting name. It can be
        // turned down only for not being a file.
        QVERIFY(f.graphDir().mkdir("folder.pvn"));
        if (file == "image")
            f.setStepValue(step, "UpdateFile", "fw.pvn");
        else if (file == "missing")
            f.setStepValue(step, "UpdateFile", "gone.pvn");
        else if (file == "folder")
            f.setStepValue(step, "UpdateFile", "folder.pvn");

        QCOMPARE(f.initGraph(), problems.isEmpty());
        const StepRecording &r = f.recording(step);
        if (!problems.isEmpty()) {
            QCOMPARE(r.errors, QStringList{"\nERROR: Settings invalid or missing\n" + problems});
            // A failed check reports the problems alone, without the list of settings.
            QCOMPARE(r.messages, QStringList());
            return;
        }
        // The list depends on the interface: type 0 adds a port line and type 1 an address line,
        // while type 7 has neither and goes straight on to the file. The file is shown with its
        // full path although the graph holds only "fw.pvn".
        QStringList expected{"Settings:",
                             " Reader Interface:     "
                                     + GlobalSettings::interfaceName(interfaceType)};
        if (interfaceType == 0)
            expected << " Reader Port:          " + connection;
        else if (interfaceType == 1)
            expected << " Reader Address:       " + connection;
        expected << " Update File:          " + image;
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.messages, expected);
    }

    // Over TCP: the image goes through, the fixed wait follows and no port list is read.
    void updateOverTcp_data()
    {
        // The wait after a boot loader update is one second longer than the one after firmware,
        // 3500 ms against 2500 ms. The test checks only the lower bound, as a busy machine may add
        // to it.
        QTest::addColumn<bool>("bootloader");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("firmware") << false << 2500;
        QTest::newRow("boot loader") << true << 3500;
    }
    void updateOverTcp()
    {
        QFETCH(bool, bootloader);
        QFETCH(int, waitMs);
        UpdateRig rig;
        QVERIFY(rig.setUp("tcp"));
        StepFixture &f = rig.f;
        f.setStepValue(rig.step, "UpdatingBootloader", bootloader);
        int portLists = 0;
        // The provider only counts its calls. Over TCP there is no serial port to watch, so the
        // count has to stay 0.
        rig.step->setPortListProvider([&portLists]() {
            ++portLists;
            return QList<QzatSerialPortEntry>();
        });
        QVERIFY(f.initGraph());
        f.clearRecordings();
        f.startReport();
        QSignalSpy keyInfo(DocumentationController::instance(),
                           &DocumentationController::newKeyInformation);

        // The fixed wait starts when the last frame has been answered.
        QElapsedTimer sinceFinish;
        // Progress reaches 100 with the last data frame, so the stopwatch covers the time from
        // there to the end of the run.
        QObject::connect(rig.step, &Controller::progressExact, [&sinceFinish](int percent) {
            if (percent == 100)
                sinceFinish.start();
        });
        QVERIFY(f.runStep(rig.step, 60000));
        // Read straight after the run, before the comparisons can add time of their own.
        const qint64 waited = sinceFinish.elapsed();

        const StepRecording &r = f.recording(rig.step);
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.messages,
                 (QStringList{"Trying to open reader address " + f.tcpAddress(),
                              "Reader address opened...", "Created reader object",
                              "Starting update", "\nUpdate ended with SUCCESS"}));
        QCOMPARE(r.states,
                 (QList<Controller::STATE>{Controller::Idle, Controller::Running,
                                           Controller::Succeeded}));
        QCOMPARE(r.finished.size(), 1);
        // The first 0 comes ahead of the seven data frames, which are numbered 0 to 6 and reported
        // as number * 100 / 6 in whole percent: 0, 16, 33, 50, 66, 83, 100.
        QCOMPARE(r.progress, (QList<int>{0, 0, 16, 33, 50, 66, 83, 100}));
        QVERIFY2(waited >= waitMs, qPrintable(QString::number(waited)));
        QCOMPARE(portLists, 0);

        const SimBootloaderState b = f.sim().state().bootloader;
        QVERIFY(b.finished);
        // The simulator keeps the start frame's part of the image apart from the data frames'
        // part. Joined, they have to give the file without a gap or a repeat.
        QCOMPARE(b.receivedStart + b.receivedData, rig.image);
        // Nothing reaches the reader after the last boot-loader message: no restore.
        SimFrame last;
        QVERIFY(SimFrame::decode(f.requests().last(), &last));
        QCOMPARE(last.key(), quint16(0x03FF));
        QCOMPARE(f.requestCount(0x03, 0x20), 0);
        // The object that ran the transfer is a child of the step and has to be gone once the run
        // is over.
        QVERIFY(rig.step->findChildren<QzatZatUpdateController *>().isEmpty());

        // Five items of key information, in this order; no software revision.
        QList<QPair<QString, uint>> items;
        // Each recorded signal is a list of its arguments: the name first, then the number.
        for (const QList<QVariant> &signal : keyInfo)
            items << qMakePair(signal.at(0).toString(), signal.at(1).toUInt());
        QCOMPARE(items,
                 (QList<QPair<QString, uint>>{{"readerID", 0x00123456u},
                                              {"readerIDdec", 0x00123456u},
                                              {"readerType", 0x82000001u},
                                              {"bootloaderRevision", 0x00000105u},
                                              {"hardwareRevision", 0x00010002u}}));
        const ReportFile report = f.finishReport();
        QVERIFY2(report.valid, qPrintable(report.error));
        // The number 0x00123456 is filed as eight hexadecimal digits, leading zeros kept.
        QCOMPARE(report.reader.value("readerID"), QString("00123456"));
        QCOMPARE(report.reader.value("readerType"), QString("82000001"));
        QCOMPARE(report.reader.value("bootloaderRevision"), QString("00000105"));
        QCOMPARE(report.reader.value("hardwareRevision"), QString("00010002"));
        QCOMPARE(report.reader.value("softwareRevision"), QString());
        const ReportTask *task = report.task("Update");
        QVERIFY(task);
        QVERIFY(task->result);
        const ReportValue *firmware = task->value.child("firmwareFile");
        // A missing entry is checked as a null pointer before its fields are read.
        QVERIFY(firmware);
        QCOMPARE(firmware->type, 10);
        QCOMPARE(firmware->text, rig.imagePath);
    }

    // Over a pty, with the base port COM5 and the step moved onto the pty by a connection
    // change before it: the wait watches COM5 in the injected port list.
    void replugWaitOverPty_data()
    {
        QTest::addColumn<QString>("basePort");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<int>("backAfterCalls");
        QTest::addColumn<int>("backAfterMs");
        QTest::addColumn<bool>("ok");
        const QStringList both{"ttyS0", "COM5"};
        const QStringList other{"ttyS0"};
        QTest::newRow("back after a while") << "COM5" << both << other << 3 << 1000 << true;
        QTest::newRow("back at once") << "COM5" << both << QStringList() << 2 << 0 << true;
        QTest::newRow("never gone") << "COM5" << both << both << -1 << 0 << false;
        QTest::newRow("gone for good") << "COM5" << both << other << -1 << 0 << false;
        QTest::newRow("only a similar name")
                << "COM5" << QStringList{"COM15"} << QStringList{"COM15"} << 3 << 0 << false;
        QTest::newRow("empty base port") << "" << other << other << 3 << 0 << false;
    }
    void replugWaitOverPty()
    {
        QFETCH(QString, basePort);
        QFETCH(QStringList, present);
        QFETCH(QStringList, gone);
        QFETCH(int, backAfterCalls);
        QFETCH(int, backAfterMs);
        QFETCH(bool, ok);
        StepFixture f;
        QVERIFY2(f.connectPty(), qPrintable(f.errorString()));
        const QString pty = f.ptyPath();
        // This step moves the update onto the pty, so the port that is opened differs from the
        // base port that the wait watches.
        Controller *change = f.addStep("Change Reader Connection");
        f.setStepValue(change, "ReaderInterface", 0);
        f.setStepValue(change, "ReaderPort", pty);
        f.setStepValue(change, "ReaderAddress", QString());
        auto *step = qobject_cast<UpdateController *>(f.addStep("Update with Firmware"));
        QVERIFY(step);
        const QString path = f.graphDir().filePath("fw.pvn");
        const QByteArray image = writeImage(path, 65 + 240 * 2);
        QVERIFY(!image.isEmpty());
        f.sim().updateState([&image](SimReaderState &s) { s.bootloader.load(image); });
        f.setStepValue(step, "UpdateFile", "fw.pvn");
        // Replaces the pty that connectPty() had set as the base port. It has to come after that
        // call and before the graph check.
        f.setBaseConnection(0, basePort, QString());
        // Shared between the test and the provider, so that the counters can still be read after
        // the run and the script lives as long as the provider does.
        auto script = std::make_shared<PortScript>();
        script->present = present;
        script->gone = gone;
        script->backAfterCalls = backAfterCalls;
        script->backAfterMs = backAfterMs;
        step->setPortListProvider([script]() { return script->list(); });
        QVERIFY(f.initGraph());
        f.clearRecordings();

        QCOMPARE(f.runStep(step, 60000), ok);
        const StepRecording &r = f.recording(step);
        // Proves that the connection change took effect: the pty was opened and not COM5.
        QCOMPARE(r.messages.first(), "Trying to open reader port " + pty);
        // The transfer is complete in every row, including those that fail. What the rows decide
        // is the wait alone.
        QVERIFY(f.sim().state().bootloader.finished);
        QVERIFY(script->calls > 0);
        QCOMPARE(r.finished.size(), 1);
        if (ok) {
            QCOMPARE(r.errors, QStringList());
            QCOMPARE(r.messages.last(), QString("\nUpdate ended with SUCCESS"));
            // sinceFirst began at the first look, so a run that ended before 1000 ms had not
            // waited for the port's return.
            if (backAfterMs > 0)
                QVERIFY(script->sinceFirst.elapsed() >= backAfterMs);
        } else {
            QCOMPARE(r.errors, QStringList{"\nERROR: Timeout while waiting for replugged reader."});
            QCOMPARE(r.messages.last(), QString("\nUpdate ended with ERROR"));
            // The whole wait was spent polling the list (its first look came a moment after
            // the wait's stopwatch started).
            QVERIFY(script->sinceFirst.elapsed() >= UpdateController::ReplugTimeoutMs - 100);
        }
    }

    // Stopped (the window closed) while it waits for the replugged reader: the wait ends at
    // its next look at the stop, and no timeout is reported; nothing is filed.
    void stoppedInTheReplugWait()
    {
        StepFixture f;
        QVERIFY2(f.connectPty(), qPrintable(f.errorString()));
        auto *step = qobject_cast<UpdateController *>(f.addStep("Update with Firmware"));
        const QByteArray image = writeImage(f.graphDir().filePath("fw.pvn"), 65 + 240 * 2);
        QVERIFY(!image.isEmpty());
        f.sim().updateState([&image](SimReaderState &s) { s.bootloader.load(image); });
        f.setStepValue(step, "UpdateFile", "fw.pvn");
        StopToken stop;
        step->setStopToken(&stop);
        // Present, gone, stopped while gone; a wait that looks again finds the reader back
        // and ends all the same.
        const QStringList port{f.ptyPath()};
        int looks = 0;
        int looksAfterStop = 0;
        // Look 1 lists the port, look 2 finds it missing, and look 3 requests the stop while it is
        // still missing. At look 3 the stop is not yet set when the first condition is tested, so
        // it falls through to the second. A fourth look would list the port again and be counted
        // in looksAfterStop.
        step->setPortListProvider([&] {
            QList<QzatSerialPortEntry> entries;
            if (++looks == 1 || stop.stopRequested()) {
                looksAfterStop += stop.stopRequested() ? 1 : 0;
                entries << QzatSerialPortEntry(port.first(), QString(), 0, 0);
            } else if (looks == 3) {
                stop.requestStop();
            }
            return entries;
        });
        QVERIFY(f.initGraph());
        f.clearRecordings();
        f.startReport();

        QVERIFY(!f.runStep(step, 60000));
        QVERIFY(f.sim().state().bootloader.finished);
        // Exactly three looks: the wait noticed the stop before it asked for the list again.
        QCOMPARE(looks, 3);
        QCOMPARE(looksAfterStop, 0);
        const StepRecording &r = f.recording(step);
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.finished.size(), 1);
        // A stopped run ends as Idle and not as Failed, and the report gets no task for it.
        QCOMPARE(r.states.last(), Controller::Idle);
        QVERIFY(!f.finishReport().task("Update"));
    }

    // A failed exchange still waits for the reader; a re-enumerated reader does not make it
    // a success.
    void failedUpdateOverPtyStillWaits()
    {
        StepFixture f;
        QVERIFY2(f.connectPty(), qPrintable(f.errorString()));
        auto *step = qobject_cast<UpdateController *>(f.addStep("Update with Firmware"));
        const QByteArray image = writeImage(f.graphDir().filePath("fw.pvn"), 65 + 240 * 2);
        f.sim().updateState([&image](SimReaderState &s) {
            s.bootloader.load(image);
            // Frame 1 is the second and last data frame of this image of 65 + 2 * 240 bytes, so
            // the exchange breaks after it has properly begun.
            s.bootloader.inject(1, SimBootloaderState::Reply, 0, QByteArray::fromHex("00"));
        });
        f.setStepValue(step, "UpdateFile", "fw.pvn");
        // The base port is the pty itself here: the list names it by its whole path.
        auto script = std::make_shared<PortScript>();
        // "gone" stays empty, so the port is missing at looks 2 and 3 and back from look 4 on.
        script->present = QStringList{f.ptyPath()};
        script->backAfterCalls = 3;
        step->setPortListProvider([script]() { return script->list(); });
        QVERIFY(f.initGraph());
        f.clearRecordings();

        QVERIFY(!f.runStep(step, 60000));
        const StepRecording &r = f.recording(step);
        QCOMPARE(r.errors, QStringList{"\nERROR: Update failed"});
        // More than three calls means that the wait went on until the port was listed again. The
        // only error is still the failed update and not a timeout.
        QVERIFY(script->calls > 3);
        QCOMPARE(r.messages.last(), QString("\nUpdate ended with ERROR"));
    }

    // Failures of the update itself over TCP: each with its text, after the fixed wait.
    void updateFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("file deleted after the check") << "delete"
                                                      << "Could not open the update file";
        QTest::newRow("shorter than its header") << "short"
                                                 << "The given file is not valid";
        QTest::newRow("start frame not answered by the boot loader") << "reply"
                                                                     << "Update failed";
        QTest::newRow("aborted") << "abort"
                                 << "Update aborted";
    }
    // The fault is put in after initGraph(), because a missing file would already be refused by
    // the check and the run would never get as far as the error under test.
    void updateFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        UpdateRig rig;
        QVERIFY(rig.setUp("tcp"));
        StepFixture &f = rig.f;
        QVERIFY(f.initGraph());
        if (fault == "delete") {
            QVERIFY(QFile::remove(rig.imagePath));
        } else if (fault == "short") {
            // The file is closed at the end of this branch, so its 11 bytes are on disk before the
            // run opens it.
            QFile file(rig.imagePath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(rig.image.left(11));
        } else if (fault == "reply") {
            f.sim().updateState([](SimReaderState &s) {
                // Frame number -1 stands for the start frame; data frames count from 0.
                s.bootloader.inject(-1, SimBootloaderState::Reply, 0, QByteArray::fromHex("00"));
            });
        } else if (fault == "abort") {
            UpdateController *step = rig.step;
            // 33 percent is data frame 2 of 0 to 6, so the abort falls in the middle of the
            // transfer, while the object running it is still a child of the step.
            QObject::connect(step, &Controller::progressExact, step, [step](int percent) {
                if (percent >= 33)
                    step->findChild<QzatZatUpdateController *>()->abortUpdate();
            });
        }
        f.clearRecordings();
        f.startReport();

        QVERIFY(!f.runStep(rig.step, 60000));
        const StepRecording &r = f.recording(rig.step);
        QCOMPARE(r.errors, QStringList{"\nERROR: " + error});
        QCOMPARE(r.messages.last(), QString("\nUpdate ended with ERROR"));
        QCOMPARE(r.finished.size(), 1);
        QVERIFY(rig.step->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        if (fault == "abort")
            QVERIFY(!f.sim().state().bootloader.finished);
        const ReportFile report = f.finishReport();
        // A failed run is filed with a false result, unlike a stopped one, which leaves no task in
        // the report.
        QVERIFY(report.task("Update"));
        QVERIFY(!report.task("Update")->result);
    }

    // Stopped during the transfer (the window closed): a reader left without a whole firmware
    // may not start, so the transfer goes on to its end, with an allowance for the boot
    // loader's repeats; one that keeps asking is given up. Either way nothing is filed.
    void stoppedDuringTheTransfer_data()
    {
        QTest::addColumn<int>("restarts"); // the boot loader starts over at the last frame
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("finished") << 0 << QStringList();
        QTest::newRow("given up") << 40 << QStringList{"\nERROR: Update aborted"};
    }
    void stoppedDuringTheTransfer()
    {
        QFETCH(int, restarts);
        QFETCH(QStringList, errors);
        UpdateRig rig;
        QVERIFY(rig.setUp("tcp"));
        StepFixture &f = rig.f;
        QVERIFY(f.initGraph());
        f.sim().updateState([restarts](SimReaderState &s) {
            // Frame 6 is the last data frame of the default image, so each reset costs a whole
            // further pass. With 0 restarts nothing is injected and the transfer ends normally.
            for (int i = 0; i < restarts; ++i)
                s.bootloader.inject(6, SimBootloaderState::Reset);
        });
        UpdateController *step = rig.step;
        StopToken stop;
        step->setStopToken(&stop);
        StopAnswer answer;
        QObject::connect(step, &Controller::progressExact, step, [&](int percent) {
            // The test for an earlier stop keeps this to one request, as progress is reported
            // again for later frames and repeated passes. The answer is kept for the comparison
            // after the run.
            if (percent >= 33 && !stop.stopRequested()) {
                stop.requestStop();
                answer = step->takeStop();
            }
        });
        f.clearRecordings();
        f.startReport();

        QVERIFY(!f.runStep(step, 60000));
        QCOMPARE(answer.finishing,
                 QString("The firmware transfer is finished first: the program ends when it has "
                         "ended."));
        const StepRecording &r = f.recording(step);
        QCOMPARE(r.errors, errors);
        QCOMPARE(r.finished.size(), 1);
        // Idle in both rows, even where giving up has reported an error.
        QCOMPARE(r.states.last(), Controller::Idle);
        const SimBootloaderState b = f.sim().state().bootloader;
        QCOMPARE(b.finished, restarts == 0);
        if (b.finished)
            QCOMPARE(b.receivedStart + b.receivedData, rig.image);
        else
            QVERIFY2(b.startFrames > 1 && b.startFrames < restarts,
                     qPrintable(QString::number(b.startFrames)));
        const ReportFile report = f.finishReport();
        QVERIFY(!report.task("Update"));
    }

    // A host name and an address where nobody listens fail with different texts: the first can't
    // be worked with at all, the second is tried and can't be opened. An unknown interface fails
    // before any opening message.
    void openingFailures_data()
    {
        QTest::addColumn<uint>("interfaceType");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("error");
        QTest::newRow("serial port missing")
                << 0u << "/dev/sorvane-no-such-port"
                << QStringList{"Trying to open reader port /dev/sorvane-no-such-port"}
                << "Could not open Reader port";
        QTest::newRow("host name") << 1u << "localhost:4001"
                                   << QStringList{"Trying to open reader address localhost:4001"}
                                   << "Could not work with reader address localhost:4001";
        QTest::newRow("nobody listening")
                << 1u << "127.0.0.1:1" << QStringList{"Trying to open reader address 127.0.0.1:1"}
                << "Could not open reader address 127.0.0.1:1";
        QTest::newRow("unknown interface")
                << 7u << "" << QStringList() << "Could not determine set device";
    }
    void openingFailures()
    {
        QFETCH(uint, interfaceType);
        QFETCH(QString, connection);
        QFETCH(QStringList, messages);
        QFETCH(QString, error);
        StepFixture f;
        // No simulator is connected here; the base connection points straight at the failing
        // target.
        f.setBaseConnection(interfaceType, interfaceType == 0 ? connection : QString(),
                            interfaceType == 1 ? connection : QString());
        auto *step = qobject_cast<UpdateController *>(f.addStep("Update with Firmware"));
        QVERIFY(!writeImage(f.graphDir().filePath("fw.pvn"), 100).isEmpty());
        f.setStepValue(step, "UpdateFile", "fw.pvn");
        // Passes although the target can't be reached: the check looks only at whether a
        // connection is set, and opening it is left to the run.
        QVERIFY(f.initGraph());
        f.clearRecordings();
        f.startReport();

        QVERIFY(!f.runStep(step));
        const StepRecording &r = f.recording(step);
        QCOMPARE(r.errors, QStringList{"\nERROR: " + error});
        QCOMPARE(r.messages, messages + QStringList{"\nUpdate ended with ERROR"});
        QCOMPARE(r.finished.size(), 1);
        // The firmware path is documented even though the run ended before any transfer.
        QCOMPARE(step->documentation.value("firmwareFile"),
                 QVariant(f.graphDir().filePath("fw.pvn")));
    }

    // A run started again before its update began: one update, one result, one reader.
    void startedAgainBeforeTheUpdateBegan()
    {
        UpdateRig rig;
        QVERIFY(rig.setUp("tcp", 65 + 240));
        QVERIFY(rig.f.initGraph());
        rig.f.clearRecordings();

        // Started once without waiting, then started again by runStep(). The second start falls
        // into the time before the first has begun its update and must not lead to a second one.
        rig.f.start(rig.step);
        QVERIFY(rig.f.runStep(rig.step, 60000));
        // Leaves time for a second run to show itself; without this pause a late finish signal
        // would come after the counts below were taken.
        QTest::qWait(200);
        const StepRecording &r = rig.f.recording(rig.step);
        QCOMPARE(r.finished.size(), 1);
        QCOMPARE(r.messages.count("Starting update"), 1);
        QCOMPARE(rig.f.sim().state().bootloader.startFrames, 1);
        QVERIFY(rig.f.sim().state().bootloader.finished);
        QVERIFY(rig.step->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    }

    // An image of a single data frame reports frame 0 of 0.
    void oneFrameImageShowsFullProgress()
    {
        UpdateRig rig;
        QVERIFY(rig.setUp("tcp", 65 + 100));
        QVERIFY(rig.f.initGraph());
        rig.f.clearRecordings();

        QVERIFY(rig.f.runStep(rig.step, 60000));
        // With one data frame the last frame number is 0, so the share can't be worked out by
        // division. It has to count as 100, both ahead of the frame and for the frame itself.
        QCOMPARE(rig.f.recording(rig.step).progress, (QList<int>{100, 100}));
        QVERIFY(rig.f.sim().state().bootloader.finished);
    }
};

QTEST_MAIN(TstUpdateController)
#include "tst_updatecontroller.moc"
