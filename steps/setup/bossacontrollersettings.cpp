#include "bossacontrollersettings.h"
#include "ui_bossacontrollersettings.h"

#include "flashingpaths.h"
#include "sorvaneresources.h"

#include <QDir>

BossaControllerSettings::BossaControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_BossaControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &BossaControllerSettings::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &BossaControllerSettings::reject);
    connect(ui->openBossaExeButton, &QToolButton::clicked, this,
            &BossaControllerSettings::openBossaExecutable);
    connect(ui->openBootloaderButton, &QToolButton::clicked, this,
            &BossaControllerSettings::openBootloaderFile);
}

BossaControllerSettings::~BossaControllerSettings()
{
    delete ui;
}

int BossaControllerSettings::edit(BossaController::Settings *set)
{
    settings = set;
    ui->bossaExePathEdit->setText(set->exe);
    ui->connectionLineEdit->setText(set->connection);
    ui->bootloaderPathLineEdit->setText(set->bootloader);
    ui->verifyCheckBox->setChecked(set->verify);
    return QDialog::exec();
}

void BossaControllerSettings::accept()
{
    if (settings) {
        settings->exe = ui->bossaExePathEdit->text();
        settings->connection = ui->connectionLineEdit->text();
        settings->bootloader = ui->bootloaderPathLineEdit->text();
        settings->verify = ui->verifyCheckBox->isChecked();
    }
    QDialog::accept();
}

void BossaControllerSettings::openBossaExecutable()
{
    FlashingPaths::chooseFile(this, ui->bossaExePathEdit, tr("Bossa EXE"),
                              tr("Executeable (*.exe)"), QDir::rootPath());
}

void BossaControllerSettings::openBootloaderFile()
{
    FlashingPaths::chooseFile(this, ui->bootloaderPathLineEdit, tr("Bootloader"),
                              tr("Bootloader (*.bin)"), QDir::homePath());
}
