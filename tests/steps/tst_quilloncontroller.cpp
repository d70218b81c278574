#include "childprocess.h"
#include "externalprogram.h"
#include "programstepfixture.h"
#include "quilloncontroller.h"
#include "quilloncontrollersettings.h"
#include "scriptedquestions.h"
#include "specialentry.h"
#include "tracecollector.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QValidator>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>

namespace {

// Fourteen characters, as the program in use expects.
const QString password = QStringLiteral("Top$ecret-Pw14");

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data fills the table for
// the slot of the same name without the suffix. The column types there must match the types in
// QFETCH, which is why interface numbers are written as 0u and exit codes as QByteArray.
class TstQuillonController : public QObject
{
    Q_OBJECT

private:
    // As a member it lives as long as the test object, so the redirected settings stay valid
    // across the tests and the folder is removed at the end.
    QTemporaryDir stationFolder; // stands in for the machine's system-wide settings

    // Writes the password directly through QSettings and not through the controller, so a test can
    // also store values that the dialog would refuse. The local settings object is flushed to disk
    // when it goes out of scope, so the file is there when the function returns.
    void setStationPassword(const QString &value)
    {
        QSettings station(QSettings::SystemScope, QCoreApplication::organizationName(),
                          QCoreApplication::applicationName());
        station.setValue(QLatin1String(QuillonController::PasswordKey), value);
    }

    // A serial connection COM5 for every position and the stand-in as the program.
    // A serial base connection COM5, the stand-in as the program; with index > 0 the step
    // follows "Change Reader Connection" steps, whose groups the test may have written.
    void prepare(ProgramStepFixture &f, bool querySuccess, uint index = 0)
    {
        // Interface 0 is the serial one, so the port counts and the address may stay empty.
        f.setBaseConnection(0, QStringLiteral("COM5"), QString());
        // Settings groups carry the step's index: index 1 gives "Quillon_1/Quillon" and
        // "Quillon_1/QuerySuccess". These keys have to be in the graph before create() and init(),
        // or the step would see its defaults instead.
        const QString group = QStringLiteral("Quillon_") + QString::number(index);
        f.graph().setValue(group + QStringLiteral("/Quillon"), ProgramStepFixture::standinPath());
        f.graph().setValue(group + QStringLiteral("/QuerySuccess"), querySuccess);
        QVERIFY(f.create(QStringLiteral("Open in Quillon"), index,
                         QStringLiteral("Change Reader Connection")));
        QVERIFY(f.init());
    }

    // Answers the first modal widget of type T from the event loop.
    template<typename T>
    static void answerWhen(std::function<void(T *)> answer)
    {
        // Modal calls do not return until they are closed, so this has to be called before them.
        // The timer is on the heap because it must outlive this function. With interval 0 it looks
        // again on each pass of the event loop and ignores modal widgets of another type.
        auto *timer = new QTimer;
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [timer, answer] {
            auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!modal)
                return;
            // Stopped before the answer is given, because the answer may run an event loop of its
            // own, in which the timer would otherwise fire again and answer twice.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        });
        timer->start();
    }

private slots:
    void initTestCase()
    {
        // QSettings builds its file name from these two names, so they are set before the first
        // settings object is made.
        QCoreApplication::setOrganizationName(QStringLiteral("Parvion GmbH"));
        QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
        QVERIFY(stationFolder.isValid());
        // Sends system-scope settings to the temporary folder, so the tests neither read nor
        // change those of the machine. setPath() does not affect QSettings objects that already
        // exist, hence its place at the very start.
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, stationFolder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, stationFolder.path());
    }

    // Runs before each test function and again before each data row, so a test that changes or
    // removes the password does not affect the next one.
    void init() { setStationPassword(password); }

    void stationPasswordIsEmptyByDefault()
    {
        QSettings station(QSettings::SystemScope, QCoreApplication::organizationName(),
                          QCoreApplication::applicationName());
        // init() has just stored a password, so the key is removed to get the state of a station
        // where none was ever set.
        station.remove(QLatin1String(QuillonController::PasswordKey));
        station.sync();
        QCOMPARE(QuillonController::stationPassword(), QString());
        // Proves that the redirection works. Without it, the remaining tests would be working on
        // the machine's real settings.
        QVERIFY(station.fileName().startsWith(stationFolder.path()));
    }

