/*
 * Tests the step that flashes a board through SAM-BA, with a small test program started in place
 * of the real tool. Settings go into a graph file, create() builds the step, init() reads and
 * checks them, and start() writes a Tcl script to the temporary folder and hands its path to the
 * program. What the step reports on the way collects in rec(), which the tests compare with the
 * expected messages, errors and results. The tests share one temporary folder, so it has to be set
 * before a step runs and emptied between tests. Variables given to setStandin() decide how the
 * program behaves and must be set before the start they are meant for.
 */
#include "externalprogram.h"
#include "programstepfixture.h"
#include "sambacontroller.h"
#include "sambacontrollersettings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <signal.h>

class TstSamBaController : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir tempRoot; // the user's temporary folder for the steps
    // Filled in by initTestCase() with a folder below tempRoot, so it goes away together with
    // tempRoot at the end of the program.
    QString tempFolder;

    // A fixture whose step passes its check with the stand-in and an image.
    void prepare(ProgramStepFixture &f, const QString &type = QStringLiteral("at91sam7s256-ek"),
                 const QString &bootloader = QString())
    {
        // Without an image of its own the test gets a fresh boot.bin beside the graph, because the
        // check refuses a step with no bootloader.
        const QString image = bootloader.isEmpty()
                ? ProgramStepFixture::writeFile(f.graphDir().filePath(QStringLiteral("boot.bin")))
                : bootloader;
        // Paths are stored as the step stores them: the program relative to the application's
        // folder, the image relative to the graph's folder. The connection is left out, so the
        // step falls back to its default \USBserial\COM5, which the tests below expect.
        f.graph().setValue(QStringLiteral("SamBa_0/Path"),
                           QDir(QCoreApplication::applicationDirPath())
                                   .relativeFilePath(ProgramStepFixture::standinPath()));
        f.graph().setValue(QStringLiteral("SamBa_0/Type"), type);
        f.graph().setValue(QStringLiteral("SamBa_0/Bootloader"),
                           QDir(f.graphDir().path()).relativeFilePath(image));
        // A failing QVERIFY marks the test as failed but returns only from this helper; the
        // calling test goes on with its next line.
        QVERIFY(f.create(QStringLiteral("Flash with SamBa")));
        QVERIFY(f.init());
    }

    QStringList scriptsInTemp() const
    {
        // QDir::System adds links whose target is gone, which QDir::Files alone would pass over.
        // Folders are not listed, so a test that creates folders under such names has to remove
        // them itself.
        return QDir(tempFolder).entryList({QStringLiteral("ZAT_SV_*")}, QDir::Files | QDir::System);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tempRoot.isValid());
        tempFolder = tempRoot.filePath(QStringLiteral("usertemp"));
        QVERIFY(QDir().mkpath(tempFolder));
        // Qt takes its temporary path from TMPDIR on Unix. Setting it here, before the first step
        // exists, keeps the scripts out of the real temporary folder and makes scriptsInTemp() see
        // only what these tests leave.
        qputenv("TMPDIR", QFile::encodeName(tempFolder));
        QVERIFY(QFileInfo::exists(ProgramStepFixture::standinPath()));
    }

    void cleanup()
    {
        // Qt Test calls this after each test function and each data row. A script or link left by
        // one row would otherwise be counted by the next row that expects an empty folder.
        for (const QString &name : scriptsInTemp())
            QFile::remove(QDir(tempFolder).filePath(name));
    }

    void defaultsAndKeys()
    {
        ProgramStepFixture f;
        // The index 2 shows that the group name follows the step's number: the keys are looked for
        // under SamBa_2 further down, not under SamBa_0.
        QVERIFY(f.create(QStringLiteral("Flash with SamBa"), 2));
        // The result is not verified, since the defaults name no bootloader and the check cannot
        // pass. Only the settings that were read matter here.
        f.init();
        const auto *step = f.as<SamBaController>();
        QVERIFY(step);
        const SamBaController::Settings defaults = step->currentSettings();
        QCOMPARE(defaults.exe,
                 QCoreApplication::applicationDirPath() + QDir::separator()
                         + QStringLiteral("sam-ba") + QDir::separator()
                         + QStringLiteral("sam-ba.exe"));
        QCOMPARE(defaults.connection, QStringLiteral("\\USBserial\\COM5"));
        QCOMPARE(defaults.type, QStringLiteral("at91sam7s256-ek"));
        QCOMPARE(defaults.bootloader, QString());

        // Saved: program path relative to the program's folder, image relative to the graph;
        // the empty image leaves no key.
        const QByteArray saved = f.savedGraph();
        // Opened by path as a separate QSettings, so the comparison sees what reached the file and
        // not values held in the fixture's own graph object.
        QSettings back(f.graphDir().filePath(QStringLiteral("saved.ini")), QSettings::IniFormat);
        back.beginGroup(QStringLiteral("SamBa_2"));
        QStringList keys = back.childKeys();
        // Sorted so that the comparison does not depend on the order in which childKeys() returns
        // the names.
        keys.sort();
        QCOMPARE(keys,
                 QStringList({QStringLiteral("Connection"), QStringLiteral("Path"),
                              QStringLiteral("Type")}));
        QCOMPARE(back.value(QStringLiteral("Path")).toString(),
                 QStringLiteral("sam-ba/sam-ba.exe"));
        QCOMPARE(back.value(QStringLiteral("Connection")).toString(),
                 QStringLiteral("\\USBserial\\COM5"));

        // Read back: relative paths become absolute again.
        ProgramStepFixture g;
        // The two relative paths have different bases. With the application in /opt/app/bin,
        // "../tools/sam-ba" is read as /opt/app/tools/sam-ba, while "images/b.bin" is looked up
        // below the graph's folder.
        g.graph().setValue(QStringLiteral("SamBa_0/Path"), QStringLiteral("../tools/sam-ba"));
        g.graph().setValue(QStringLiteral("SamBa_0/Connection"), QStringLiteral("\\jlink\\ARM0"));
        g.graph().setValue(QStringLiteral("SamBa_0/Type"), QStringLiteral("at91sam3s4-ek"));
        g.graph().setValue(QStringLiteral("SamBa_0/Bootloader"), QStringLiteral("images/b.bin"));
        QVERIFY(g.create(QStringLiteral("Flash with SamBa")));
        g.init();
        const SamBaController::Settings read = g.as<SamBaController>()->currentSettings();
        QCOMPARE(read.exe,
                 QDir::cleanPath(QCoreApplication::applicationDirPath()
                                 + QStringLiteral("/../tools/sam-ba")));
        QCOMPARE(read.connection, QStringLiteral("\\jlink\\ARM0"));
        QCOMPARE(read.type, QStringLiteral("at91sam3s4-ek"));
        QCOMPARE(read.bootloader, g.graphDir().filePath(QStringLiteral("images/b.bin")));
        // Saving has to turn the absolute paths back into the very texts that were stored, so that
        // loading and saving a graph leaves its paths unchanged.
        g.savedGraph();
        QSettings again(g.graphDir().filePath(QStringLiteral("saved.ini")), QSettings::IniFormat);
        QCOMPARE(again.value(QStringLiteral("SamBa_0/Path")).toString(),
                 QStringLiteral("../tools/sam-ba"));
        QCOMPARE(again.value(QStringLiteral("SamBa_0/Bootloader")).toString(),
                 QStringLiteral("images/b.bin"));
    }

    void checkFailures_data()
    {
        QTest::addColumn<bool>("goodExe");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("image"); // "" none, "good", or a file name to create
        QTest::addColumn<QString>("expected");

        // Pins the order of the reasons (program, connection, type, bootloader) and the blank and
        // line break that close each one. The reasons are joined without any other separator, so
        // these endings are part of the expected text.
        QTest::newRow("everything missing")
                << false << QString() << QString() << QString()
                << QStringLiteral("SamBa EXE is either not set or invalid. \n"
                                  "Connection is not set. \nBoard Type is not set. \n"
                                  "Bootloader is either not set or invalid. \n");
        // Only the settings at fault are named: the valid program and connection add nothing to
        // the text.
        QTest::newRow("type and image")
                << true << QStringLiteral("\\USBserial\\COM5") << QString() << QString()
                << QStringLiteral("Board Type is not set. \n"
                                  "Bootloader is either not set or invalid. \n");
        // A line break would end the script's line and start a command of its own.
        QTest::newRow("line break in image path")
                << true << QStringLiteral("\\USBserial\\COM5") << QStringLiteral("at91sam7s256-ek")
                << QStringLiteral("boot.bin\nFLASH::EraseAll")
                << QStringLiteral("Bootloader path contains control characters. \n");
        // The tool would take them for options.
        QTest::newRow("option-looking connection and type")
                << true << QStringLiteral("-x") << QStringLiteral("--help")
                << QStringLiteral("good")
                << QStringLiteral("Connection must not begin with '-'. \n"
                                  "Board Type must not begin with '-'. \n");
    }

    // Feeds the values in through the settings dialog instead of the graph, so one pass covers the
    // dialog, the takeover of its values and the check that follows. An image named in the row is
    // really created, which means a refusal is due to its name and not to an absent file.
    void checkFailures()
    {
        QFETCH(bool, goodExe);
        QFETCH(QString, connection);
        QFETCH(QString, type);
        QFETCH(QString, image);
        QFETCH(QString, expected);

        ProgramStepFixture f;
        QVERIFY(f.create(QStringLiteral("Flash with SamBa")));
        f.init();
        auto *step = f.as<SamBaController>();
        const QString imagePath = image.isEmpty()
                ? QString()
                : ProgramStepFixture::writeFile(f.graphDir().filePath(image));
        // An empty path here would silently turn the row into the case without an image, and a
        // different reason would be expected.
        QVERIFY(image.isEmpty() || !imagePath.isEmpty());
        // The init() above already reported errors for the defaults, which have no bootloader.
        // Without clearing them the list would hold more than the one entry compared below.
        f.rec().errors.clear();
        // Has to be arranged before showSettings(), which does not return until the modal dialog
        // is closed. The lambda may capture locals by reference because it runs while this
        // function is still waiting in that call.
        ProgramStepFixture::answerModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<SamBaControllerSettings *>(modal);
            QVERIFY(dialog);
            ProgramStepFixture::widget<QLineEdit>(dialog, "sambaExePathEdit")
                    ->setText(goodExe ? ProgramStepFixture::standinPath() : QString());
            ProgramStepFixture::widget<QLineEdit>(dialog, "connectionLineEdit")
                    ->setText(connection);
            // setCurrentText() puts a text that is not in the list, such as "--help", into an
            // editable combo box; a box that is not editable would keep its old entry.
            ProgramStepFixture::widget<QComboBox>(dialog, "boardTypeLineEdit")
                    ->setCurrentText(type);
            ProgramStepFixture::widget<QLineEdit>(dialog, "bootloaderPathLineEdit")
                    ->setText(imagePath);
            ProgramStepFixture::widget<QDialogButtonBox>(dialog, "buttonBox")
                    ->button(QDialogButtonBox::Ok)
                    ->click();
        });
        QSignalSpy changed(step, &Controller::settingsChanged);
        step->showSettings();
        // Accepting the dialog counts as a change even when the new settings are refused. The
        // refusal shows in the error, in initOk and in the Failed state.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.rec().errors,
                 QStringList{QStringLiteral("\nERROR: Settings invalid or missing\n") + expected});
        QVERIFY(!step->initOk);
        QCOMPARE(step->state, Controller::Failed);
        // A refused step must not have written a script, since the script is the work of the run
        // and not of the check.
        QVERIFY(scriptsInTemp().isEmpty());
    }

    void checkPassesWithoutWritingTheScript()
    {
        ProgramStepFixture f;
        prepare(f);
        // The whole list is compared, so an additional line, another order or a changed column
        // width fails the test. The paths are listed in absolute form although the graph holds
        // them relative.
        QCOMPARE(f.rec().messages,
                 QStringList({QStringLiteral("Settings:"),
                              QStringLiteral(" SamBa EXE:         ")
                                      + ProgramStepFixture::standinPath(),
                              QStringLiteral(" Connection:        \\USBserial\\COM5"),
                              QStringLiteral(" Type:              at91sam7s256-ek"),
                              QStringLiteral(" Bootloader:        ")
                                      + f.graphDir().filePath(QStringLiteral("boot.bin"))}));
        QVERIFY(f.as<SamBaController>()->initOk);
        QVERIFY(scriptsInTemp().isEmpty());
    }

    void runWritesTheScriptAndStartsTheTool_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("imageName");
        QTest::addColumn<QString>("escapedName"); // as the script holds it
        QTest::addColumn<QByteArray>("lines"); // with %1 for the escaped image path

        // Each command in the script ends with a line feed followed by a carriage return, in that
        // order. The script is compared byte for byte, so the usual reversed pair would fail.
        QTest::newRow("at91sam7s256-ek")
                << QStringLiteral("at91sam7s256-ek") << QStringLiteral("boot.bin")
                << QStringLiteral("boot.bin")
                << QByteArray("FLASH::EraseAll\n\rsend_file {Flash} \"%1\" 0x100000 0\n\r");
        QTest::newRow("at91sam7s512-ek")
                << QStringLiteral("at91sam7s512-ek") << QStringLiteral("boot.bin")
                << QStringLiteral("boot.bin")
                << QByteArray("FLASH::EraseAll\n\rsend_file {Flash} \"%1\" 0x100000 0\n\r");
        // The board type is matched without regard to case: capitals still select the address
        // 0x400000 and the additional FLASH::ScriptGPNMV line of at91sam3s4-ek. The type itself is
        // passed to the tool as typed, as the argument check in the test shows.
        QTest::newRow("sam3 typed in capitals")
                << QStringLiteral("AT91SAM3S4-EK") << QStringLiteral("boot.bin")
                << QStringLiteral("boot.bin")
                << QByteArray("FLASH::EraseAll\n\rsend_file {Flash} \"%1\" 0x400000 0\n\r"
                              "FLASH::ScriptGPNMV 2\n\r");
        // Inside a double-quoted Tcl word, brackets run a command, a dollar sign reads a variable,
        // and a quote or backslash changes how the text is read, so these get a backslash. For
        // example b[1] becomes b\[1\] and $x becomes \$x. Blanks, braces and the accented letter
        // mean nothing special there and stay as they are.
        QTest::newRow("escaped characters")
                << QStringLiteral("at91sam7s256-ek")
                << QStringLiteral("b[1]$x\"q\\z {y} \u00e9.bin")
                << QStringLiteral("b\\[1\\]\\$x\\\"q\\\\z {y} \u00e9.bin")
                << QByteArray("FLASH::EraseAll\n\rsend_file {Flash} \"%1\" 0x100000 0\n\r");
    }

    // Follows one successful run from start to end. The tool is held until a file named "go"
    // exists, which leaves time to look at the script on disk; after that the run is released and
    // its script, arguments, messages and task record are compared.
    void runWritesTheScriptAndStartsTheTool()
    {
        QFETCH(QString, type);
        QFETCH(QString, imageName);
        QFETCH(QString, escapedName);
        QFETCH(QByteArray, lines);

        ProgramStepFixture f;
        const QString image = ProgramStepFixture::writeFile(f.graphDir().filePath(imageName));
        QVERIFY(!image.isEmpty());
        prepare(f, type, image);
        auto *step = f.as<SamBaController>();
        // The tool runs until the bar has bounced.
        const QString go = f.graphDir().filePath(QStringLiteral("go"));
        f.setStandin("STANDIN_WAIT_FILE", QFile::encodeName(go));

        // The script's name carries whole seconds only. A run started at 12:00:05.700 is stamped
        // 12:00:05, which lies before its real start, so the lower bound is moved back to keep
        // such a run inside the range.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
        f.start();
        QCOMPARE(step->state, Controller::Running);
        // QTRY_VERIFY keeps the event loop running while it waits, so the timer or signal behind
        // the progress display can fire. A plain QVERIFY would look once and fail.
        QTRY_VERIFY(f.rec().progressTicks > 0);
        QVERIFY(f.rec().finished.isEmpty());
        // Asked for while the tool is still held, because the permissions can only be read as long
        // as the file exists; the run removes it at its end.
        const QString script = step->scriptPath();
        // This is mode 0600 as Qt reports it. The Owner flags come from the file's mode, and the
        // User flags tell what the account running the test may do. A group or other flag would
        // make the values differ.
        QCOMPARE(QFileInfo(script).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                         | QFileDevice::WriteUser);
        // Creating the file lets the tool go on and end.
        ProgramStepFixture::writeFile(go);
        QVERIFY(f.waitFinished());
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, true}}));
        QVERIFY(f.rec().errors.isEmpty());

        // The script is written by the run, named by the step and the time of the run, and
        // gone with the run.
        QVERIFY(!QFileInfo::exists(script));
        // The group captures only the time, so that it can be parsed below. The 0 in front of it
        // is the step's index and the anchors forbid anything around the name.
        const QRegularExpressionMatch name
                = QRegularExpression(QStringLiteral("^ZAT_SV_SamBa_0_(\\d{8}_\\d\\d-\\d\\d-\\d\\d)"
                                                    "\\.tcl$"))
                          .match(QFileInfo(script).fileName());
        QVERIFY2(name.hasMatch(), qPrintable(script));
        QCOMPARE(QFileInfo(script).absolutePath(), tempFolder);
        const QDateTime stamp
                = QDateTime::fromString(name.captured(1), QStringLiteral("yyyyMMdd_HH-mm-ss"));
        QVERIFY(stamp >= before.addSecs(-1) && stamp <= after);

        // The order is that of the tool's command line: connection, board type, script. The image
        // is not an argument; it reaches the tool only through the script.
        QList<QByteArray> expectedArgs{"\\USBserial\\COM5", type.toUtf8(),
                                       QFile::encodeName(script)};
        QCOMPARE(f.recordedArguments(), expectedArgs);
        // Only the file name is put in with its escapes. The graph folder's path goes in as it is,
        // which holds as long as it contains none of the characters that need escaping.
        const QByteArray content
                = QString::fromUtf8(lines).arg(f.graphDir().filePath(escapedName)).toUtf8();
        // The script itself is already gone, so its content is compared through the copy kept at
        // scriptCopyPath().
        QFile copy(f.scriptCopyPath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), content);

        // The first three messages have to come from the run, so the Settings lines that init()
        // produced must no longer be at the front of the record.
        QCOMPARE(f.rec().messages.mid(0, 3),
                 QStringList({QStringLiteral("Storing script file at ") + script,
                              QStringLiteral("Starting: ") + ProgramStepFixture::standinPath()
                                      + QStringLiteral(" \\USBserial\\COM5 ") + type
                                      + QLatin1Char(' ') + script,
                              QStringLiteral("SAM-BA started\n")}));
        QCOMPARE(f.rec().messages.last(),
                 QStringLiteral("\nFlashing with SAM-BA ended with SUCCESS"));

        TaskRecord task;
        QVERIFY(f.taskRecord(&task));
        QVERIFY(task.result);
        const QVariantMap documented = task.value.toMap();
        QCOMPARE(documented.keys(), QStringList{QStringLiteral("bootloaderFile")});
        // The type is checked on its own because toString() would also convert other kinds of
        // value and hide a change in what is documented.
        QCOMPARE(documented.value(QStringLiteral("bootloaderFile")).userType(),
                 int(QMetaType::QString));
        QCOMPARE(documented.value(QStringLiteral("bootloaderFile")).toString(), image);
    }

    void scriptNeverFollowsALink()
    {
        ProgramStepFixture f;
        prepare(f);
        // Links at every name the run may choose, all to one file of someone else's.
        const QString victim = ProgramStepFixture::writeFile(
                f.graphDir().filePath(QStringLiteral("victim.txt")), "keep");
        // The run picks its name from the clock when it starts, a moment after this line. Names
        // for four seconds in a row, say 12:00:05 to 12:00:08, cover the delay between here and
        // start().
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 4; ++s) {
            const QString linkName = QStringLiteral("ZAT_SV_SamBa_0_")
                    + now.addSecs(s).toString(QStringLiteral("yyyyMMdd_HH-mm-ss"))
                    + QStringLiteral(".tcl");
            QVERIFY(QFile::link(victim, QDir(tempFolder).filePath(linkName)));
        }
        f.start();
        QVERIFY(f.waitFinished());
        // value(0) yields a default pair with false when the list is empty, so a run that never
        // reported fails the comparison instead of reading past the end.
        QCOMPARE(f.rec().finished.value(0).second, true);
        QFile copy(f.scriptCopyPath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // Both halves are needed: the tool received a real script, and the file behind the links
        // still reads "keep". Opening the name as it stands would have written the script through
        // the link into that file.
        QVERIFY(copy.readAll().startsWith("FLASH::EraseAll\n\r"));
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep"));
    }

    void scriptThatCannotBeWrittenFails()
    {
        // A folder cannot be opened for writing or deleted like a file, so it blocks a name that a
        // link would not. As in the test above, four seconds' worth of names are taken.
        ProgramStepFixture f;
        prepare(f);
        // Folders, which cannot be removed, at every name the run may choose.
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 4; ++s) {
            QVERIFY(QDir(tempFolder)
                            .mkdir(QStringLiteral("ZAT_SV_SamBa_0_")
                                   + now.addSecs(s).toString(QStringLiteral("yyyyMMdd_HH-mm-ss"))
                                   + QStringLiteral(".tcl")));
        }
        f.start();
        // There is no waitFinished() here: the failure is reported before start() returns, since
        // no process was started that could end later.
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
        QCOMPARE(f.rec().errors.size(), 1);
        // Only the beginning is compared because the rest of the path holds the time, which may be
        // any of the four. The size is verified first, as first() must not be called on an empty
        // list.
        QVERIFY2(f.rec().errors.first().startsWith(
                         QStringLiteral("\nERROR: Could not open Script File at path: ")
                         + QDir(tempFolder).filePath(QStringLiteral("ZAT_SV_SamBa_0_"))),
                 qPrintable(f.rec().errors.first()));
        QVERIFY(f.recordedArguments().isEmpty());
        // cleanup() lists files and links only, so these folders would stay and could block a
        // later test that runs within the same seconds.
        for (int s = 0; s < 4; ++s)
            QDir(tempFolder)
                    .rmdir(QStringLiteral("ZAT_SV_SamBa_0_")
                           + now.addSecs(s).toString(QStringLiteral("yyyyMMdd_HH-mm-ss"))
                           + QStringLiteral(".tcl"));
    }

    void endOfTheTool_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("errors");

        QTest::newRow("exit 0") << QByteArray("STANDIN_EXIT") << QByteArray("0") << true
                                << QStringList();
        // An exit code other than 0 still counts as success. The step fails only when the tool
        // crashes, does not start or exceeds its time limit.
        QTest::newRow("exit 3") << QByteArray("STANDIN_EXIT") << QByteArray("3") << true
                                << QStringList();
        QTest::newRow("crash") << QByteArray("STANDIN_CRASH") << QByteArray("1") << false
                               << QStringList{QStringLiteral("\nERROR: SAM-BA crashed")};
    }

    void endOfTheTool()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(bool, ok);
        QFETCH(QStringList, errors);

        ProgramStepFixture f;
        prepare(f);
        f.setStandin(variable, value);
        // Output is dropped as it comes instead of piling up in the step.
        f.setStandin("STANDIN_FLOOD", "4000000");
        f.start();
        QVERIFY(f.waitFinished());
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, ok}}));
        QCOMPARE(f.rec().errors, errors);
        // QProcess keeps what the tool prints until someone reads it. With four million bytes
        // asked for, an unread channel would show here as a count above 0.
        auto *process = f.step()->findChild<QProcess *>();
        QVERIFY(process);
        QCOMPARE(process->bytesAvailable(), qint64(0));
    }

    void programThatDoesNotStart()
    {
        ProgramStepFixture f;
        prepare(f);
        // An existing file that is no program passes the check and fails at the start.
        const QString notAProgram = ProgramStepFixture::writeFile(
                f.graphDir().filePath(QStringLiteral("sam-ba.exe")));
        // The graph is changed after prepare(), so init() has to run again for the step to take
        // the new path. The path is absolute this time, which the step accepts as well as a
        // relative one.
        f.graph().setValue(QStringLiteral("SamBa_0/Path"), notAProgram);
        QVERIFY(f.init());
        f.start();
        // The error and the result are compared directly after start(): a program that cannot be
        // started is reported within that call.
        QCOMPARE(f.rec().errors, QStringList{QStringLiteral("Could not start SAM-BA")});
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
        QCOMPARE(f.step()->state, Controller::Failed);
    }

    void destroyedWhileTheToolRuns()
    {
        ProgramStepFixture f;
        prepare(f);
        f.setStandin("STANDIN_WAIT_MS", "forever");
        f.start();
        // Waits for the tool's own record file, which shows that the program is running and not
        // merely being launched.
        QTRY_VERIFY(QFileInfo::exists(f.recordPath()));
        // The number is read now because the QProcess is a child of the step and disappears with
        // it.
        const qint64 pid = f.step()->findChild<QProcess *>()->processId();
        QVERIFY(pid > 0);
        f.destroyStep();
        // Gives events that are still on their way time to arrive, so a result reported after the
        // destruction would show up in the record.
        QTest::qWait(50);
        QVERIFY(f.rec().finished.isEmpty());
        // Signal 0 sends nothing and only asks whether the process exists. A killed process nobody
        // has waited for still exists as a zombie, so -1 tells that it was reaped too.
        QCOMPARE(::kill(pid_t(pid), 0), -1); // killed and reaped
    }

    void noScriptIsLeft_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("ok");
        QTest::newRow("success") << QStringLiteral("success") << true;
        QTest::newRow("crash") << QStringLiteral("crash") << false;
        QTest::newRow("not started") << QStringLiteral("not started") << false;
        QTest::newRow("end limit") << QStringLiteral("end limit") << false;
        QTest::newRow("step destroyed") << QStringLiteral("step destroyed") << false;
    }

    // Takes the step through the five ways a run can end and looks for a script afterwards. Two of
    // them cut off a tool that is still running; the other three let the run come to its own end.
    void noScriptIsLeft()
    {
        QFETCH(QString, end);
        QFETCH(bool, ok);

        ProgramStepFixture f;
        prepare(f);
        if (end == QLatin1String("crash"))
            f.setStandin("STANDIN_CRASH", "1");
        if (end == QLatin1String("not started")) {
            f.graph().setValue(QStringLiteral("SamBa_0/Path"),
                               ProgramStepFixture::writeFile(
                                       f.graphDir().filePath(QStringLiteral("sam-ba.exe"))));
            QVERIFY(f.init());
        }
        const bool hangs
                = end == QLatin1String("end limit") || end == QLatin1String("step destroyed");
        if (hangs) {
            QVERIFY(f.startHanging() > 0);
            // Proves that the script was there in the first place; otherwise the empty folder at
            // the end would say nothing about its removal.
            QCOMPARE(scriptsInTemp().size(), 1); // the tool has read it
        } else {
            f.start();
        }
        // One millisecond, counted from this call, so the limit takes effect as soon as the event
        // loop runs in waitFinished().
        if (end == QLatin1String("end limit"))
            f.step()->findChild<ExternalProgram *>()->setEndLimit(1);
        // A destroyed step reports no result, so waiting for one would only run into the timeout.
        // The step must not be used after this point.
        if (end == QLatin1String("step destroyed")) {
            f.destroyStep();
            QVERIFY(f.rec().finished.isEmpty());
        } else {
            QVERIFY(f.waitFinished());
            QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, ok}}));
        }
        QCOMPARE(scriptsInTemp(), QStringList());
    }

    void toolThatNeverEndsIsKilled_data()
    {
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("text");
        // The rows pin the wording as well as the time: 1000 ms reads "1 second" in the singular,
        // 250 ms reads "0.25 seconds".
        QTest::newRow("1 second") << 1000 << QStringLiteral("1 second");
        QTest::newRow("0.25 seconds") << 250 << QStringLiteral("0.25 seconds");
    }

    void toolThatNeverEndsIsKilled()
    {
        QFETCH(int, limitMs);
        QFETCH(QString, text);

        ProgramStepFixture f;
        prepare(f);
        auto *program = f.step()->findChild<ExternalProgram *>();
        QVERIFY(program);
        // Long enough for a real flash; whole minutes read as minutes.
        QCOMPARE(program->endLimit(), 10 * 60 * 1000);
        QCOMPARE(ExternalProgram::durationText(program->endLimit()), QStringLiteral("10 minutes"));
        QCOMPARE(ExternalProgram::durationText(60 * 1000), QStringLiteral("1 minute"));

        const qint64 pid = f.startHanging();
        QVERIFY(pid > 0);
        // It has run for a while and hangs: the limit runs out from now.
        program->setEndLimit(limitMs);
        QVERIFY(f.waitFinished());
        // Handles events that came in along with the end of the process. If the kill were reported
        // a second time, as a crash for instance, the two comparisons below would find an
        // additional entry.
        QCoreApplication::processEvents();
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
        QCOMPARE(f.rec().errors,
                 QStringList{QStringLiteral("\nERROR: SAM-BA did not end within ") + text});
        QCOMPARE(::kill(pid_t(pid), 0), -1); // killed and reaped

        // The step runs again as after any failure.
        program->setEndLimit(ExternalProgram::DefaultEndLimitMs);
        f.setStandin("STANDIN_WAIT_MS", "");
        // The same step is started again without another init(), so the limit that ran out must
        // leave it ready for use and its earlier error must not stay in the record.
        f.start();
        QVERIFY(f.waitFinished());
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, true}}));
        QVERIFY(f.rec().errors.isEmpty());
    }

    void dialogShowsAndWritesTheRecord()
    {
        ProgramStepFixture f;
        prepare(f);
        auto *step = f.as<SamBaController>();
        QCOMPARE(step->dialog()->windowTitle(), QStringLiteral("Flashing with SAM-BA - Settings"));
        // The order counts too, since the entries are compared in the order in which the box shows
        // them.
        const QStringList items{QStringLiteral("at91sam7s256-ek"),
                                QStringLiteral("at91sam7s512-ek"), QStringLiteral("at91sam3s4-ek")};
        ProgramStepFixture::answerModal([&](QWidget *modal) {
            QWidget *ui = modal;
            QStringList shown;
            for (int i = 0;
                 i < ProgramStepFixture::widget<QComboBox>(ui, "boardTypeLineEdit")->count(); ++i)
                shown << ProgramStepFixture::widget<QComboBox>(ui, "boardTypeLineEdit")
                                 ->itemText(i);
            QCOMPARE(shown, items);
            QCOMPARE(ProgramStepFixture::widget<QLineEdit>(ui, "sambaExePathEdit")->text(),
                     ProgramStepFixture::standinPath());
            QCOMPARE(ProgramStepFixture::widget<QComboBox>(ui, "boardTypeLineEdit")->currentText(),
                     QStringLiteral("at91sam7s256-ek"));
            // Leaves a picture of the dialog in the working directory for looking at; no check
            // depends on it.
            modal->grab().save(QStringLiteral("sambacontrollersettings.png"));
            ProgramStepFixture::widget<QLineEdit>(ui, "connectionLineEdit")
                    ->setText(QStringLiteral("\\USBserial\\COM9"));
            // A board that is not in the list can be typed in. The check accepts it, as initOk
            // shows after the dialog is closed.
            ProgramStepFixture::widget<QComboBox>(ui, "boardTypeLineEdit")
                    ->setCurrentText(QStringLiteral("my-board"));
            ProgramStepFixture::widget<QDialogButtonBox>(ui, "buttonBox")
                    ->button(QDialogButtonBox::Ok)
                    ->click();
        });
        step->showSettings();
        QCOMPARE(step->currentSettings().connection, QStringLiteral("\\USBserial\\COM9"));
        QCOMPARE(step->currentSettings().type, QStringLiteral("my-board"));
        QVERIFY(step->initOk);

        // Cancel changes nothing.
        ProgramStepFixture::answerModal([&](QWidget *modal) {
            QWidget *ui = modal;
            ProgramStepFixture::widget<QLineEdit>(ui, "connectionLineEdit")->clear();
            ProgramStepFixture::widget<QDialogButtonBox>(ui, "buttonBox")
                    ->button(QDialogButtonBox::Cancel)
                    ->click();
        });
        // Created only now, so the change made by the accepted dialog above is not counted and 0
        // speaks for the cancelled one alone.
        QSignalSpy changed(step, &Controller::settingsChanged);
        step->showSettings();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(step->currentSettings().connection, QStringLiteral("\\USBserial\\COM9"));
    }
};

QTEST_MAIN(TstSamBaController)
#include "tst_sambacontroller.moc"
