/*
 * Lets the user build an ordered list of texts from a catalogue. Entries are copied from the
 * catalogue, which keeps them, so one entry can be chosen several times; removing deletes only the
 * copy. The selected list widget is the working state, and its texts reach the result only on
 * accept. Which buttons are enabled follows from two sources: the list that last got the focus and
 * the current row of the selection.
 */
#include "graphcreationdialog.h"

#include "sorvaneresources.h"
#include "ui_graphcreationdialog.h"

#include <QApplication>

GraphCreationDialog::GraphCreationDialog(const QStringList &available, QWidget *parent)
    : GraphCreationDialog(available, QStringList(), parent)
{ }

GraphCreationDialog::GraphCreationDialog(const QStringList &available, const QStringList &selected,
                                         QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::GraphCreationDialogClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
    ui->availableListWidget->addItems(available);
    ui->selectedListWidget->addItems(selected);

    connect(ui->selectedListWidget, &QListWidget::itemDoubleClicked, this,
            &GraphCreationDialog::itemDeselected);
    connect(ui->selectedListWidget, &QListWidget::currentRowChanged, this,
            &GraphCreationDialog::currentRowChanged);
    connect(ui->availableListWidget, &QListWidget::itemDoubleClicked, this,
            &GraphCreationDialog::itemSelected);
    connect(ui->leftButton, &QToolButton::clicked, this, &GraphCreationDialog::leftPressed);
    connect(ui->rightButton, &QToolButton::clicked, this, &GraphCreationDialog::rightPressed);
    connect(ui->upButton, &QToolButton::clicked, this, &GraphCreationDialog::upPressed);
    connect(ui->downButton, &QToolButton::clicked, this, &GraphCreationDialog::downPressed);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &GraphCreationDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &GraphCreationDialog::reject);
    // This signal reports focus moves in the whole application, so the slot has to pick out the
    // two lists itself.
    connect(qApp, &QApplication::focusChanged, this, &GraphCreationDialog::focusChanged);
}

GraphCreationDialog::~GraphCreationDialog()
{
    // Hiding the dialog in the base destructor moves the focus: the slot must not run on
    // a half-destroyed dialog whose form is already gone.
    disconnect(qApp, &QApplication::focusChanged, this, &GraphCreationDialog::focusChanged);
    delete ui;
}

// Moving on lets repeated presses copy the catalogue in order. With three entries, row 0 leads to
// row 1, while row 2 leads to -1, after which leftPressed() finds no current item and does
// nothing.
void GraphCreationDialog::addEntry(const QString &text)
{
    ui->selectedListWidget->addItem(text);
    // The next catalogue entry becomes current; past the last one none is.
    QListWidget *catalogue = ui->availableListWidget;
    const int next = catalogue->currentRow() + 1;
    catalogue->setCurrentRow(next < catalogue->count() ? next : -1);
}

void GraphCreationDialog::leftPressed()
{
    if (QListWidgetItem *item = ui->availableListWidget->currentItem())
        addEntry(item->text());
}

void GraphCreationDialog::itemSelected(QListWidgetItem *item)
{
    if (!item)
        return;
    // addEntry() steps on from the current row, so the given item has to be current first.
    ui->availableListWidget->setCurrentItem(item);
    addEntry(item->text());
}

void GraphCreationDialog::rightPressed()
{
    const int row = ui->selectedListWidget->currentRow();
    // takeItem() hands the item over to the caller, so it must be deleted here.
    if (row >= 0)
        delete ui->selectedListWidget->takeItem(row);
}

void GraphCreationDialog::itemDeselected(QListWidgetItem *)
{
    // The double-click has made the clicked entry the current one.
    rightPressed();
}

// Moves the entry by taking it out and inserting it again: in A, B, C with C current, the result
// is A, C, B. The first row, or no current row, changes nothing.
void GraphCreationDialog::upPressed()
{
    QListWidget *list = ui->selectedListWidget;
    const int row = list->currentRow();
    if (row <= 0)
        return;
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(row - 1, item);
    // Taking the item out made a neighbour current. Selecting the moved entry again lets the next
    // press move it further, and makes currentRowChanged() set the buttons for its new place.
    list->setCurrentRow(row - 1);
}

void GraphCreationDialog::downPressed()
{
    QListWidget *list = ui->selectedListWidget;
    const int row = list->currentRow();
    // The last row has nowhere to go, and -1 means no current row.
    if (row < 0 || row + 1 >= list->count())
        return;
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(row + 1, item);
    list->setCurrentRow(row + 1);
}

// With three entries, row 0 enables only down, row 1 both and row 2 only up.
void GraphCreationDialog::currentRowChanged(int row)
{
    ui->upButton->setEnabled(row > 0);
    ui->downButton->setEnabled(row < ui->selectedListWidget->count() - 1);
}

// Focus on any other widget leaves the buttons as they are; otherwise clicking one of them could
// disable it. Focus on the selection does not enable up and down, which is left to
// currentRowChanged().
void GraphCreationDialog::focusChanged(QWidget *, QWidget *now)
{
    if (now == ui->selectedListWidget) {
        ui->leftButton->setEnabled(false);
        ui->rightButton->setEnabled(true);
    } else if (now == ui->availableListWidget) {
        ui->leftButton->setEnabled(true);
        ui->rightButton->setEnabled(false);
        ui->upButton->setEnabled(false);
        ui->downButton->setEnabled(false);
    }
}

void GraphCreationDialog::accept()
{
    // Cleared first so that a second accept replaces the result and does not add to it.
    m_selected.clear();
    for (int i = 0; i < ui->selectedListWidget->count(); ++i)
        m_selected.append(ui->selectedListWidget->item(i)->text());
    QDialog::accept();
}
