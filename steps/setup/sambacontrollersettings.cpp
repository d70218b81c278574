#include "sambacontrollersettings.h"
#include "ui_sambacontrollersettings.h"

#include "flashingpaths.h"
#include "sorvaneresources.h"

#include <QDir>

SamBaControllerSettings::SamBaControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_SamBaControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SamBaControllerSettings::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &SamBaControllerSettings::reject);
    connect(ui->openSamBaExeButton, &QToolButton::clicked, this,
            &SamBaControllerSettings::openSamBaExecutable);
    connect(ui->openBootloaderButton, &QToolButton::clicked, this,
            &SamBaControllerSettings::openBootloaderFile);
}

SamBaControllerSettings::~SamBaControllerSettings()
{
    delete ui;
}

int SamBaControllerSettings::edit(SamBaController::Settings *set)
{
    settings = set;
    ui->sambaExePathEdit->setText(set->exe);
    ui->connectionLineEdit->setText(set->connection);
    ui->boardTypeLineEdit->setCurrentText(set->type);
    ui->bootloaderPathLineEdit->setText(set->bootloader);
    return QDialog::exec();
}

void SamBaControllerSettings::accept()
{
    if (settings) {
        settings->exe = ui->sambaExePathEdit->text();
        settings->connection = ui->connectionLineEdit->text();
        settings->type = ui->boardTypeLineEdit->currentText();
        settings->bootloader = ui->bootloaderPathLineEdit->text();
    }
    QDialog::accept();
}

void SamBaControllerSettings::openSamBaExecutable()
{
    FlashingPaths::chooseFile(this, ui->sambaExePathEdit, tr("SamBa EXE"),
                              tr("Executeable (*.exe)"), QDir::rootPath());
}

void SamBaControllerSettings::openBootloaderFile()
{
    FlashingPaths::chooseFile(this, ui->bootloaderPathLineEdit, tr("Bootloader"),
                              tr("Bootloader (*.bin)"), QDir::homePath());
}
