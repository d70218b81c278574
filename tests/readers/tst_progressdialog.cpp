/*
 * Checks a progress dialog from outside, through its public methods and the child widgets found in
 * it. The mode given to the constructor decides what a step does: 0 counts up to a total, 1 sweeps
 * back and forth, and 2 leaves the bar alone. In the sweep, the bar's value and its inverted
 * appearance together hold the position and direction. Most sweep tests trigger the steps directly
 * to get exact values; two let the dialog's own timer run, which happens only once self increment
 * is set and the dialog is shown.
 */
#include "qzatprogressdialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// The dialog's widgets, found as a caller of the form would see them.
struct DialogParts
{
    // findChild gives null for a missing child, so a renamed widget shows up as a null pointer
    // here. The timer is looked up by type alone. The dialog owns the children, so this struct
    // must not be used after the dialog is gone.
    explicit DialogParts(QzatProgressDialog *dialog)
        : bar(dialog->findChild<QProgressBar *>("progressBar"))
        , label(dialog->findChild<QLabel *>("label"))
        , stopButton(dialog->findChild<QToolButton *>("stopToolButton"))
        , timer(dialog->findChild<QTimer *>())
    { }
    QProgressBar *bar;
    QLabel *label;
    QToolButton *stopButton;
    QTimer *timer;
};

// Calls the step by name, without waiting for the timer. Dialog and test share a thread, so the
// step has finished when the call returns. A failing QVERIFY leaves only this helper, and the test
// that called it goes on.
void tick(QzatProgressDialog *dialog, int times = 1)
{
    for (int i = 0; i < times; ++i)
        QVERIFY(QMetaObject::invokeMethod(dialog, "doSelfIncrement"));
}

} // namespace

class tst_QzatProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void construction_data();
    void construction();
    void slotsCanBeConnectedByName();
    void busyWithoutSelfIncrementStaysStill();
    void selfIncrementStartsOnNextShow();
    void busySweepTurnsAtBothEnds();
    void busySweepRunsFromTimerAndRestartsWhenShownAgain();
    void busySweepTurnsOnRangeNotMultipleOfStep();
    void manualBusySteps();
    void countedSteps();
    void progressChangedWithEmptyOrNegativeTotal();
    void otherModeLeavesBarAlone();
    void stopButton();
};

// A counted bar starts with a total of 1 and shows its text, while the sweep uses 0 to 100 without
// text.
void tst_QzatProgressDialog::construction_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("textVisible");
    QTest::newRow("counted") << 0 << 1 << true;
    QTest::newRow("busy") << 1 << 100 << false;
}

void tst_QzatProgressDialog::construction()
{
    QFETCH(int, mode);
    QFETCH(int, maximum);
    QFETCH(bool, textVisible);

    QzatProgressDialog dialog("Waiting for replugged port COM3", mode);
    DialogParts parts(&dialog);
    QVERIFY(parts.bar && parts.label && parts.stopButton && parts.timer);

    QCOMPARE(dialog.windowTitle(), QString("Progress"));
    QVERIFY(dialog.isModal());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(parts.label->text(), QString("Waiting for replugged port COM3"));
    QCOMPARE(parts.bar->value(), 0);
    QCOMPARE(parts.bar->minimum(), 0);
    QCOMPARE(parts.bar->maximum(), maximum);
    QCOMPARE(parts.bar->isTextVisible(), textVisible);
    // The dialog is not shown yet, so isVisible() would be false for any child. isHidden() tells
    // that the button itself was hidden.
    QVERIFY(parts.stopButton->isHidden());
    QVERIFY(!dialog.wasStopped());
    // At 25 ms for a step of 2, one pass from 0 to 100 takes 50 ticks, about 1.25 seconds.
    QCOMPARE(parts.timer->interval(), 25);
    QVERIFY(!parts.timer->isSingleShot());
    QVERIFY(!parts.timer->isActive());
}

// Connections made by signature text are resolved at run time, so the spelling of these names,
// "Porgress" included, is part of the interface. Correcting it would compile and still break such
// connections.
void tst_QzatProgressDialog::slotsCanBeConnectedByName()
{
    const QMetaObject *meta = &QzatProgressDialog::staticMetaObject;
    const char *names[] = {"setVisible(bool)", "resetPorgressBar()", "increasePorgressBar()",
                           "progressChanged(int,int)"};
    for (const char *name : names) {
        const int index = meta->indexOfSlot(name);
        QVERIFY2(index >= 0, name);
        QCOMPARE(meta->method(index).access(), QMetaMethod::Public);
    }
    // Subtracting the offset leaves out inherited methods. Any signal, slot or invokable method
    // added to the dialog changes this number.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 6);
}

