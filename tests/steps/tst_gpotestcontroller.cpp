/*
 * Runs the GPO test step against a simulated reader and checks its behaviour through the command
 * frames it sends. Settings go from the graph into the step, and runStep then sends the direction
 * and an all-zero set before the modal window opens and its timer begins to switch outputs. While
 * runStep blocks in that window, a ModalAnswers object created beforehand supplies the clicks.
 * Afterwards the tests compare the recorded frames with the window's boxes, the step's recordings
 * and the finished report.
 */
#include "gpotestcontroller.h"
#include "gpotestcontrollergui.h"
#include "gpotestcontrollersettings.h"
#include "modalanswers.h"
#include "stepfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Gives null for a step of another class, so it also serves as the check that the catalogue name
// creates the right type.
GpoTestController *asGpo(Controller *step)
{
    return qobject_cast<GpoTestController *>(step);
}

// The GPIO commands the program sent, in order: "dir", "set" or "clr" and the mask.
QStringList gpioCommands(const StepFixture &f)
{
    // The whole request log is decoded anew on each call, so a list taken earlier can be compared
    // with a later one to show that nothing more was sent.
    QStringList list;
    for (const QByteArray &wire : f.requests()) {
        SimFrame frame;
        // Frames that do not decode and those of other command groups are skipped, so the requests
        // made while connecting do not disturb the order.
        if (!SimFrame::decode(wire, &frame) || frame.cmd1 != 0x05)
            continue;
        // The mask keeps its leading zeros: a four-byte payload for outputs 0 to 3 reads 0000000f.
        const QString mask = QString::fromLatin1(frame.payload.toHex());
        if (frame.cmd2 == 0x03)
            list << "dir " + mask;
        else if (frame.cmd2 == 0x05)
            list << "set " + mask;
        else if (frame.cmd2 == 0x06)
            list << "clr " + mask;
    }
    return list;
}

int countOf(const StepFixture &f, const QString &prefix)
{
    // The anchor makes the prefix match the start of a command only, so it cannot match inside a
    // mask.
    return gpioCommands(f).filter(QRegularExpression("^" + prefix)).size();
}

// Box n becomes bit n: boxes 0 and 3 give 9. The shifted one is unsigned, because bit 31 does not
// fit into a signed int.
quint32 ticked(const GpoTestControllerGui *window)
{
    quint32 mask = 0;
    for (int i = 0; i < 32; ++i) {
        if (window->levelBoxes.at(i)->isChecked())
            mask |= quint32(1) << i;
    }
    return mask;
}

// Built like ticked(), but from the enabled state, which the window derives from the mask under
// test.
quint32 enabled(const GpoTestControllerGui *window)
{
    quint32 mask = 0;
    for (int i = 0; i < 32; ++i) {
        if (window->levelBoxes.at(i)->isEnabled())
            mask |= quint32(1) << i;
    }
    return mask;
}

} // namespace

class TestGpoTestController : public QObject
{
    Q_OBJECT
private slots:
    void settingsFromTheGraph_data();
    void settingsFromTheGraph();
    void settingsDialog();
    void forms();
    void patterns_data();
    void patterns();
    void refusedSetUp_data();
    void refusedSetUp();
    void escapeCountsAsError();
};

