/*
 * Serves two kinds of record with one form. Each public edit() describes its program and passes
 * pointers to the record's fields; the private edit() shows the matching rows, fills them and runs
 * the dialog. accept() writes back through the same pointers, so the record must stay alive while
 * the dialog is open. The file choosers change only the line edits, so a chosen path reaches the
 * record only with OK.
 */
#include "flashingdialog.h"
#include "ui_flashingdialog.h"

#include "flashingpaths.h"
#include "sorvaneresources.h"

#include <QDir>

FlashingDialog::FlashingDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_FlashingDialogClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &FlashingDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &FlashingDialog::reject);
    connect(ui->openExeButton, &QToolButton::clicked, this, &FlashingDialog::openExecutable);
    connect(ui->openBootloaderButton, &QToolButton::clicked, this,
            &FlashingDialog::openBootloaderFile);
}

FlashingDialog::~FlashingDialog()
{
    // Frees only the form's helper object; the widgets are children of the dialog and go with it.
    delete ui;
}

int FlashingDialog::edit(BossaController::Settings *set)
{
    // The pointers follow the order of Rows: exe, connection, boardType, bootloader, verify. The
    // null third one hides the board type row.
    return edit({tr("BOSSA"), tr("BOSSA EXE:"), tr("Bossa EXE"), 230},
                {&set->exe, &set->connection, nullptr, &set->bootloader, &set->verify});
}

int FlashingDialog::edit(SamBaController::Settings *set)
{
    return edit({tr("SamBa"), tr("SamBa EXE:"), tr("SamBa EXE"), 209},
                {&set->exe, &set->connection, &set->type, &set->bootloader, nullptr});
}

int FlashingDialog::edit(const Program &program, const Rows &fields)
{
    rows = fields;
    chooserTitle = program.chooserTitle;
    // An operator's own size stays from one opening to the next.
    if (!sized) {
        // Only the height comes from the program. A dialog first opened at 230 is not resized to
        // 209 when the other record is edited later.
        resize(width(), program.height);
        sized = true;
    }
    ui->moduleLabel->setText(program.title);
    ui->exeLabel->setText(program.exeLabel);
    // The pointer serves as the condition: null hides the label and its field together.
    ui->boardTypeLabel->setVisible(rows.boardType);
    ui->boardTypeLineEdit->setVisible(rows.boardType);
    ui->verifyCheckBox->setVisible(rows.verify);

    ui->exePathEdit->setText(*rows.exe);
    ui->connectionLineEdit->setText(*rows.connection);
    if (rows.boardType)
        ui->boardTypeLineEdit->setCurrentText(*rows.boardType);
    ui->bootloaderPathLineEdit->setText(*rows.bootloader);
    if (rows.verify)
        ui->verifyCheckBox->setChecked(*rows.verify);
    return QDialog::exec();
}

void FlashingDialog::accept()
{
    // Null until the first edit(), when there is no record to write to. The exe, connection and
    // bootloader pointers are set together, so one test covers all three.
    if (rows.exe) {
        *rows.exe = ui->exePathEdit->text();
        *rows.connection = ui->connectionLineEdit->text();
        if (rows.boardType)
            *rows.boardType = ui->boardTypeLineEdit->currentText();
        *rows.bootloader = ui->bootloaderPathLineEdit->text();
        if (rows.verify)
            *rows.verify = ui->verifyCheckBox->isChecked();
    }
    QDialog::accept();
}

void FlashingDialog::openExecutable()
{
    FlashingPaths::chooseFile(this, ui->exePathEdit, chooserTitle, tr("Executeable (*.exe)"),
                              QDir::rootPath());
}

void FlashingDialog::openBootloaderFile()
{
    FlashingPaths::chooseFile(this, ui->bootloaderPathLineEdit, tr("Bootloader"),
                              tr("Bootloader (*.bin)"), QDir::homePath());
}
