/*
 * Checks the step that reads the reader's status register and lets the user decide whether its
 * value is acceptable. Each test connects a StepFixture to a simulated reader, adds the step,
 * initialises the graph and looks at what was recorded. Dialogs and questions are answered by
 * ModalAnswers and ScriptedQuestions objects, which must exist before the call that opens the
 * window. The table in run_data covers the decision itself: a zero register passes unasked only if
 * ProceedOnZero is set, and everything else is put to the user. The report has to document the
 * value in both cases.
 */
#include "checkstatusregcontroller.h"
#include "checkstatusregcontrollersettings.h"
#include "modalanswers.h"
#include "scriptedquestions.h"
#include "siminterrupt.h"
#include "stepfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Gives null for a step of another class, so settingsFromTheGraph checks the result once before
// using it.
CheckStatusRegController *asCheck(Controller *step)
{
    return qobject_cast<CheckStatusRegController *>(step);
}

} // namespace

class TestCheckStatusRegController : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs a slot ending in _data with the test of the same name and runs that test once
    // for each row.
    void settingsFromTheGraph_data();
    void settingsFromTheGraph();
    void settingsDialog();
    void run_data();
    void run();
    void secondStartWhileAskingIsIgnored();
};

void TestCheckStatusRegController::settingsFromTheGraph_data()
{
    // A QVariant instead of a bool, so that an invalid one can stand for a key that is not in the
    // graph at all.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("proceedOnZero");
    QTest::addColumn<QString>("line");
    QTest::newRow("missing") << QVariant() << false << " Proceed On Zero:      0";
    QTest::newRow("true") << QVariant(true) << true << " Proceed On Zero:      1";
    QTest::newRow("false") << QVariant(false) << false << " Proceed On Zero:      0";
}

void TestCheckStatusRegController::settingsFromTheGraph()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, proceedOnZero);
    QFETCH(QString, line);
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Check Status Register");
    QVERIFY(asCheck(step));
    QCOMPARE(step->key, QStringLiteral("CheckStatusReg"));
    QCOMPARE(step->name, QStringLiteral("Check Status Register"));
    QVERIFY(step->hasSettings && !step->replugAfter && !step->longWaitAfter);
    QCOMPARE(asCheck(step)->dialog()->windowTitle(),
             QStringLiteral("Check Status Register - Settings"));
    // The missing row writes no key, so the step has to fall back on its default, false.
    if (stored.isValid())
        f.setStepValue(step, "ProceedOnZero", stored);
    QVERIFY(f.initGraph());
    QCOMPARE(asCheck(step)->currentSettings().proceedOnZero, proceedOnZero);
    QCOMPARE(f.recording(step).messages.last(), line);

    // Saving writes the key every time.
    f.graph().remove("CheckStatusReg_0");
    // The group was removed just before, so the key found afterwards can only come from this save.
    // In the missing row this shows that false is written although nothing was stored.
    step->saveSettings(f.graphDir());
    f.syncGraph();
    QVERIFY(f.graph().contains("CheckStatusReg_0/ProceedOnZero"));
    QCOMPARE(f.graph().value("CheckStatusReg_0/ProceedOnZero").toBool(), proceedOnZero);
}