// An invalid variant means that the key is not written at all. The lines show the mask in
// hexadecimal, while the saved form is decimal.
void TestGpoTestController::settingsFromTheGraph_data()
{
    QTest::addColumn<QVariant>("mode");
    QTest::addColumn<QVariant>("time");
    QTest::addColumn<QVariant>("mask");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("saved");
    const QVariant none;
    // Missing keys give mode 1, 250 and an empty mask, and saving then writes these defaults out.
    QTest::newRow("missing keys") << none << none << none
                                  << QStringList{" GPO Test Mode:  1", " Test Time:      250",
                                                 " GPO Mask:       00000000"}
                                  << QStringList{"1", "250", "0"};
    QTest::newRow("all outputs") << QVariant(0) << QVariant(0) << QVariant(4294967295u)
                                 << QStringList{" GPO Test Mode:  0", " Test Time:      0",
                                                " GPO Mask:       ffffffff"}
                                 << QStringList{"0", "0", "4294967295"};
    // The mode is held in one byte, so 257 becomes 257 - 256 = 1 and is saved that way. The
    // highest output needs the mask to stay unsigned through reading and saving.
    QTest::newRow("mode 257, output 31, long time")
            << QVariant(257) << QVariant(12345678) << QVariant(0x80000000u)
            << QStringList{" GPO Test Mode:  1", " Test Time:      12345678",
                           " GPO Mask:       80000000"}
            << QStringList{"1", "12345678", "2147483648"};
    // Unreadable text turns into 0 and not into the default, so the mode is 0 here but 1 when the
    // key is missing. The prefix in 0x0f is not understood either.
    QTest::newRow("text that is no number")
            << QVariant("x") << QVariant("fast") << QVariant("0x0f")
            << QStringList{" GPO Test Mode:  0", " Test Time:      0", " GPO Mask:       00000000"}
            << QStringList{"0", "0", "0"};
}

void TestGpoTestController::settingsFromTheGraph()
{
    QFETCH(QVariant, mode);
    QFETCH(QVariant, time);
    QFETCH(QVariant, mask);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, saved);
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Test GPO");
    QVERIFY(asGpo(step));
    QCOMPARE(step->key, QStringLiteral("GPOTest"));
    QCOMPARE(step->name, QStringLiteral("GPO Test"));
    QVERIFY(step->hasSettings && !step->replugAfter && !step->longWaitAfter);
    if (mode.isValid())
        f.setStepValue(step, "GpoMode", mode);
    if (time.isValid())
        f.setStepValue(step, "TestTime", time);
    if (mask.isValid())
        f.setStepValue(step, "GpoMask", mask);
    f.syncGraph();
    QVERIFY(f.initGraph());
    // Init logs other lines first, so only the last three are compared.
    QCOMPARE(f.recording(step).messages.mid(f.recording(step).messages.size() - 3), lines);

    // The group is emptied first, so the values read below can only come from saveSettings.
    f.graph().remove("GPOTest_0");
    step->saveSettings(f.graphDir());
    f.syncGraph();
    QCOMPARE(f.graph().value("GPOTest_0/GpoMode").toString(), saved.at(0));
    QCOMPARE(f.graph().value("GPOTest_0/TestTime").toString(), saved.at(1));
    QCOMPARE(f.graph().value("GPOTest_0/GpoMask").toString(), saved.at(2));
}

