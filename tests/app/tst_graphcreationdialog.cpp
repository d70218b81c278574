/*
 * Drives the graph creation dialog through its own widgets and checks which steps it hands back.
 * The tests get a fresh dialog from make(), which looks up the lists and arrow buttons by object
 * name, and then act as a user would by setting rows, clicking and moving the focus. What the user
 * would see is read back with selection(), while acceptAndCancel() runs the dialog modally and
 * asks it for its result. Catalogue entries are addressed by row, so the order of the catalogue is
 * part of what the tests expect.
 */
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "graphcreationdialog.h"

// Choosing and ordering the steps of a graph.
class TestGraphCreationDialog : public QObject
{
    Q_OBJECT
private slots:
    void addAndRemove();
    void upAndDown();
    void focusRules();
    void acceptAndCancel_data();
    void acceptAndCancel();

private:
    // The widget pointers belong to the dialog and are valid only as long as d holds it. Returning
    // the struct by value keeps them valid, because the dialog itself stays where it is on the
    // heap.
    struct Dialog
    {
        std::unique_ptr<GraphCreationDialog> d;
        QListWidget *selected, *available;
        QToolButton *left, *right, *up, *down;
        QStringList selection() const
        {
            QStringList texts;
            for (int i = 0; i < selected->count(); ++i)
                texts << selected->item(i)->text();
            return texts;
        }
    };
    static Dialog make(const QStringList &preselected = QStringList());
    static const QStringList catalogue;
};

const QStringList TestGraphCreationDialog::catalogue
        = {"Flash with Bossa", "Test Reading", "Reboot Reader"};

TestGraphCreationDialog::Dialog TestGraphCreationDialog::make(const QStringList &preselected)
{
    Dialog t;
    // An empty list takes the one-argument constructor, so both ways of building the dialog are
    // covered.
    t.d.reset(preselected.isEmpty() ? new GraphCreationDialog(catalogue)
                                    : new GraphCreationDialog(catalogue, preselected));
    t.selected = t.d->findChild<QListWidget *>("selectedListWidget");
    t.available = t.d->findChild<QListWidget *>("availableListWidget");
    t.left = t.d->findChild<QToolButton *>("leftButton");
    t.right = t.d->findChild<QToolButton *>("rightButton");
    t.up = t.d->findChild<QToolButton *>("upButton");
    t.down = t.d->findChild<QToolButton *>("downButton");
    return t;
}

