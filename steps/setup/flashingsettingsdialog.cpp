#include "flashingsettingsdialog.h"

#include "flashingpaths.h"
#include "sorvaneresources.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>

FlashingSettingsDialog::FlashingSettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    // The forms' header shows a compiled-in icon.
    SorvaneResources::init();
}

void FlashingSettingsDialog::useForm(const Rows &rows, QDialogButtonBox *buttons)
{
    this->rows = rows;
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

int FlashingSettingsDialog::execOn(const Fields &fields)
{
    this->fields = fields;
    rows.exe->setText(*fields.exe);
    rows.connection->setText(*fields.connection);
    rows.bootloader->setText(*fields.bootloader);
    return QDialog::exec();
}

bool FlashingSettingsDialog::writeBack()
{
    if (!fields.exe)
        return false;
    *fields.exe = rows.exe->text();
    *fields.connection = rows.connection->text();
    *fields.bootloader = rows.bootloader->text();
    return true;
}

void FlashingSettingsDialog::chooseProgram(const QString &caption)
{
    FlashingPaths::chooseFile(this, rows.exe, caption, tr("Executeable (*.exe)"), QDir::rootPath());
}

void FlashingSettingsDialog::chooseBootloader()
{
    FlashingPaths::chooseFile(this, rows.bootloader, tr("Bootloader"), tr("Bootloader (*.bin)"),
                              QDir::homePath());
}