// One dialog object is used twice. It is cancelled after changes, which must leave no trace, and
// then accepted, which must store exactly what it shows.
void TestGpoTestController::settingsDialog()
{
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Test GPO");
    // Mode 7 has no entry in the combo box, and the time is larger than the spin box allows.
    f.setStepValue(step, "GpoMode", 7);
    f.setStepValue(step, "TestTime", 12345678);
    f.setStepValue(step, "GpoMask", 0x80000001u);
    QVERIFY(f.initGraph());
    GpoTestControllerSettings *dialog = asGpo(step)->dialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("GPO Test - Settings"));
    auto *mode = dialog->findChild<QComboBox *>("gpoModeComboBox");
    auto *time = dialog->findChild<QSpinBox *>("testTimeSpinBox");
    auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
    QVERIFY(mode && time && buttons);
    QCOMPARE(dialog->levelBoxes.size(), 32);

    f.clearRecordings();
    ModalAnswers cancel({[&](QWidget *) {
        mode->setCurrentIndex(0);
        dialog->levelBoxes.at(5)->setChecked(true);
        buttons->button(QDialogButtonBox::Cancel)->click();
    }});
    step->showSettings();
    // Ticking output 5 before Cancel did not reach the record, so the mask still holds only bits
    // 31 and 0.
    QCOMPARE(asGpo(step)->currentSettings().gpoMask, 0x80000001u);
    QCOMPARE(f.recording(step).settingsChangedCount, 0);

    // The record shows again; an unknown mode shows no item and OK stores 255; the time is
    // kept within the box's range; the boxes make the mask.
    ModalAnswers ok({[&](QWidget *) {
        QCOMPARE(mode->currentIndex(), -1);
        // The stored 12345678 is cut to the box's maximum, and OK then writes the smaller value
        // back.
        QCOMPARE(time->value(), 9999999);
        QVERIFY(dialog->levelBoxes.at(0)->isChecked());
        QVERIFY(dialog->levelBoxes.at(31)->isChecked());
        QVERIFY(!dialog->levelBoxes.at(5)->isChecked());
        // The boxes of the upper half are named from 0 again with a suffix, so gpio15Box_2 stands
        // for output 16 + 15 = 31.
        QCOMPARE(dialog->findChild<QGroupBox *>("gpio15Box_2")->title(), QStringLiteral("31"));
        dialog->levelBoxes.at(0)->setChecked(false);
        dialog->levelBoxes.at(16)->setChecked(true);
        buttons->button(QDialogButtonBox::Ok)->click();
    }});
    step->showSettings();
    const GpoTestController::Settings s = asGpo(step)->currentSettings();
    // No selection is index -1, which becomes 255 in the one-byte mode.
    QCOMPARE(int(s.gpoMode), 255);
    QCOMPARE(s.testTime, 9999999u);
    // Bit 31 was kept, bit 0 cleared and bit 16 added: 0x80000000 + 0x00010000.
    QCOMPARE(s.gpoMask, 0x80010000u);
    QCOMPARE(f.recording(step).settingsChangedCount, 1);
    QVERIFY(f.recording(step).messages.contains(" GPO Mask:       80010000"));
}

// The window exists without a connection or init, so its form can be checked alone.
void TestGpoTestController::forms()
{
    StepFixture f;
    Controller *step = f.addStep("Test GPO");
    GpoTestControllerGui *window = asGpo(step)->window();
    QCOMPARE(window->windowTitle(), QStringLiteral("GPO Test - Test"));
    QCOMPARE(window->levelBoxes.size(), 32);
    for (int n = 0; n < 32; ++n) {
        // Group boxes restart their numbering at 16, while the level boxes inside them count on to
        // 31. The loop ties both names to one output, so a swapped box is found.
        const QString box = n < 16 ? QStringLiteral("gpio%1Box").arg(n)
                                   : QStringLiteral("gpio%1Box_2").arg(n - 16);
        auto *group = window->findChild<QGroupBox *>(box);
        QVERIFY2(group, qPrintable(box));
        QCOMPARE(group->title(), QString::number(n));
        QCOMPARE(window->levelBoxes.at(n)->parentWidget(), group);
        QCOMPARE(window->levelBoxes.at(n)->objectName(), QStringLiteral("gpio%1LevelBox").arg(n));
    }
    // A single-shot timer fires once per start, so ticks cannot pile up while one is still waiting
    // for the reader.
    QVERIFY(window->timer()->isSingleShot());
    QCOMPARE(window->timer()->interval(), 250);
}

