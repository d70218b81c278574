#include "bossacontroller.h"
#include "bossacontrollersettings.h"
#include "externalprogram.h"
#include "programstepfixture.h"
#include "ptypair.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <signal.h>

namespace {

const QString bossac = QStringLiteral("/usr/bin/bossac");

} // namespace

class TstBossaController : public QObject
{
    Q_OBJECT

private:
    // A fixture whose step passes its check with the given program and a fresh image.
    void prepare(ProgramStepFixture &f, const QString &program, const QString &connection,
                 bool verify = false)
    {
        // The image has to exist before init(), because the step's check rejects a bootloader that
        // is not set or invalid and prepare() expects the check to pass.
        ProgramStepFixture::writeFile(f.graphDir().filePath(QStringLiteral("boot.bin")));
        // The group name ends in the step's index. create() without a number gives BOSSA_0, while
        // defaultsAndKeys passes 1 and finds its values under BOSSA_1.
        f.graph().setValue(QStringLiteral("BOSSA_0/Path"), program);
        f.graph().setValue(QStringLiteral("BOSSA_0/Connection"), connection);
        // Stored relative to the graph folder: the step reads boot.bin back as the full path in
        // graphDir() and saves it as plain boot.bin again.
        f.graph().setValue(QStringLiteral("BOSSA_0/Bootloader"), QStringLiteral("boot.bin"));
        f.graph().setValue(QStringLiteral("BOSSA_0/Verify"), verify);
        QVERIFY(f.create(QStringLiteral("Flash with Bossa")));
        QVERIFY(f.init());
    }

private slots:
    void initTestCase() { QVERIFY(QFileInfo::exists(ProgramStepFixture::standinPath())); }

