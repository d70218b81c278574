/*
 * Edits the BOSSA settings in a form whose path and port fields are left to the base class, while
 * the verify box is handled here. exec() keeps the caller's record, which has to outlive the
 * dialog, and accept() writes into it; cancelling leaves it untouched.
 */
#include "bossacontrollersettings.h"
#include "ui_bossacontrollersettings.h"

BossaControllerSettings::BossaControllerSettings(QWidget *parent)
    : FlashingSettingsDialog(parent)
    , ui(new Ui_BossaControllerSettingsClass)
{
    ui->setupUi(this);
    // Must follow setupUi(), which creates these widgets.
    useForm({ui->bossaExePathEdit, ui->connectionLineEdit, ui->bootloaderPathLineEdit},
            ui->buttonBox);
    connect(ui->openBossaExeButton, &QToolButton::clicked, this,
            &BossaControllerSettings::openBossaExecutable);
    connect(ui->openBootloaderButton, &QToolButton::clicked, this,
            &BossaControllerSettings::openBootloaderFile);
}

BossaControllerSettings::~BossaControllerSettings()
{
    delete ui;
}

int BossaControllerSettings::exec(BossaController::Settings *set)
{
    settings = set;
    fill(*set);
    ui->verifyCheckBox->setChecked(set->verify);
    return QDialog::exec();
}

void BossaControllerSettings::accept()
{
    // Null until exec() has been given a record.
    if (settings) {
        store(settings);
        settings->verify = ui->verifyCheckBox->isChecked();
    }
    QDialog::accept();
}

void BossaControllerSettings::openBossaExecutable()
{
    chooseProgram(tr("Bossa EXE"));
}

void BossaControllerSettings::openBootloaderFile()
{
    chooseBootloader();
}