// Mode 1 clears the current output and sets the next tested one; mode 0 switches the whole mask on
// and off in turn. Only the outputs in the mask have enabled boxes.
void TestGpoTestController::patterns_data()
{
    QTest::addColumn<bool>("pty");
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QStringList>("ticks"); // the first commands after the set-up
    QTest::addColumn<quint32>("enabledBoxes");

    // With mask 15 the chaser goes 2, 4, 8 and then back to 1. It starts from output 0, so the
    // first command clears 00000001 although no output has been set yet.
    QTest::newRow("chaser, mask 15")
            << false << 1 << 15u
            << QStringList{"clr 00000001", "set 00000002", "clr 00000002", "set 00000004",
                           "clr 00000004", "set 00000008", "clr 00000008", "set 00000001",
                           "clr 00000001", "set 00000002"}
            << 15u;
    QTest::newRow("chaser, mask 15, pty")
            << true << 1 << 15u
            << QStringList{"clr 00000001", "set 00000002", "clr 00000002", "set 00000004"} << 15u;
    QTest::newRow("chaser, empty mask")
            << false << 1 << 0u
            << QStringList{"clr 00000001", "set 00000001", "clr 00000001", "set 00000001"} << 0u;
    // Output 0 is not in this mask but is still cleared first. After that the search for the next
    // output always comes back to bit 8.
    QTest::newRow("chaser, one bit")
            << false << 1 << 0x100u
            << QStringList{"clr 00000001", "set 00000100", "clr 00000100", "set 00000100"}
            << 0x100u;
    // Commands go out even when the mask selects nothing.
    QTest::newRow("all on/off, empty mask")
            << false << 0 << 0u
            << QStringList{"set 00000000", "clr 00000000", "set 00000000", "clr 00000000"} << 0u;
    QTest::newRow("all on/off, outputs 0 to 15")
            << false << 0 << 0xFFFFu
            << QStringList{"set 0000ffff", "clr 0000ffff", "set 0000ffff", "clr 0000ffff"}
            << 0xFFFFu;
}