    void defaultsAndKeys()
    {
        ProgramStepFixture f;
        QVERIFY(f.create(QStringLiteral("Flash with Bossa"), 1));
        // Called only to load the defaults. The result is left unchecked because the default
        // bootloader is empty, which the check refuses.
        f.init();
        const BossaController::Settings defaults = f.as<BossaController>()->currentSettings();
        QCOMPARE(defaults.exe,
                 QCoreApplication::applicationDirPath() + QDir::separator()
                         + QStringLiteral("bossa") + QDir::separator()
                         + QStringLiteral("bossac.exe"));
        QCOMPARE(defaults.connection, QStringLiteral("COM5"));
        QCOMPARE(defaults.bootloader, QString());
        QCOMPARE(defaults.verify, false);

        // Verify is always written; the empty image leaves no key.
        f.savedGraph();
        // A separate QSettings on the saved file shows what really reached the disk, not what the
        // step holds in memory.
        QSettings back(f.graphDir().filePath(QStringLiteral("saved.ini")), QSettings::IniFormat);
        back.beginGroup(QStringLiteral("BOSSA_1"));
        QStringList keys = back.childKeys();
        // Sorted so that the comparison does not depend on the order in which QSettings lists the
        // keys.
        keys.sort();
        QCOMPARE(keys,
                 QStringList({QStringLiteral("Connection"), QStringLiteral("Path"),
                              QStringLiteral("Verify")}));
        // The default program lies below the application folder and is saved relative to it, with
        // forward slashes on every platform.
        QCOMPARE(back.value(QStringLiteral("Path")).toString(), QStringLiteral("bossa/bossac.exe"));
        // Compared as text, because toBool() would also give false for a key that is missing.
        QCOMPARE(back.value(QStringLiteral("Verify")).toString(), QStringLiteral("false"));

        // The second round uses values that differ from the defaults (/dev/ttyACM0 for COM5,
        // verify on), so a step that ignored the graph could not pass.
        ProgramStepFixture g;
        prepare(g, ProgramStepFixture::standinPath(), QStringLiteral("/dev/ttyACM0"), true);
        const BossaController::Settings read = g.as<BossaController>()->currentSettings();
        QCOMPARE(read.exe, ProgramStepFixture::standinPath());
        QCOMPARE(read.bootloader, g.graphDir().filePath(QStringLiteral("boot.bin")));
        QCOMPARE(read.verify, true);
        g.savedGraph();
        QSettings again(g.graphDir().filePath(QStringLiteral("saved.ini")), QSettings::IniFormat);
        // The program was given as an absolute path and comes back relative to the application
        // folder, whereas the image is relative to the graph folder.
        QCOMPARE(again.value(QStringLiteral("BOSSA_0/Path")).toString(),
                 QDir(QCoreApplication::applicationDirPath())
                         .relativeFilePath(ProgramStepFixture::standinPath()));
        QCOMPARE(again.value(QStringLiteral("BOSSA_0/Connection")).toString(),
                 QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(again.value(QStringLiteral("BOSSA_0/Bootloader")).toString(),
                 QStringLiteral("boot.bin"));
        QCOMPARE(again.value(QStringLiteral("BOSSA_0/Verify")).toBool(), true);
    }

    void checkTexts()
    {
        ProgramStepFixture f;
        QVERIFY(f.create(QStringLiteral("Flash with Bossa")));
        // Nothing is stored, so the program and the image fail together and share one error text.
        // The connection is not listed because its default, COM5, is not empty.
        QVERIFY(!f.init());
        QCOMPARE(f.rec().errors,
                 QStringList{QStringLiteral("\nERROR: Settings invalid or missing\n"
                                            "BOSSA EXE is either not set or invalid. \n"
                                            "Bootloader is either not set or invalid. \n")});

        // An empty connection fails even when the rest is valid; a port that does not exist
        // passes (bossac tells at run time).
        ProgramStepFixture g;
        prepare(g, bossac, QStringLiteral("COM77"));
        // The whole list is compared, which also shows that init() writes nothing but the settings
        // when the check passes.
        QCOMPARE(g.rec().messages,
                 QStringList({QStringLiteral("Settings:"),
                              QStringLiteral(" BOSSA EXE:         ") + bossac,
                              QStringLiteral(" Connection:        COM77"),
                              QStringLiteral(" Bootloader:        ")
                                      + g.graphDir().filePath(QStringLiteral("boot.bin"))}));
        auto *step = g.as<BossaController>();
        g.rec().errors.clear();
        // The answer has to be set up before showSettings(), which does not return until the modal
        // dialog is closed.
        ProgramStepFixture::answerModal([](QWidget *modal) {
            QWidget *ui = modal;
            ProgramStepFixture::widget<QLineEdit>(ui, "connectionLineEdit")->clear();
            ProgramStepFixture::widget<QDialogButtonBox>(ui, "buttonBox")
                    ->button(QDialogButtonBox::Ok)
                    ->click();
        });
        step->showSettings();
        QCOMPARE(g.rec().errors,
                 QStringList{QStringLiteral("\nERROR: Settings invalid or missing\n"
                                            "Connection is not set. \n")});
        // Accepting the dialog runs the check again, so a step that was ready before is no longer
        // ready.
        QVERIFY(!step->initOk);
    }

    // The real bossac on a pseudo-terminal with nothing behind it.
    void realBossacFindsNoDevice()
    {
        // Declared before the fixture so that it is destroyed after it: the terminal stays open
        // for as long as the step may use it.
        PtyPair pair;
        QVERIFY2(pair.start(), qPrintable(pair.errorString()));
        ProgramStepFixture f;
        prepare(f, bossac, pair.second());
        f.start();
        // The long limit leaves bossac time to give up by itself when nothing answers.
        QVERIFY(f.waitFinished(60000));
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
        const QString image = f.graphDir().filePath(QStringLiteral("boot.bin"));
        // Only these three messages are known word for word. The dumps that follow hold bossac's
        // own output and are checked by their start and by the part that matters.
        QCOMPARE(
                f.rec().messages.mid(0, 3),
                QStringList(
                        {QStringLiteral("Starting: ") + bossac + QStringLiteral(" --port=")
                                 + pair.second()
                                 + QStringLiteral(" -d --unlock --erase --write --boot=1 ") + image,
                         QStringLiteral("BOSSA started\n"), QStringLiteral("BOSSA returned 1\n")}));
        QVERIFY(f.rec().messages.at(3).startsWith(QStringLiteral("BOSSA STANDARD output:\n")));
        QVERIFY(f.rec().messages.at(4).startsWith(QStringLiteral("BOSSA ERROR output:\n")));
        QVERIFY2(f.rec().messages.at(4).contains(QStringLiteral("No device found on ")
                                                 + pair.second()),
                 qPrintable(f.rec().messages.at(4)));
        QVERIFY(f.rec().messages.at(4).endsWith(QLatin1Char('\n')));
        QCOMPARE(f.rec().messages.at(5), QStringLiteral("\nFlashing with BOSSA ended with ERROR"));
        QCOMPARE(f.rec().messages.size(), 6);

        TaskRecord task;
        QVERIFY(f.taskRecord(&task));
        QVERIFY(!task.result);
        // The type is checked on its own because toString() would turn some other types into the
        // same text.
        QCOMPARE(task.value.toMap().value(QStringLiteral("bootloaderFile")).userType(),
                 int(QMetaType::QString));
        QCOMPARE(task.value.toMap().value(QStringLiteral("bootloaderFile")).toString(), image);
    }

    void argumentsAndSuccess_data()
    {
        QTest::addColumn<bool>("verify");
        // The image path is missing from these lists, since it lies in the fixture's folder and is
        // known only once the test runs. The test appends it as the last argument.
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::newRow("without verify")
                << false << QList<QByteArray>{"--port=COM5", "-d",      "--unlock",
                                              "--erase",     "--write", "--boot=1"};
        // The position counts too: --verify comes between --write and --boot=1.
        QTest::newRow("with verify")
                << true << QList<QByteArray>{"--port=COM5", "-d",       "--unlock", "--erase",
                                             "--write",     "--verify", "--boot=1"};
    }

    void argumentsAndSuccess()
    {
        QFETCH(bool, verify);
        QFETCH(QList<QByteArray>, arguments);

        ProgramStepFixture f;
        prepare(f, ProgramStepFixture::standinPath(), QStringLiteral("COM5"), verify);
        f.setStandin("STANDIN_STDOUT", "written\n");
        f.start();
        QVERIFY(f.waitFinished());
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, true}}));
        const QString image = f.graphDir().filePath(QStringLiteral("boot.bin"));
        // The recorded arguments are raw bytes, so the path is encoded in the way file names are
        // passed to a program.
        arguments << QFile::encodeName(image);
        QCOMPARE(f.recordedArguments(), arguments);
        QStringList shown;
        for (const QByteArray &argument : arguments)
            shown << QString::fromUtf8(argument);
        QCOMPARE(f.rec().messages,
                 QStringList({QStringLiteral("Starting: ") + ProgramStepFixture::standinPath()
                                      + QLatin1Char(' ') + shown.join(QLatin1Char(' ')),
                              QStringLiteral("BOSSA started\n"),
                              QStringLiteral("BOSSA returned 0\n"),
                              QStringLiteral("\nFlashing with BOSSA ended with SUCCESS")}));
        QVERIFY(f.rec().errors.isEmpty());
    }

    void failureDumpsHoldOnlyThatRun()
    {
        // One step runs twice, so output kept from the first run would turn up in the second dump.
        ProgramStepFixture f;
        prepare(f, ProgramStepFixture::standinPath(), QStringLiteral("COM5"));
        f.setStandin("STANDIN_EXIT", "2");
        f.setStandin("STANDIN_STDOUT", "first out");
        f.setStandin("STANDIN_STDERR", "first err");
        f.start();
        QVERIFY(f.waitFinished());
        QCOMPARE(f.rec().messages.at(2), QStringLiteral("BOSSA returned 2\n"));
        QCOMPARE(f.rec().messages.at(3), QStringLiteral("BOSSA STANDARD output:\nfirst out\n"));
        QCOMPARE(f.rec().messages.at(4), QStringLiteral("BOSSA ERROR output:\nfirst err\n"));

        // STANDIN_EXIT is not touched and stays 2, so the second run fails as well and writes its
        // dumps.
        f.setStandin("STANDIN_STDOUT", "second out");
        f.setStandin("STANDIN_STDERR", "second err");
        f.start();
        QVERIFY(f.waitFinished());
        // The same indexes as after the first run, and a single finished entry below, show that
        // the recordings cover the latest run only.
        QCOMPARE(f.rec().messages.at(3), QStringLiteral("BOSSA STANDARD output:\nsecond out\n"));
        QCOMPARE(f.rec().messages.at(4), QStringLiteral("BOSSA ERROR output:\nsecond err\n"));
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
    }

    void crashIsAFailure()
    {
        ProgramStepFixture f;
        prepare(f, ProgramStepFixture::standinPath(), QStringLiteral("COM5"));
        f.setStandin("STANDIN_CRASH", "1");
        f.setStandin("STANDIN_STDERR", "going down");
        f.start();
        QVERIFY(f.waitFinished());
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
        QCOMPARE(f.rec().errors, QStringList{QStringLiteral("\nERROR: BOSSA crashed")});
        // What the tool wrote before it crashed is still dumped. The error itself goes to the
        // errors list, not to the messages.
        QVERIFY(f.rec().messages.contains(QStringLiteral("BOSSA ERROR output:\ngoing down\n")));
    }

    void programThatDoesNotStart()
    {
        ProgramStepFixture f;
        // An ordinary file that exists, and so passes the check in prepare(), but cannot be
        // executed. The failure therefore comes at the start of the program.
        const QString notAProgram = ProgramStepFixture::writeFile(
                f.graphDir().filePath(QStringLiteral("bossac.exe")));
        prepare(f, notAProgram, QStringLiteral("COM5"));
        f.start();
        // There is no waitFinished() here: the error and the finished signal are expected by the
        // time start() returns.
        QCOMPARE(f.rec().errors, QStringList{QStringLiteral("Could not start BOSSA")});
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
    }

    void destroyedWhileTheToolRuns()
    {
        ProgramStepFixture f;
        prepare(f, ProgramStepFixture::standinPath(), QStringLiteral("COM5"));
        f.setStandin("STANDIN_WAIT_MS", "forever");
        f.start();
        QTRY_VERIFY(QFileInfo::exists(f.recordPath()));
        // Taken before destroyStep(), because the QProcess is a child of the step and goes away
        // with it.
        const qint64 pid = f.step()->findChild<QProcess *>()->processId();
        QVERIFY(pid > 0);
        f.destroyStep();
        // Lets the event loop run for a moment, so that a late finished signal would be recorded
        // and caught below.
        QTest::qWait(50);
        QVERIFY(f.rec().finished.isEmpty());
        // Signal 0 delivers nothing and only asks whether the process exists. The -1 means it is
        // gone and has been reaped, as a zombie would still be found.
        QCOMPARE(::kill(pid_t(pid), 0), -1);
    }

    void toolThatNeverEndsIsKilled()
    {
        ProgramStepFixture f;
        prepare(f, ProgramStepFixture::standinPath(), QStringLiteral("COM5"));
        f.setStandin("STANDIN_STDOUT", "Erase flash");
        const qint64 pid = f.startHanging();
        QVERIFY(pid > 0);
        auto *process = f.step()->findChild<QProcess *>();
        // It has written and hangs: the limit runs out from now.
        QTRY_VERIFY(process->bytesAvailable() > 0);
        f.step()->findChild<ExternalProgram *>()->setEndLimit(300);
        QVERIFY(f.waitFinished());
        // Handles events that are still pending, so a second finished signal from the killed
        // process would show up in the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
        QCOMPARE(f.rec().errors,
                 QStringList{QStringLiteral("\nERROR: BOSSA did not end within 0.3 seconds")});
        // What it wrote up to then tells where it hung.
        QVERIFY(f.rec().messages.contains(QStringLiteral("BOSSA STANDARD output:\nErase flash\n")));
        // The error dump is written even with nothing in it: the heading's line end is followed
        // directly by the one the step adds.
        QVERIFY(f.rec().messages.contains(QStringLiteral("BOSSA ERROR output:\n\n")));
        QCOMPARE(::kill(pid_t(pid), 0), -1);
    }

    // A path typed in the dialog may be relative to the working folder.
    void relativeImageIsNoOption()
    {
        ProgramStepFixture f;
        prepare(f, ProgramStepFixture::standinPath(), QStringLiteral("COM5"));
        const QString image
                = ProgramStepFixture::writeFile(f.graphDir().filePath(QStringLiteral("--help")));
        QVERIFY(!image.isEmpty());
        // The working folder belongs to the whole process, so it is kept here and put back before
        // the result is judged.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(f.graphDir().path()));
        auto *step = f.as<BossaController>();
        ProgramStepFixture::answerModal([](QWidget *modal) {
            ProgramStepFixture::widget<QLineEdit>(modal, "bootloaderPathLineEdit")
                    ->setText(QStringLiteral("--help"));
            ProgramStepFixture::widget<QDialogButtonBox>(modal, "buttonBox")
                    ->button(QDialogButtonBox::Ok)
                    ->click();
        });
        step->showSettings();
        // Kept in a variable because a failing QVERIFY leaves the function at once, which would
        // skip the restore and run later tests in this fixture's folder.
        const bool accepted = step->initOk;
        if (accepted) {
            f.start();
            f.waitFinished();
        }
        QDir::setCurrent(before);
        QVERIFY(accepted);
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, true}}));
        // Six options come first, at 0 to 5, so the image is at 6. It must be the full path, since
        // a bare --help would reach the tool as an option. value() gives an empty array, not an
        // assertion, if the list is shorter.
        QCOMPARE(f.recordedArguments().value(6), QFile::encodeName(image));
    }

    void dialogShowsAndWritesTheRecord()
    {
        ProgramStepFixture f;
        prepare(f, ProgramStepFixture::standinPath(), QStringLiteral("COM5"));
        auto *step = f.as<BossaController>();
        QCOMPARE(step->dialog()->windowTitle(), QStringLiteral("Flashing with BOSSA - Settings"));
        ProgramStepFixture::answerModal([&](QWidget *modal) {
            QWidget *ui = modal;
            QCOMPARE(ProgramStepFixture::widget<QLineEdit>(ui, "bossaExePathEdit")->text(),
                     ProgramStepFixture::standinPath());
            QCOMPARE(ProgramStepFixture::widget<QLineEdit>(ui, "connectionLineEdit")->text(),
                     QStringLiteral("COM5"));
            // The box has to start unticked, otherwise ticking it below would prove nothing about
            // what the dialog writes back.
            QVERIFY(!ProgramStepFixture::widget<QCheckBox>(ui, "verifyCheckBox")->isChecked());
            // Leaves a picture of the dialog in the working folder; nothing in the test depends on
            // it.
            modal->grab().save(QStringLiteral("bossacontrollersettings.png"));
            ProgramStepFixture::widget<QCheckBox>(ui, "verifyCheckBox")->setChecked(true);
            ProgramStepFixture::widget<QLineEdit>(ui, "connectionLineEdit")
                    ->setText(QStringLiteral("COM8"));
            ProgramStepFixture::widget<QDialogButtonBox>(ui, "buttonBox")
                    ->button(QDialogButtonBox::Ok)
                    ->click();
        });
        step->showSettings();
        QCOMPARE(step->currentSettings().connection, QStringLiteral("COM8"));
        QVERIFY(step->currentSettings().verify);
        QVERIFY(step->initOk);
    }
};

// The widget headers above make QTEST_MAIN create a QApplication, which the settings dialogs need.
// The .moc include follows because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstBossaController)
#include "tst_bossacontroller.moc"