    // Covers both directions for the graph keys: the defaults when nothing is stored, and stored
    // values that differ from the defaults. Each time the graph is saved and read back from the
    // saved file.
    void keys()
    {
        ProgramStepFixture f;
        QVERIFY(f.create(QStringLiteral("Open in Quillon"), 1));
        // The result is not checked, because without a path the settings count as invalid. The
        // step still holds its settings and can save them.
        f.init();
        const auto *step = f.as<QuillonController>();
        QCOMPARE(step->currentSettings().path, QString());
        QCOMPARE(step->currentSettings().querySuccess, true);
        f.savedGraph();
        QSettings back(f.graphDir().filePath(QStringLiteral("saved.ini")), QSettings::IniFormat);
        back.beginGroup(QStringLiteral("Quillon_1"));
        // An empty path is not written at all, while the query flag is written even at its
        // default. Comparing the whole key list also catches a key that should not be there.
        QCOMPARE(back.childKeys(), QStringList{QStringLiteral("QuerySuccess")});
        // Compared as text, so that the spelling in the file is fixed as "true" and not, for
        // example, as "1".
        QCOMPARE(back.value(QStringLiteral("QuerySuccess")).toString(), QStringLiteral("true"));

        ProgramStepFixture g;
        g.graph().setValue(QStringLiteral("Quillon_0/Quillon"), QStringLiteral("tools/quillon"));
        g.graph().setValue(QStringLiteral("Quillon_0/QuerySuccess"), false);
        QVERIFY(g.create(QStringLiteral("Open in Quillon")));
        g.init();
        // The path stays as entered, relative or not.
        QCOMPARE(g.as<QuillonController>()->currentSettings().path,
                 QStringLiteral("tools/quillon"));
        QCOMPARE(g.as<QuillonController>()->currentSettings().querySuccess, false);
        g.savedGraph();
        QSettings again(g.graphDir().filePath(QStringLiteral("saved.ini")), QSettings::IniFormat);
        QCOMPARE(again.value(QStringLiteral("Quillon_0/Quillon")).toString(),
                 QStringLiteral("tools/quillon"));
        QCOMPARE(again.value(QStringLiteral("Quillon_0/QuerySuccess")).toString(),
                 QStringLiteral("false"));
    }

    // Each row gives a configuration and either the settings lines it logs or the error it ends
    // in, never both. The path column holds a keyword, because the fixture's folder does not exist
    // until the row runs.
    void checkTexts_data()
    {
        QTest::addColumn<QString>("path"); // "program", "folder" or none
        QTest::addColumn<uint>("interface");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("stationPassword");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("error");

        const QString program = ProgramStepFixture::standinPath();
        QTest::newRow("serial") << QStringLiteral("program") << 0u << QStringLiteral("COM5")
                                << QString() << password
                                << QStringList(
                                           {QStringLiteral("Settings:"),
                                            QStringLiteral(" Reader Interface:     SERIAL"),
                                            QStringLiteral(" Reader Port:          COM5"),
                                            QStringLiteral(" Quillon:              ") + program})
                                << QString();
        QTest::newRow("tcp") << QStringLiteral("program") << 1u << QString()
                             << QStringLiteral("10.0.0.7:52460") << password
                             << QStringList(
                                        {QStringLiteral("Settings:"),
                                         QStringLiteral(" Reader Interface:     TCP"),
                                         QStringLiteral(" Reader Address:       10.0.0.7:52460"),
                                         QStringLiteral(" Quillon:              ") + program})
                             << QString();
        // An interface number other than 0 and 1 is no error: it is shown as UNKNOWN, without a
        // port or address line. The empty password passes the check here too.
        QTest::newRow("other interface")
                << QStringLiteral("program") << 7u << QString() << QString() << QString()
                << QStringList({QStringLiteral("Settings:"),
                                QStringLiteral(" Reader Interface:     UNKNOWN"),
                                QStringLiteral(" Quillon:              ") + program})
                << QString();
        QTest::newRow("no path") << QString() << 0u << QStringLiteral("COM5") << QString()
                                 << password << QStringList()
                                 << QStringLiteral("Quillon Path is either not set or invalid. \n");
        QTest::newRow("folder as path")
                << QStringLiteral("folder") << 0u << QStringLiteral("COM5") << QString() << password
                << QStringList() << QStringLiteral("Quillon Path is either not set or invalid. \n");
        // Interface 1 needs an address, so the port COM5 does not count as a connection. Both
        // faults are reported in one run, the path first and the connection after it.
        QTest::newRow("path and connection")
                << QString() << 1u << QStringLiteral("COM5") << QString() << password
                << QStringList()
                << QStringLiteral("Quillon Path is either not set or invalid. \n"
                                  "Reader connection is not set. \n");
        // Hand-edited station settings: a line break cannot go onto the command line.
        QTest::newRow("password with control character")
                << QStringLiteral("program") << 0u << QStringLiteral("COM5") << QString()
                << QStringLiteral("abc\ndef") << QStringList()
                << QStringLiteral("Quillon access password holds characters other than "
                                  "printable ASCII. \n");
    }