void TestGraphCreationDialog::addAndRemove()
{
    Dialog t = make();
    QCOMPARE(t.d->windowTitle(), QStringLiteral("Create Graph"));
    QCOMPARE(t.available->count(), 3);
    QVERIFY(t.selection().isEmpty());
    // Nothing current: the arrows do nothing.
    t.left->click();
    t.right->click();
    t.up->click();
    t.down->click();
    QVERIFY(t.selection().isEmpty());

    // Each add moves the catalogue one down; past the last entry none is current.
    t.available->setCurrentRow(1);
    t.left->click();
    QCOMPARE(t.available->currentRow(), 2);
    t.left->click();
    QCOMPARE(t.available->currentRow(), -1);
    t.left->click();
    // Three clicks gave two entries: rows 1 and 2 were added, and the third click found no current
    // row.
    QCOMPARE(t.selection(), QStringList({"Test Reading", "Reboot Reader"}));

    // The same entry three times gives three entries; the catalogue never changes.
    for (int i = 0; i < 3; ++i) {
        t.available->setCurrentRow(0);
        t.left->click();
    }
    QCOMPARE(t.selection().count("Flash with Bossa"), 3);
    QCOMPARE(t.available->count(), 3);

    // Double-clicks add and remove.
    QListWidgetItem *reboot = t.available->item(2);
    QRect rect = t.available->visualItemRect(reboot);
    t.d->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.d.get()));
    // Item views take mouse events on their viewport, and visualItemRect() answers in its
    // coordinates. The plain click comes first because a view accepts a double-click only on the
    // item that was pressed before.
    QTest::mouseClick(t.available->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(t.available->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(t.selection().last(), QStringLiteral("Reboot Reader"));
    QCOMPARE(t.selection().size(), 6);

    QListWidgetItem *second = t.selected->item(1);
    rect = t.selected->visualItemRect(second);
    QTest::mouseClick(t.selected->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(t.selected->viewport(), Qt::LeftButton, {}, rect.center());
    // Row 1, the first Reboot Reader, is gone; the one added last stays, so removal goes by row
    // and not by text.
    QCOMPARE(t.selection(),
             QStringList({"Test Reading", "Flash with Bossa", "Flash with Bossa",
                          "Flash with Bossa", "Reboot Reader"}));

    t.selected->setCurrentRow(0);
    t.right->click();
    QCOMPARE(t.selection().first(), QStringLiteral("Flash with Bossa"));
    QCOMPARE(t.selection().size(), 4);
}

void TestGraphCreationDialog::upAndDown()
{
    // These names are not in the catalogue, so the dialog takes a preselection as it is given.
    Dialog t = make({"A", "B", "C"});
    QCOMPARE(t.selection(), QStringList({"A", "B", "C"}));
    t.selected->setCurrentRow(0);
    QVERIFY(!t.up->isEnabled());
    QVERIFY(t.down->isEnabled());
    t.up->click();
    QCOMPARE(t.selection(), QStringList({"A", "B", "C"}));
    t.down->click();
    QCOMPARE(t.selection(), QStringList({"B", "A", "C"}));
    // The current row follows the moved entry, so a second click on Down carries A on from row 1
    // to row 2.
    QCOMPARE(t.selected->currentRow(), 1);
    QVERIFY(t.up->isEnabled());
    QVERIFY(t.down->isEnabled());
    t.down->click();
    QCOMPARE(t.selection(), QStringList({"B", "C", "A"}));
    QCOMPARE(t.selected->currentRow(), 2);
    QVERIFY(!t.down->isEnabled());
    t.down->click();
    QCOMPARE(t.selection(), QStringList({"B", "C", "A"}));
    t.up->click();
    QCOMPARE(t.selection(), QStringList({"B", "A", "C"}));
    QCOMPARE(t.selected->currentRow(), 1);
}

void TestGraphCreationDialog::focusRules()
{
    Dialog t = make({"A", "B"});
    t.d->show();
    t.d->activateWindow();
    // A widget has the focus only in the active window, so the test waits for activation first.
    QVERIFY(QTest::qWaitForWindowActive(t.d.get()));
    // Nothing is disabled before the first focus change.
    t.selected->setCurrentRow(1);
    t.selected->setFocus();
    QTRY_VERIFY(t.selected->hasFocus());
    QVERIFY(!t.left->isEnabled());
    QVERIFY(t.right->isEnabled());
    QVERIFY(t.up->isEnabled());

    t.available->setFocus();
    QTRY_VERIFY(t.available->hasFocus());
    QVERIFY(t.left->isEnabled());
    QVERIFY(!t.right->isEnabled());
    QVERIFY(!t.up->isEnabled());
    QVERIFY(!t.down->isEnabled());

    // Elsewhere: nothing changes; the next change of the current row brings Up and Down back.
    t.d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->setFocus();
    QVERIFY(t.left->isEnabled());
    QVERIFY(!t.up->isEnabled());
    t.selected->setCurrentRow(0);
    // Row 0 has nothing above it, so Up stays disabled, while Down returns because B is below.
    QVERIFY(!t.up->isEnabled());
    QVERIFY(t.down->isEnabled());
}

void TestGraphCreationDialog::acceptAndCancel_data()
{
    QTest::addColumn<QStringList>("preselected");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("result");
    // Catalogue row 0, "Flash with Bossa", is added after the two preselected entries; the unknown
    // one is kept.
    QTest::newRow("ok") << QStringList({"Test Reading", "not in the catalogue"}) << true
                        << QStringList(
                                   {"Test Reading", "not in the catalogue", "Flash with Bossa"});
    // Cancel gives an empty list, not the preselection it started with.
    QTest::newRow("cancel") << QStringList({"Test Reading"}) << false << QStringList();
    QTest::newRow("ok, empty") << QStringList() << true << QStringList();
}

void TestGraphCreationDialog::acceptAndCancel()
{
    QFETCH(QStringList, preselected);
    QFETCH(bool, accept);
    Dialog t = make(preselected);
    if (!preselected.isEmpty()) {
        t.available->setCurrentRow(0);
        t.left->click();
    }
    // exec() blocks, so the answer is queued beforehand; the zero timer fires inside the dialog's
    // own event loop, when it is the active modal widget.
    QTimer::singleShot(0, this, [accept]() {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (accept)
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QCOMPARE(t.d->exec(), accept ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QTEST(t.d->selectedTasks(), "result");
}

QTEST_MAIN(TestGraphCreationDialog)
#include "tst_graphcreationdialog.moc"