void TestCheckStatusRegController::settingsDialog()
{
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Check Status Register");
    QVERIFY(f.initGraph());
    CheckStatusRegControllerSettings *dialog = asCheck(step)->dialog();
    QCOMPARE(dialog->findChild<QLabel *>("moduleLabel")->text(),
             QStringLiteral("Check Status Register"));
    QCOMPARE(dialog->findChild<QLabel *>("label")->text(), QStringLiteral("Proceed On Zero"));
    auto *box = dialog->findChild<QCheckBox *>("automaticallyProceedCheckBox");
    auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
    // findChild() gives null when an object name in the form changes, so both are checked before
    // the lambdas use them.
    QVERIFY(box && buttons);

    // Cancel after ticking changes nothing and checks nothing.
    f.clearRecordings();
    // The lambda runs while showSettings() holds the dialog open, so the object has to be created
    // before that call.
    ModalAnswers cancel({[&](QWidget *) {
        box->setChecked(true);
        buttons->button(QDialogButtonBox::Cancel)->click();
    }});
    step->showSettings();
    QVERIFY(!asCheck(step)->currentSettings().proceedOnZero);
    QCOMPARE(f.recording(step).settingsChangedCount, 0);

    // The first thing checked is that the box is unticked again: the tick dropped by Cancel must
    // not survive until the next opening.
    ModalAnswers ok({[&](QWidget *) {
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        buttons->button(QDialogButtonBox::Ok)->click();
    }});
    step->showSettings();
    QVERIFY(asCheck(step)->currentSettings().proceedOnZero);
    QCOMPARE(f.recording(step).settingsChangedCount, 1);
    // The recordings were cleared before the cancelled round, so a single entry means that OK
    // checked the settings once and Cancel did not check them.
    QCOMPARE(f.recording(step).initStates, QList<bool>{true});
    QCOMPARE(f.recording(step).messages.last(), QStringLiteral(" Proceed On Zero:      1"));
}

void TestCheckStatusRegController::run_data()
{
    // Selects the link to the simulated reader. One row uses the pseudo-terminal, the others TCP.
    QTest::addColumn<bool>("pty");
    QTest::addColumn<bool>("proceedOnZero");
    QTest::addColumn<qulonglong>("value");
    QTest::addColumn<int>("readScript"); // 0 answered, 1 refused, 2 refused then a change report
    QTest::addColumn<QString>("answer"); // "" no question expected, "yes", "no", "enter"
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("documented");
    QTest::addColumn<QStringList>("shown"); // parts the question must show

    const QString resets = "0 resets of AS3993x";
    QTest::newRow("zero passes unasked") << false << true << qulonglong(0) << 0 << "" << true
                                         << "0000000000000000" << QStringList();
    // The same zero register as in the row above, but with the setting off it has to be asked. The
    // question still has a line on resets although no bit is set.
    QTest::newRow("zero asked without the setting, pty")
            << true << false << qulonglong(0) << 0 << "yes" << true << "0000000000000000"
            << QStringList{"<b>0000000000000000</b>", "<BLOCKQUOTE><b>" + resets + "</b>"};
    // The setting covers only a zero register. 0x10 has just bit 4 set, shown with two digits as
    // #04, while the value itself is padded to 16 hex digits.
    QTest::newRow("bit 4, no") << false << true << qulonglong(0x10) << 0 << "no" << false
                               << "0000000000000010" << QStringList{"Bit #04 = "};
    QTest::newRow("bits 0 and 63, enter answers yes")
            << false << false << qulonglong(0x8000000000000001ULL) << 0 << "enter" << true
            << "8000000000000001" << QStringList{"<b>8000000000000001</b>", "Bit #00 = "};
    // A register that could not be read is never taken for a zero one.
    QTest::newRow("unread register is asked")
            << false << true << qulonglong(0) << 1 << "no" << false << "not read"
            << QStringList{"<b>not read</b>"};
    // The report after the refused read supplies the zero that the read did not, so the setting
    // applies again and no question is expected.
    QTest::newRow("unread register, then reported as zero")
            << false << true << qulonglong(0) << 2 << "" << true << "0000000000000000"
            << QStringList();
}