// Choosing the sweep mode does not start the timer; self increment has to be asked for as well.
void tst_QzatProgressDialog::busyWithoutSelfIncrementStaysStill()
{
    QzatProgressDialog dialog("Setting Power OFF and ON", 1);
    DialogParts parts(&dialog);
    dialog.setVisible(true);
    QVERIFY(dialog.isVisible());
    QVERIFY(!parts.timer->isActive());
    QCOMPARE(parts.bar->value(), 0);
}

void tst_QzatProgressDialog::selfIncrementStartsOnNextShow()
{
    QzatProgressDialog dialog("busy", 1);
    DialogParts parts(&dialog);
    dialog.setVisible(true);
    // The setting is only read when the dialog is shown. On a dialog already visible it has no
    // effect until it is hidden and shown again.
    dialog.setSelfIncrement(true);
    QVERIFY(!parts.timer->isActive());

    dialog.setVisible(false);
    QVERIFY(!dialog.isVisible());
    dialog.setVisible(true);
    QVERIFY(parts.timer->isActive());
    // This macro runs the event loop, which the timer needs, and goes on as soon as the value has
    // moved. The ten seconds are just the upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(parts.bar->value() > 0, 10000);
}

void tst_QzatProgressDialog::busySweepTurnsAtBothEnds()
{
    QzatProgressDialog dialog("busy", 1);
    DialogParts parts(&dialog);

    // The turn test comes after the step: the first tick leaves 0 without turning.
    tick(&dialog);
    QCOMPARE(parts.bar->value(), 2);
    QVERIFY(!parts.bar->invertedAppearance());

    // One tick has led to 2, and 48 more add 96, which gives 98. The next reaches 100 and turns
    // the direction in the same tick, so the bar does not rest at the end.
    tick(&dialog, 48);
    QCOMPARE(parts.bar->value(), 98);
    QVERIFY(!parts.bar->invertedAppearance());
    tick(&dialog);
    QCOMPARE(parts.bar->value(), 100);
    QVERIFY(parts.bar->invertedAppearance());

    tick(&dialog);
    QCOMPARE(parts.bar->value(), 98);
    // From 98, 49 steps of 2 lead down to 0, where the direction turns back at once.
    tick(&dialog, 49);
    QCOMPARE(parts.bar->value(), 0);
    QVERIFY(!parts.bar->invertedAppearance());
    tick(&dialog);
    QCOMPARE(parts.bar->value(), 2);
}

void tst_QzatProgressDialog::busySweepRunsFromTimerAndRestartsWhenShownAgain()
{
    QzatProgressDialog dialog("busy", 1);
    DialogParts parts(&dialog);
    dialog.setSelfIncrement(true);
    dialog.setVisible(true);
    // The inverted appearance is set when the sweep first reaches the end, so waiting for it
    // proves a full pass driven by the timer.
    QTRY_VERIFY_WITH_TIMEOUT(parts.bar->invertedAppearance(), 30000);

    dialog.setVisible(false);
    QVERIFY(!parts.timer->isActive());
    // Hiding stops the timer but keeps the direction. The reset to 0 and to the normal direction
    // belongs to the next show.
    QVERIFY(parts.bar->invertedAppearance());

    dialog.setVisible(true);
    QCOMPARE(parts.bar->value(), 0);
    QVERIFY(!parts.bar->invertedAppearance());
    QVERIFY(parts.timer->isActive());
}

void tst_QzatProgressDialog::busySweepTurnsOnRangeNotMultipleOfStep()
{
    // An odd value or total must not freeze the sweep just short of the end.
    QzatProgressDialog dialog("busy", 1);
    DialogParts parts(&dialog);
    // Upwards the values are 3, 5, 7. Downwards they are 5, 3, 1 and then 0: the last step is cut
    // short, because a progress bar ignores a value below its minimum and would stay at 1.
    dialog.progressChanged(1, 7);
    tick(&dialog, 3);
    QCOMPARE(parts.bar->value(), 7);
    QVERIFY(parts.bar->invertedAppearance());
    tick(&dialog, 4);
    QCOMPARE(parts.bar->value(), 0);
    QVERIFY(!parts.bar->invertedAppearance());
}

