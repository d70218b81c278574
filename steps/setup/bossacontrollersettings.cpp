#include "bossacontrollersettings.h"
#include "ui_bossacontrollersettings.h"

#include "sorvaneresources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Where the program runs, its tools carry no ".exe"; the named filter stays first.
QString withAllFiles(const QString &filter)
{
#ifdef Q_OS_WIN
    return filter;
#else
    return filter + QStringLiteral(";;")
            + QCoreApplication::translate("BossaControllerSettings", "All files (*)");
#endif
}

} // namespace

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

int BossaControllerSettings::exec(BossaController::Settings *set)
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
    const QString current = ui->bossaExePathEdit->text();
    const QString start = current.isEmpty() ? QDir::rootPath() : QFileInfo(current).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Bossa EXE"), start,
                                                        withAllFiles(tr("Executeable (*.exe)")));
    if (!chosen.isEmpty())
        ui->bossaExePathEdit->setText(chosen);
}

void BossaControllerSettings::openBootloaderFile()
{
    const QString current = ui->bootloaderPathLineEdit->text();
    const QString start = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Bootloader"), start,
                                                        withAllFiles(tr("Bootloader (*.bin)")));
    if (!chosen.isEmpty())
        ui->bootloaderPathLineEdit->setText(chosen);
}