void TestCheckStatusRegController::run()
{
    QFETCH(bool, pty);
    QFETCH(bool, proceedOnZero);
    QFETCH(qulonglong, value);
    QFETCH(int, readScript);
    QFETCH(QString, answer);
    QFETCH(bool, result);
    QFETCH(QString, documented);
    QFETCH(QStringList, shown);

    StepFixture f;
    QVERIFY2(pty ? f.connectPty() : f.connectTcp(), qPrintable(f.errorString()));
    // Set before the step runs, so that its read finds the value of this row.
    f.sim().updateState([value](SimReaderState &s) { s.statusRegister = value; });
    if (readScript != 0)
        f.sim().scriptAlways(0x01, 0x08, SimResponse::failure(0x01));
    // The answer has two parts here, the refusal and then a report carrying 0. The step must take
    // the reported value even though its own read failed.
    if (readScript == 2) {
        // The reader reports its register right after the failed read, before the step's work.
        f.sim().scriptAlways(0x01, 0x08,
                             SimResponse::failure(0x01).then(
                                     SimResponse::frame(SimInterrupt::statusRegister(0))));
    }
    Controller *step = f.addStep("Check Status Register");
    // Stored before initGraph(), which is where the step takes its settings from the graph.
    f.setStepValue(step, "ProceedOnZero", proceedOnZero);
    QVERIFY(f.initGraph());

    // Enter takes the box's default, Yes (tst_stepdialogs shows the box itself).
    ScriptedQuestions answers({answer == "yes" || answer == "enter"});
    // The report has to be open before the step runs, or its task would not be in the file read at
    // the end.
    f.startReport();
    QCOMPARE(f.runStep(step), result);
    // Counts the questions exactly, so a second one fails the test just like one that was not
    // expected.
    QCOMPARE(answers.asked().size(), answer.isEmpty() ? 0 : 1);
    // Holds for the refused reads too: the step turns them into a question or waits for the
    // reported value, and does not record an error.
    QCOMPARE(f.recording(step).errors, QStringList());
    QVERIFY(f.recording(step).messages.contains("Evaluating Status Register \n"));
    if (!answer.isEmpty()) {
        const QString title = answers.asked().first().title;
        const QString question = answers.asked().first().text;
        // The question must belong to the step's own parent widget.
        QCOMPARE(answers.asked().first().parent.data(), step->parentWidget);
        QCOMPARE(title, QStringLiteral("Check Status Register"));
        QVERIFY(question.startsWith(
                "The status register has the following value:<br><BLOCKQUOTE><b>"));
        QVERIFY(question.contains("</b></BLOCKQUOTE><br><br>The set bits have the following "
                                  "meaning:<br><BLOCKQUOTE><b>"));
        QVERIFY(question.endsWith("</b></BLOCKQUOTE><br>Are these values acceptable?"));
        for (const QString &part : shown)
            QVERIFY2(question.contains(part), qPrintable(question));
        // Bits are listed from the lowest up. This also catches a missing bit 63, because
        // indexOf() then gives -1, which is not greater than the position of bit 0.
        if (value == 0x8000000000000001ULL)
            QVERIFY(question.indexOf("Bit #00") < question.indexOf("Bit #63"));
    }
    // The reader keeps its settings: no restore command in any case.
    QCOMPARE(f.requestCount(0x03, 0x20), 0);

    const ReportFile report = f.finishReport();
    QVERIFY2(report.valid, qPrintable(report.error));
    const ReportTask *task = report.task("CheckStatusReg");
    // Checked before it is used, because a task that is not in the report comes back as null.
    QVERIFY(task);
    QCOMPARE(task->result, result);
    const ReportValue *reg = task->value.child("Status Register");
    QVERIFY(reg);
    QCOMPARE(reg->type, 10);
    // The report keeps "not read" apart from sixteen zeros, so a failed read cannot be mistaken
    // later for a zero register.
    QCOMPARE(reg->text, documented);
}

void TestCheckStatusRegController::secondStartWhileAskingIsIgnored()
{
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Check Status Register");
    QVERIFY(f.initGraph());
    ScriptedQuestions answers({true});
    // Runs while the step waits for its answer, that is, inside the run that runStep() started
    // below.
    answers.whileOpen = [&] {
        // What the run loop or a start button would do while the question is open.
        step->clear();
        // This start must have no effect. The state stays Running, and the one scripted answer
        // still goes to the first question.
        f.start(step);
        QCOMPARE(step->state, Controller::Running);
    };
    QVERIFY(f.runStep(step));
    // Gives a second run, if one had been started or queued, time to finish or ask before the
    // counts are taken.
    QTest::qWait(200);
    QCOMPARE(f.recording(step).finished.size(), 1);
    QCOMPARE(answers.asked().size(), 1);
}

QTEST_MAIN(TestCheckStatusRegController)
#include "tst_checkstatusregcontroller.moc"