    void checkTexts()
    {
        QFETCH(QString, path);
        QFETCH(uint, interface);
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(QString, stationPassword);
        QFETCH(QStringList, messages);
        QFETCH(QString, error);

        // Replaces the password that init() stored for this row, before the step reads it.
        setStationPassword(stationPassword);
        ProgramStepFixture f;
        f.setBaseConnection(interface, port, address);
        if (path == QLatin1String("program"))
            f.graph().setValue(QStringLiteral("Quillon_0/Quillon"),
                               ProgramStepFixture::standinPath());
        else if (path == QLatin1String("folder"))
            f.graph().setValue(QStringLiteral("Quillon_0/Quillon"), f.graphDir().path());
        QVERIFY(f.create(QStringLiteral("Open in Quillon")));
        // init() has to succeed exactly in the rows that expect no error text.
        QCOMPARE(f.init(), error.isEmpty());
        // The rows with an error expect an empty list here: the settings are not logged when they
        // are invalid.
        QCOMPARE(f.rec().messages, messages);
        // All problems arrive as one error entry: the heading once, then one line for each
        // problem.
        QCOMPARE(f.rec().errors,
                 error.isEmpty() ? QStringList()
                                 : QStringList{QStringLiteral("\nERROR: Settings invalid or "
                                                              "missing\n")
                                               + error});
    }

    // Each row holds the raw arguments the program has to receive and the text shown for them. The
    // two differ in the password, which is shown as fourteen asterisks but passed on in full.
    void argumentLists_data()
    {
        QTest::addColumn<uint>("interface");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<QString>("shown");

        QTest::newRow("serial") << 0u << QStringLiteral("COM9") << QString()
                                << QList<QByteArray>{"-addCom:COM9", "-pass:" + password.toUtf8()}
                                << QStringLiteral(" -addCom:COM9 -pass:**************");
        QTest::newRow("tcp") << 1u << QString() << QStringLiteral("127.0.0.1:52460")
                             << QList<QByteArray>{"-addTcp:127.0.0.1:52460",
                                                  "-pass:" + password.toUtf8()}
                             << QStringLiteral(" -addTcp:127.0.0.1:52460 -pass:**************");
        // For an interface that is neither serial nor TCP no connection argument is passed, and
        // the password is the only argument left.
        QTest::newRow("other interface")
                << 2u << QString() << QString() << QList<QByteArray>{"-pass:" + password.toUtf8()}
                << QStringLiteral(" -pass:**************");
    }

    void argumentLists()
    {
        QFETCH(uint, interface);
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QString, shown);

