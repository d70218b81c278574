/*
 * Holds the line edits that a derived dialog hands over and works on them for it. useForm() must
 * come before filling, storing or choosing, since the row pointers are null until then.
 */
#include "flashingsettingsdialog.h"

#include "flashingpaths.h"
#include "sorvaneresources.h"

#include <QDialogButtonBox>
#include <QDir>

FlashingSettingsDialog::FlashingSettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    // The forms' header shows a compiled-in icon.
    SorvaneResources::init();
}

void FlashingSettingsDialog::useForm(const Rows &rows, QDialogButtonBox *buttons)
{
    this->rows = rows;
    // accept() is virtual, so a derived dialog's override runs even though the base method is
    // named here.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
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
