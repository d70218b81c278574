#include "sambacontrollersettings.h"
#include "ui_sambacontrollersettings.h"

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
            + QCoreApplication::translate("SamBaControllerSettings", "All files (*)");
#endif
}

} // namespace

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

int SamBaControllerSettings::exec(SamBaController::Settings *set)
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
    const QString current = ui->sambaExePathEdit->text();
    const QString start = current.isEmpty() ? QDir::rootPath() : QFileInfo(current).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, tr("SamBa EXE"), start,
                                                        withAllFiles(tr("Executeable (*.exe)")));
    if (!chosen.isEmpty())
        ui->sambaExePathEdit->setText(chosen);
}

void SamBaControllerSettings::openBootloaderFile()
{
    const QString current = ui->bootloaderPathLineEdit->text();
    const QString start = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Bootloader"), start,
                                                        withAllFiles(tr("Bootloader (*.bin)")));
    if (!chosen.isEmpty())
        ui->bootloaderPathLineEdit->setText(chosen);
}