// Manual steps follow the same sweep as the timer's, including both turns.
void tst_QzatProgressDialog::manualBusySteps()
{
    QzatProgressDialog dialog("busy", 1);
    DialogParts parts(&dialog);
    for (int i = 0; i < 50; ++i)
        dialog.increasePorgressBar();
    QCOMPARE(parts.bar->value(), 100);
    QVERIFY(parts.bar->invertedAppearance());
    dialog.increasePorgressBar();
    QCOMPARE(parts.bar->value(), 98);
    for (int i = 0; i < 49; ++i)
        dialog.increasePorgressBar();
    QCOMPARE(parts.bar->value(), 0);
    QVERIFY(!parts.bar->invertedAppearance());

    // With a total of 5 the steps give 2, 4 and 5. The third would be 6, so it is limited to the
    // total and turns there.
    dialog.progressChanged(0, 5);
    for (int i = 0; i < 3; ++i)
        dialog.increasePorgressBar();
    QCOMPARE(parts.bar->value(), 5);
    QVERIFY(parts.bar->invertedAppearance());
}

void tst_QzatProgressDialog::countedSteps()
{
    QzatProgressDialog dialog("counted", 0);
    DialogParts parts(&dialog);

    // Without a total the first step fills the bar.
    dialog.increasePorgressBar();
    QCOMPARE(parts.bar->value(), 1);
    // A step on a full bar changes nothing, so the value stays at 1 of 1, shown as 100%.
    dialog.increasePorgressBar();
    QCOMPARE(parts.bar->value(), 1);
    QCOMPARE(parts.bar->text(), QString("100%"));

    dialog.progressChanged(3, 10);
    QCOMPARE(parts.bar->maximum(), 10);
    QCOMPARE(parts.bar->value(), 3);
    QCOMPARE(parts.bar->text(), QString("30%"));
    dialog.increasePorgressBar();
    QCOMPARE(parts.bar->value(), 4);

    // A value outside the range leaves the bar's value as it was.
    dialog.progressChanged(11, 10);
    QCOMPARE(parts.bar->value(), 4);

    dialog.resetPorgressBar();
    QCOMPARE(parts.bar->value(), 0);
}

void tst_QzatProgressDialog::progressChangedWithEmptyOrNegativeTotal()
{
    QzatProgressDialog dialog("counted", 0);
    DialogParts parts(&dialog);
    // The dialog is shown because repaint() does nothing on a hidden widget.
    dialog.setVisible(true);

    dialog.progressChanged(0, 0);
    QCOMPARE(parts.bar->maximum(), 0);
    parts.bar->text(); // no percentage of an empty total
    parts.bar->repaint();
    dialog.increasePorgressBar();

    // A negative total must not move the minimum: later totals would be shown wrong.
    dialog.progressChanged(0, -5);
    QCOMPARE(parts.bar->minimum(), 0);
    QCOMPARE(parts.bar->maximum(), 0);
    dialog.progressChanged(5, 10);
    QCOMPARE(parts.bar->minimum(), 0);
    QCOMPARE(parts.bar->value(), 5);
    QCOMPARE(parts.bar->text(), QString("50%"));
}

void tst_QzatProgressDialog::otherModeLeavesBarAlone()
{
    QzatProgressDialog dialog("other", 2);
    DialogParts parts(&dialog);
    dialog.increasePorgressBar();
    QCOMPARE(parts.bar->value(), 0);
    QVERIFY(!parts.bar->invertedAppearance());
}

void tst_QzatProgressDialog::stopButton()
{
    QzatProgressDialog dialog("Waiting for replugged port COM3", 1);
    DialogParts parts(&dialog);
    dialog.setSelfIncrement(true);
    dialog.setStopButtonVisible(true);
    dialog.setVisible(true);
    // A child is only visible while its window is, so this check has to follow the show.
    QVERIFY(parts.stopButton->isVisible());
    QCOMPARE(parts.stopButton->iconSize(), QSize(32, 32));

    parts.stopButton->click();
    QVERIFY(dialog.wasStopped());
    // Only the caller reacts: the dialog stays open and keeps sweeping.
    QVERIFY(dialog.isVisible());
    QVERIFY(parts.timer->isActive());

    // A second click does not undo the first, and hiding the dialog does not clear the flag
    // either, so a caller can still ask after closing it.
    parts.stopButton->click();
    QVERIFY(dialog.wasStopped());
    dialog.setVisible(false);
    QVERIFY(dialog.wasStopped());

    dialog.setStopButtonVisible(false);
    QVERIFY(parts.stopButton->isHidden());
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(tst_QzatProgressDialog)
#include "tst_progressdialog.moc"
