/*
 * Edits the one flag of the step's record: exec shows it and keeps the record's pointer, accept
 * writes it back, and Cancel leaves the record untouched.
 */
#include "checkstatusregcontrollersettings.h"
#include "ui_checkstatusregcontrollersettings.h"

#include "sorvaneresources.h"

CheckStatusRegControllerSettings::CheckStatusRegControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_CheckStatusRegControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this,
            &CheckStatusRegControllerSettings::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CheckStatusRegControllerSettings::~CheckStatusRegControllerSettings()
{
    delete ui;
}

int CheckStatusRegControllerSettings::exec(CheckStatusRegController::Settings *set)
{
    settings = set;
    ui->automaticallyProceedCheckBox->setChecked(set->proceedOnZero);
    return QDialog::exec();
}

void CheckStatusRegControllerSettings::accept()
{
    // The pointer is null until the first exec, so an accept before that closes the dialog without
    // writing anything.
    if (settings)
        settings->proceedOnZero = ui->automaticallyProceedCheckBox->isChecked();
    QDialog::accept();
}
