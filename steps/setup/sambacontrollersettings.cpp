/*
 * Carries the SAM-BA step's settings between the caller's record and the form: exec() fills the
 * widgets and accept() writes them back through the pointer exec() stored, so the record must
 * outlive the dialog's run.
 */
#include "sambacontrollersettings.h"
#include "ui_sambacontrollersettings.h"

SamBaControllerSettings::SamBaControllerSettings(QWidget *parent)
    : FlashingSettingsDialog(parent)
    , ui(new Ui_SamBaControllerSettingsClass)
{
    ui->setupUi(this);
    useForm({ui->sambaExePathEdit, ui->connectionLineEdit, ui->bootloaderPathLineEdit},
            ui->buttonBox);
    connect(ui->openSamBaExeButton, &QToolButton::clicked, this,
            &SamBaControllerSettings::openSamBaExecutable);
    connect(ui->openBootloaderButton, &QToolButton::clicked, this,
            &SamBaControllerSettings::openBootloaderFile);
}

SamBaControllerSettings::~SamBaControllerSettings()
{
    delete ui;
}

int SamBaControllerSettings::exec(SamBaController::Settings *set)
{
    settings = set;
    fill(*set);
    // The board type is not among the widgets handed to useForm(), so it is filled here and read
    // back in accept() separately from fill() and store().
    ui->boardTypeLineEdit->setCurrentText(set->type);
    return QDialog::exec();
}

void SamBaControllerSettings::accept()
{
    if (settings) {
        store(settings);
        settings->type = ui->boardTypeLineEdit->currentText();
    }
    QDialog::accept();
}

void SamBaControllerSettings::openSamBaExecutable()
{
    chooseProgram(tr("SamBa EXE"));
}

void SamBaControllerSettings::openBootloaderFile()
{
    chooseBootloader();
}