void TestGpoTestController::patterns()
{
    QFETCH(bool, pty);
    QFETCH(int, mode);
    QFETCH(quint32, mask);
    QFETCH(QStringList, ticks);
    QFETCH(quint32, enabledBoxes);

    StepFixture f;
    QVERIFY2(pty ? f.connectPty() : f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Test GPO");
    f.setStepValue(step, "GpoMode", mode);
    // The short time lets the expected ticks arrive quickly.
    f.setStepValue(step, "TestTime", 1);
    f.setStepValue(step, "GpoMask", mask);
    QVERIFY(f.initGraph());
    GpoTestControllerGui *window = asGpo(step)->window();

    // Padded to eight digits, so that 15 becomes 0000000f and matches the text built from the
    // frames.
    const QString hexMask = QStringLiteral("%1").arg(mask, 8, 16, QLatin1Char('0'));
    const QStringList setUp{"dir " + hexMask, "set 00000000"};
    quint32 shownAtEnd = 0;
    ModalAnswers answers({[&](QWidget *w) {
        QCOMPARE(w, window);
        QCOMPARE(enabled(window), enabledBoxes);
        // Ticks come from the window's timer, so the event loop has to spin until enough commands
        // are logged. The first row waits for 2 set-up commands plus 10 from the ticks.
        QTRY_VERIFY_WITH_TIMEOUT(gpioCommands(f).size() >= setUp.size() + ticks.size(), 20000);
        window->grab().save(QCoreApplication::applicationDirPath()
                            + QStringLiteral("/gpotest-window.png"));
        window->findChild<QPushButton *>("okPushButton")->click();
        // More ticks than those waited for may have run by now, so the boxes are read at the
        // moment of closing and later compared with the last tick actually sent.
        shownAtEnd = ticked(window);
    }});
    f.startReport();
    QVERIFY(f.runStep(step));
    QCOMPARE(answers.seen(), 1);

    const QStringList sent = gpioCommands(f);
    // Only the beginning is compared, because the number of ticks before the click depends on
    // timing.
    QCOMPARE(sent.mid(0, setUp.size() + ticks.size()), setUp + ticks);
    // Closing switches the tested outputs off, and a tick left over sends nothing more.
    QCOMPARE(sent.last(), "clr " + hexMask);
    QTest::qWait(50);
    QCOMPARE(gpioCommands(f), sent);
    // The boxes show what the last tick commanded.
    const QString lastTick = sent.at(sent.size() - 2);
    // Ticks end in a set or, in mode 0, also in a clear. "set 0000ffff" gives 0xffff once the
    // first four characters are dropped, and a clear means that no box is ticked.
    QCOMPARE(shownAtEnd, lastTick.startsWith("set ") ? lastTick.mid(4).toUInt(nullptr, 16) : 0u);
    QCOMPARE(f.requestCount(0x03, 0x20), 0);

    const ReportFile report = f.finishReport();
    QVERIFY2(report.valid, qPrintable(report.error));
    const ReportTask *task = report.task("GPOTest");
    QVERIFY(task && task->result);
    QCOMPARE(task->value.child("GpoMode")->type, 10);
    QCOMPARE(task->value.child("GpoMode")->text, QString::number(mode));
    QCOMPARE(task->value.child("GpoMask")->type, 10);
    // The report holds the mask as eight hexadecimal digits but the mode as a plain number.
    QCOMPARE(task->value.child("GpoMask")->text, hexMask);
}

// The refused command is itself still in the log, so each row ends with it. Nothing may follow.
void TestGpoTestController::refusedSetUp_data()
{
    QTest::addColumn<int>("refused"); // the command id that fails: 3 direction, 5 set
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("direction") << 3 << QStringList{"dir 0000000f"};
    QTest::newRow("set") << 5 << QStringList{"dir 0000000f", "set 00000000"};
}

void TestGpoTestController::refusedSetUp()
{
    QFETCH(int, refused);
    QFETCH(QStringList, sent);
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    // Scripted before the run, and for one request only: a repeated attempt would be answered
    // normally and appear in the log.
    f.sim().scriptOnce(0x05, quint8(refused), SimResponse::failure(0x01));
    Controller *step = f.addStep("Test GPO");
    f.setStepValue(step, "GpoMask", 15);
    f.setStepValue(step, "TestTime", 1);
    QVERIFY(f.initGraph());
    // If the window did open, this would close it and let the test fail on the count below instead
    // of blocking.
    ModalAnswers answers({[](QWidget *w) { w->close(); }});
    f.startReport();
    QVERIFY(!f.runStep(step));
    QTest::qWait(50);
    QCOMPARE(answers.seen(), 0);
    // No closing clear is sent either, since the window that sends it was never opened.
    QCOMPARE(gpioCommands(f), sent);
    // The refusal shows only in the failed result; the step adds no error message.
    QCOMPARE(f.recording(step).errors, QStringList());
    QCOMPARE(f.requestCount(0x03, 0x20), 0);
    const ReportFile report = f.finishReport();
    const ReportTask *task = report.task("GPOTest");
    QVERIFY(task && !task->result);
    // Mode and mask are documented even for a refused set-up. The mode was not stored here, so the
    // default 1 appears.
    QCOMPARE(task->value.child("GpoMode")->text, QStringLiteral("1"));
    QCOMPARE(task->value.child("GpoMask")->text, QStringLiteral("0000000f"));
}

// Leaving by Escape fails the step but must still switch the outputs off, as closing with OK does.
void TestGpoTestController::escapeCountsAsError()
{
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Test GPO");
    f.setStepValue(step, "GpoMode", 0);
    f.setStepValue(step, "GpoMask", 6);
    QVERIFY(f.initGraph());
    ModalAnswers answers({[&](QWidget *w) {
        // A second start through the window's event loop belongs to the run still going.
        f.start(step);
        QTest::keyClick(w, Qt::Key_Escape);
    }});
    QVERIFY(!f.runStep(step));
    QTest::qWait(50);
    // The nested start must not produce a second result.
    QCOMPARE(f.recording(step).finished.size(), 1);
    QCOMPARE(gpioCommands(f).first(), QStringLiteral("dir 00000006"));
    QCOMPARE(gpioCommands(f).last(), QStringLiteral("clr 00000006"));
    // One direction command proves that the second start did not repeat the set-up.
    QCOMPARE(countOf(f, "dir"), 1);
}

QTEST_MAIN(TestGpoTestController)
#include "tst_gpotestcontroller.moc"