        // A change step before this one gives it its connection.
        ProgramStepFixture f;
        // Written before prepare(), which creates the steps from the graph. prepare() sets COM5 as
        // the base connection, so in the serial row "-addCom:COM9" can only come from the change
        // step at index 0.
        f.graph().setValue(QStringLiteral("ChangeReaderConnection_0/ReaderInterface"), interface);
        f.graph().setValue(QStringLiteral("ChangeReaderConnection_0/ReaderPort"), port);
        f.graph().setValue(QStringLiteral("ChangeReaderConnection_0/ReaderAddress"), address);
        // Index 1 puts the step behind the change step, and without the query no question has to
        // be answered.
        prepare(f, false, 1);
        f.start();
        QVERIFY(f.waitFinished());
        QCOMPARE(f.recordedArguments(), arguments);
        QCOMPARE(f.rec().messages,
                 QStringList(
                         {QStringLiteral("Starting: ") + ProgramStepFixture::standinPath() + shown,
                          QStringLiteral("Quillon started\n"),
                          QStringLiteral("\nQuillon Test ended with SUCCESS")}));
        // One single result, under the step's own index 1 and not 0.
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{1u, true}}));
    }

    // The rows pair exit codes with answers to show that only the answer decides: exit code 1 with
    // Yes is a success, exit code 0 with No is a failure.
    void theOperatorJudges_data()
    {
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ok");
        QTest::newRow("yes") << QByteArray("0") << int(QMessageBox::Yes) << true;
        QTest::newRow("yes after exit 1") << QByteArray("1") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << QByteArray("0") << int(QMessageBox::No) << false;
    }

    void theOperatorJudges()
    {
        QFETCH(QByteArray, exitCode);
        QFETCH(int, answer);
        QFETCH(bool, ok);

        ProgramStepFixture f;
        prepare(f, true);
        f.setStandin("STANDIN_EXIT", exitCode);
        // The answer has to be in place before start(), as the question comes up while the test is
        // waiting for the end. The list takes one bool for each question, true for Yes.
        ScriptedQuestions questions({answer == QMessageBox::Yes});
        f.start();
        QVERIFY(f.waitFinished());
        // The box itself (Yes and No, Yes the default) is tst_stepdialogs' business.
        QCOMPARE(questions.asked().size(), 1);
        // The question has to belong to the step's parent widget, so that it is modal to the right
        // window.
        QCOMPARE(questions.asked().first().parent.data(), f.step()->parentWidget);
        QCOMPARE(questions.asked().first().title + '|' + questions.asked().first().text,
                 QStringLiteral("Result|Has the test been successful?"));
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, ok}}));
        // A No from the operator is a failed result but not an error, so nothing is logged as one.
        QVERIFY(f.rec().errors.isEmpty());
    }

    // While the question is open its event loop goes on running, so other calls can reach the step
    // although its program has already ended. The step has to count as running until the answer is
    // in.
    void startAndClearWhileAskingAreIgnored()
    {
        ProgramStepFixture f;
        prepare(f, true);
        ScriptedQuestions questions({true});
        questions.whileOpen = [&] {
            // What the run loop or a start button would do while the question is open.
            f.step()->clear();
            f.step()->start();
            // clear() would have reset the state if it had been carried out.
            QCOMPARE(f.step()->state, Controller::Running);
        };
        f.start();
        QVERIFY(f.waitFinished());
        QCOMPARE(questions.asked().size(), 1);
        // Exactly one result: neither the ignored start nor the ignored clear may add another or
        // drop this one.
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, true}}));
        // A second start would have launched the program again.
        QCOMPARE(f.step()->findChild<QProcess *>()->state(), QProcess::NotRunning);
    }

    // Without the question, a normal end is a success whatever the exit code, so exit 1 passes. A
    // crash fails with and without the question.
    void exitCodeWithoutQuestionAndCrash_data()
    {
        QTest::addColumn<bool>("query");
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("exit 1") << false << QByteArray("STANDIN_EXIT") << QByteArray("1") << true
                                << QStringList();
        // A crash ends no test: failed, and nobody is asked.
        QTest::newRow("crash") << false << QByteArray("STANDIN_CRASH") << QByteArray("1") << false
                               << QStringList{QStringLiteral("\nERROR: Quillon crashed")};
        QTest::newRow("crash with question")
                << true << QByteArray("STANDIN_CRASH") << QByteArray("1") << false
                << QStringList{QStringLiteral("\nERROR: Quillon crashed")};
    }

    void exitCodeWithoutQuestionAndCrash()
    {
        QFETCH(bool, query);
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(bool, ok);
        QFETCH(QStringList, errors);

        ProgramStepFixture f;
        prepare(f, query);
        f.setStandin(variable, value);
        f.setStandin("STANDIN_FLOOD", "2000000");
        // Yes is held ready in all rows, although none may ask. If a crash did lead to a question,
        // the test would not hang but fail on the result and on the count of questions.
        ScriptedQuestions questions({true});
        f.start();
        QVERIFY(f.waitFinished());
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, ok}}));
        QCOMPARE(f.rec().errors, errors);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(questions.asked().size(), 0);
        // Nothing is left unread in the process object, so the output was taken out and did not
        // pile up in memory.
        QCOMPARE(f.step()->findChild<QProcess *>()->bytesAvailable(), qint64(0));
    }

    // Runs the step once and then searches the places where its command line could leave traces:
    // the rows shown, the trace lines, the saved graph, the graph file and the task record.
    void passwordAppearsNowhere()
    {
        // Created before the fixture, so that lines traced while the step is being set up are
        // collected as well.
        TraceCollector traces(20);
        ProgramStepFixture f;
        prepare(f, true);
        f.setStandin("STANDIN_EXIT", "1");
        ScriptedQuestions questions({true});
        f.start();
        QVERIFY(f.waitFinished());
        // Without this check the searches below could pass simply because the password was never
        // used in the run.
        QVERIFY(f.recordedArguments().contains("-pass:" + password.toUtf8()));

        for (const QString &text : f.rowTexts())
            QVERIFY2(!text.contains(password), qPrintable(text));
        for (const QString &line : traces.lines())
            QVERIFY2(!line.contains(password), qPrintable(line));
        QVERIFY(!f.savedGraph().contains(password.toUtf8()));
        // QSettings writes with a delay, so the graph is flushed before its file is read as raw
        // bytes.
        f.graph().sync();
        QFile graphFile(f.graph().fileName());
        QVERIFY(graphFile.open(QIODevice::ReadOnly));
        QVERIFY(!graphFile.readAll().contains(password.toUtf8()));
        TaskRecord task;
        QVERIFY(f.taskRecord(&task));
        QVERIFY(task.value.toMap().isEmpty());
    }

    void programThatDoesNotStart()
    {
        ProgramStepFixture f;
        const QString notAProgram = ProgramStepFixture::writeFile(
                f.graphDir().filePath(QStringLiteral("quillon.exe")), "data");
        prepare(f, true);
        f.graph().setValue(QStringLiteral("Quillon_0/Quillon"), notAProgram);
        QVERIFY(f.init());
        f.start();
        QCOMPARE(f.rec().errors,
                 QStringList{QStringLiteral("Could not start the configuration program Quillon")});
        // The failed start is reported as a finished, unsuccessful step, so whoever waits for the
        // step is not left waiting. No question follows, as there was nothing to judge.
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
        QVERIFY(!QApplication::activeModalWidget());
    }

    void destroyedWhileTheProgramRuns()
    {
        ProgramStepFixture f;
        prepare(f, true);
        f.setStandin("STANDIN_WAIT_MS", "forever");
        f.start();
        QTRY_VERIFY(QFileInfo::exists(f.recordPath()));
        const qint64 pid = f.step()->findChild<QProcess *>()->processId();
        QVERIFY(pid > 0);
        f.destroyStep();
        // Gives late signals and timers time to arrive, so that a result or a question sent after
        // the destruction would be noticed.
        QTest::qWait(50);
        QVERIFY(f.rec().finished.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
        // Signal 0 sends nothing and only asks whether the process exists. A child that has ended
        // but has not been waited for still exists, so -1 means that it was both ended and reaped.
        QCOMPARE(::kill(pid_t(pid), 0), -1);
    }

    void programThatNeverEndsIsKilled()
    {
        ProgramStepFixture f;
        prepare(f, true);
        const qint64 pid = f.startHanging();
        QVERIFY(pid > 0);
        // The limit is in milliseconds and replaces the normal one to keep the test short. 300
        // appears in the error text below as 0.3 seconds.
        f.step()->findChild<ExternalProgram *>()->setEndLimit(300);
        // A question would wait here for an answer that never comes.
        QVERIFY(f.waitFinished());
        // Lets a question that might already be queued come up, so that the next check would see
        // it.
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
        QCOMPARE(f.rec().errors,
                 QStringList{QStringLiteral("\nERROR: Quillon did not end within 0.3 seconds")});
        // The process itself has to be gone as well, not just given up by the step.
        QCOMPARE(::kill(pid_t(pid), 0), -1);
    }

    void storedPasswordIsForTheOwnerOnly_data()
    {
        QTest::addColumn<bool>("fileBefore");
        QTest::newRow("no station settings yet") << false;
        QTest::newRow("settings readable by everyone") << true;
    }

    // Stores the password once into a place without settings and once over an existing file with
    // wider permissions. In both cases the file must end up with mode 0600 and the other settings
    // in it must survive.
    void storedPasswordIsForTheOwnerOnly()
    {
        QFETCH(bool, fileBefore);

        // A folder of its own, so that the first row really finds no settings file. Its "etc"
        // subfolder does not exist yet either, so storing has to create it.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                           folder.filePath(QStringLiteral("etc")));
        const QString file = QSettings(QSettings::SystemScope, QCoreApplication::organizationName(),
                                       QCoreApplication::applicationName())
                                     .fileName();
        QVERIFY(file.startsWith(folder.path()));
        if (fileBefore) {
            // As an older version left it: the password and other settings, mode 0644.
            setStationPassword(QStringLiteral("old-one"));
            // A second setting, to show that storing the password keeps the rest of the file: 7
            // has to be read back, while 0 is the default when there was no file before.
            QSettings(QSettings::SystemScope, QCoreApplication::organizationName(),
                      QCoreApplication::applicationName())
                    .setValue(QStringLiteral("Other/Value"), 7);
            QVERIFY(QFile::setPermissions(file,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadGroup
                                                  | QFileDevice::ReadOther));
        }
        // The values are collected first and compared only after the path has been put back. A
        // failing check returns at once and would leave the tests that follow on this folder.
        const bool stored = QuillonController::storeStationPassword(password);
        const QString readBack = QuillonController::stationPassword();
        const int otherValue
                = QSettings(QSettings::SystemScope, QCoreApplication::organizationName(),
                            QCoreApplication::applicationName())
                          .value(QStringLiteral("Other/Value"), 0)
                          .toInt();
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, stationFolder.path());
        QVERIFY(stored);
        QCOMPARE(readBack, password);
        QCOMPARE(otherValue, fileBefore ? 7 : 0);
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
        // The mask keeps the permission bits and the set-user, set-group and sticky bits, and
        // drops the file type. The comparison is exact, so a group or world bit left over from
        // 0644 would fail.
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
    }

    // Goes through the settings dialog twice, once with OK and once with Cancel. The query flag
    // belongs to the step, while the password goes to the station settings and must not turn up in
    // the saved graph.
    void dialogStoresThePasswordForTheStation()
    {
        ProgramStepFixture f;
        prepare(f, true);
        auto *step = f.as<QuillonController>();
        QCOMPARE(step->dialog()->windowTitle(), QStringLiteral("Quillon Test - Settings"));
        const QString newPassword = QStringLiteral("Another-Pass-1");
        // Scheduled before showSettings(), which does not return until the dialog is closed.
        ProgramStepFixture::answerModal([&](QWidget *modal) {
            QWidget *ui = modal;
            QCOMPARE(ProgramStepFixture::widget<QLineEdit>(ui, "quillonPathLineEdit")->text(),
                     ProgramStepFixture::standinPath());
            QVERIFY(ProgramStepFixture::widget<QCheckBox>(ui, "queryResultCheckBox")->isChecked());
            QCOMPARE(ProgramStepFixture::widget<QLineEdit>(ui, "passwordLineEdit")->echoMode(),
                     QLineEdit::Password);
            QCOMPARE(ProgramStepFixture::widget<QLineEdit>(ui, "passwordLineEdit")->text(),
                     password);
            // Only printable ASCII can be typed.
            QString typed = QStringLiteral("a\tb");
            int at = 0;
            // The tab between the letters has to make the whole text Invalid, not Intermediate,
            // because a line edit refuses invalid input as it is typed. validate() takes both
            // arguments by reference, hence the two variables.
            QCOMPARE(ProgramStepFixture::widget<QLineEdit>(ui, "passwordLineEdit")
                             ->validator()
                             ->validate(typed, at),
                     QValidator::Invalid);
            // Taken before the new password is entered. The picture goes into the working
            // directory and nothing is compared with it.
            modal->grab().save(QStringLiteral("quilloncontrollersettings.png"));
            ProgramStepFixture::widget<QLineEdit>(ui, "passwordLineEdit")->setText(newPassword);
            ProgramStepFixture::widget<QCheckBox>(ui, "queryResultCheckBox")->setChecked(false);
            ProgramStepFixture::widget<QDialogButtonBox>(ui, "buttonBox")
                    ->button(QDialogButtonBox::Ok)
                    ->click();
        });
        step->showSettings();
        QVERIFY(!step->currentSettings().querySuccess);
        QCOMPARE(QuillonController::stationPassword(), newPassword);
        QVERIFY(!f.savedGraph().contains(newPassword.toUtf8()));

        // Cancel keeps the station's password.
        ProgramStepFixture::answerModal([&](QWidget *modal) {
            QWidget *ui = modal;
            ProgramStepFixture::widget<QLineEdit>(ui, "passwordLineEdit")
                    ->setText(QStringLiteral("not-this-one"));
            ProgramStepFixture::widget<QDialogButtonBox>(ui, "buttonBox")
                    ->button(QDialogButtonBox::Cancel)
                    ->click();
        });
        step->showSettings();
        // Still the password stored by OK, neither the text that was cancelled nor the one from
        // init().
        QCOMPARE(QuillonController::stationPassword(), newPassword);
    }

    // Presses OK while the station settings cannot be written. The dialog has to warn, stay open
    // and leave both the step and the stored password as they were.
    void passwordThatCannotBeStoredKeepsTheDialogOpen()
    {
        ProgramStepFixture f;
        prepare(f, true);
        auto *step = f.as<QuillonController>();
        // Station settings below a plain file cannot be written.
        const QString blocker = ProgramStepFixture::writeFile(
                f.graphDir().filePath(QStringLiteral("blocker")), "data");
        // A path that runs through a plain file fails for any user, root included, which missing
        // write permission would not do.
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                           blocker + QStringLiteral("/settings"));
        QString warning;
        bool stillOpen = false;
        ProgramStepFixture::answerModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QuillonControllerSettings *>(modal);
            QVERIFY(dialog);
            ProgramStepFixture::widget<QLineEdit>(dialog, "passwordLineEdit")
                    ->setText(QStringLiteral("changed"));
            ProgramStepFixture::widget<QCheckBox>(dialog, "queryResultCheckBox")->setChecked(false);
            // The warning comes up over the dialog; after it the dialog is still there.
            answerWhen<QMessageBox>([&, dialog](QMessageBox *box) {
                warning = box->windowTitle();
                box->button(QMessageBox::Ok)->click();
                // Looks at the dialog on a later pass of the event loop, when the box is closed
                // and the handler of OK has finished. Cancel then ends showSettings(). With the
                // dialog as context the call is dropped if the dialog is destroyed first.
                QTimer::singleShot(0, dialog, [&, dialog] {
                    stillOpen = dialog->isVisible();
                    ProgramStepFixture::widget<QDialogButtonBox>(dialog, "buttonBox")
                            ->button(QDialogButtonBox::Cancel)
                            ->click();
                });
            });
            ProgramStepFixture::widget<QDialogButtonBox>(dialog, "buttonBox")
                    ->button(QDialogButtonBox::Ok)
                    ->click();
        });
        step->showSettings();
        // Put back before the checks, and also because the password compared below lies in the
        // usual station folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, stationFolder.path());
        QCOMPARE(warning, QStringLiteral("Access Password"));
        QVERIFY(stillOpen);
        QVERIFY(step->currentSettings().querySuccess); // nothing taken over
        QCOMPARE(QuillonController::stationPassword(), password);
    }

    // The path in the line edit names a file that does not exist, "programs/old". The file dialog
    // still has to open in "programs", and the file chosen there has to replace the text.
    void browseStartsInTheFolderOfThePath()
    {
        ProgramStepFixture f;
        prepare(f, true);
        const QString folder = f.graphDir().filePath(QStringLiteral("programs"));
        QVERIFY(QDir().mkpath(folder));
        const QString chosen
                = ProgramStepFixture::writeFile(folder + QStringLiteral("/quillon"), "data");
        auto *dialog = f.as<QuillonController>()->dialog();
        ProgramStepFixture::widget<QLineEdit>(dialog, "quillonPathLineEdit")
                ->setText(folder + QStringLiteral("/old"));
        QString startFolder;
        ProgramStepFixture::answerModal([&](QWidget *modal) {
            auto *files = qobject_cast<QFileDialog *>(modal);
            QVERIFY(files);
            startFolder = files->directory().absolutePath();
            files->selectFile(chosen);
            // accept() is protected in QFileDialog but is still a slot, so it can be called by
            // name.
            QMetaObject::invokeMethod(files, "accept");
        });
        dialog->openQuillonExecutable();
        QCOMPARE(startFolder, folder);
        QCOMPARE(ProgramStepFixture::widget<QLineEdit>(dialog, "quillonPathLineEdit")->text(),
                 chosen);
    }

    // A station file that only cannot be read (its owner alone may, and the operator is another
    // user) is no damaged one: the step says that the station password could not be read, and
    // the file stays where it is, as it is, though the operator may write in its folder. Root
    // reads every file: the step is checked as another user here, who may not reach the build
    // folder (a clone below a closed folder), so the program it names lies in the open folder.
    void unreadableStationFileIsLeftAsItIs()
    {
        // Where a child process cannot give up its rights, the test is skipped, since the file
        // would be readable and there would be nothing to check.
        if (const QString why = unprivilegedChildUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder.path());
        setStationPassword(password);
        const QString file = QSettings(QSettings::SystemScope, QCoreApplication::organizationName(),
                                       QCoreApplication::applicationName())
                                     .fileName();
        QFile station(file);
        QVERIFY(station.open(QIODevice::ReadOnly));
        // Kept to be compared at the end, as the file must not change by a single byte.
        const QByteArray content = station.readAll();
        station.close();
        // Opens both the settings folder and the organisation's folder in it to everyone. The
        // child could then rename or replace the file, so if it stays in place that is the step's
        // decision and not the lack of rights.
        for (const QString &open : {folder.path(), QFileInfo(file).path()})
            QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0), 0);

        // Lies in the opened folder so that the child can reach it. Otherwise the path would be
        // reported as invalid too, and the error text would not match.
        const QString program
                = ProgramStepFixture::writeFile(folder.filePath("quillon"), "program");
        QVERIFY(!program.isEmpty());

        ProgramStepFixture f;
        f.setBaseConnection(0, QStringLiteral("COM5"), QString());
        f.graph().setValue(QStringLiteral("Quillon_0/Quillon"), program);
        QVERIFY(f.create(QStringLiteral("Open in Quillon")));
        const int code = runInChild(
                [&] {
                    // Starts as true, so that false afterwards proves that the call has set it.
                    // The empty return value alone would not tell an unreadable password from one
                    // that is not set.
                    bool readable = true;
                    CHILD_VERIFY(QuillonController::stationPassword(&readable).isEmpty());
                    CHILD_VERIFY(!readable);
                    CHILD_VERIFY(!f.init());
                    CHILD_VERIFY(f.rec().errors
                                 == QStringList{QStringLiteral(
                                         "\nERROR: Settings invalid or missing\nThe station "
                                         "password could not be read. \n")});
                    return 0;
                },
                20000, ChildRights::Unprivileged);
        // Gives the owner the right to read the file again, for the comparison with the saved
        // content.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0600), 0);
        QFile left(file);
        QVERIFY(left.open(QIODevice::ReadOnly));
        const QByteArray leftContent = left.readAll();
        // QDir::System is needed to list entries such as FIFOs and broken links, which would
        // otherwise be left out. An empty list means that the file was not set aside.
        const QStringList aside = QDir(QFileInfo(file).path())
                                          .entryList({QFileInfo(file).fileName() + ".damaged-*"},
                                                     QDir::AllEntries | QDir::System);
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, stationFolder.path());
        QCOMPARE(code, 0);
        QCOMPARE(leftContent, content);
        QCOMPARE(aside, QStringList());
    }

    // A station file the settings object would decode into something else, or one that is no
    // regular file, is set aside: the password reads as unset (no crash, no hang) and the next
    // one stored goes into a new file. The organisation's file beside it is never read.
    void damagedStationFileIsSetAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("organisationFile");
        QTest::newRow("huge list") << "damaged" << false;
        QTest::newRow("marks before the file and the value") << "marked" << false;
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("link to a zero device of the test's own") << "zero" << false;
        QTest::newRow("organisation file damaged") << "damaged" << true;
        QTest::newRow("organisation file a FIFO") << "fifo" << true;
    }

    // Puts a damaged or special entry where one of the two settings files belongs, reads the
    // password, stores a new one and reads that back. Only the application's own file may be set
    // aside; the organisation's file has to stay as it was.
    void damagedStationFileIsSetAside()
    {
        QFETCH(QString, kind);
        QFETCH(bool, organisationFile);
        if (const QString why = specialEntryUnavailable(kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder.path());
        const QString appFolder = folder.filePath(QCoreApplication::organizationName());
        QVERIFY(QDir().mkpath(appFolder));
        // The two places where QSettings looks for system-wide settings on Unix, for the
        // organisation "Org" and the application "App": "Org.conf" in the folder itself and
        // "Org/App.conf" below it.
        const QString file = organisationFile
                ? folder.filePath(QCoreApplication::organizationName() + QStringLiteral(".conf"))
                : appFolder + QLatin1Char('/') + QCoreApplication::applicationName()
                        + QStringLiteral(".conf");
        const QByteArray content = kind == "marked"
                ? QByteArray(
                        "\xef\xbb\xbf[Quillon]\nAccessPassword=\xef\xbb\xbf@Variant(\\0\\0\\0\\t"
                        "\\x10\\0\\0\\0)\n")
                : QByteArray(
                        "[Quillon]\nAccessPassword=\"@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\"\n");
        // Only "fifo" and "zero" are kinds of entries. "damaged" and "marked" are plain files that
        // differ in their content, so they are made as "file". The call returns an error text,
        // which is empty on success.
        QCOMPARE(makeSpecialEntry(kind == "fifo" || kind == "zero" ? kind : "file", file, content),
                 QString());

        // This read has to do the setting aside. The entries are listed before anything is stored,
        // so the renamed file cannot be the work of storeStationPassword().
        const QString before = QuillonController::stationPassword();
        const QStringList aside = QDir(QFileInfo(file).path())
                                          .entryList({QFileInfo(file).fileName() + ".damaged-*"},
                                                     QDir::AllEntries | QDir::System);
        const bool stored = QuillonController::storeStationPassword(QStringLiteral("new-one"));
        const QString after = QuillonController::stationPassword();
        const QFileInfo left(file);
        QByteArray leftContent;
        // Opening a FIFO for reading blocks until someone writes to it, so only a regular file is
        // opened here.
        if (left.isFile()) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                leftContent = f.readAll();
        }
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, stationFolder.path());
        QCOMPARE(before, QString());
        QVERIFY(stored);
        QCOMPARE(after, QStringLiteral("new-one"));
        // For the organisation's file, nothing is set aside: the FIFO is still there as a FIFO,
        // and the damaged file has the same bytes as before. The new password was still stored and
        // read back.
        if (organisationFile) {
            QCOMPARE(aside, QStringList());
            if (kind == "fifo")
                QVERIFY(left.exists() && !left.isFile());
            else
                QCOMPARE(leftContent, content);
        } else {
            QCOMPARE(aside.size(), 1);
            // isFile() follows links, so a link to a regular file would pass it. The second
            // condition makes sure that the new file has taken the place of the old entry and was
            // not written through a link.
            QVERIFY(left.isFile() && !left.isSymLink());
        }
    }
};

// Creates a QApplication because the widgets library is in use, as the dialogs need one. The class
// is declared in a source file, so the moc output for it has to be included after it.
QTEST_MAIN(TstQuillonController)
#include "tst_quilloncontroller.moc"
