/*
 * Edits the image path and the boot loader flag of an update step's record. exec copies the record
 * into the widgets and keeps its pointer, and accept writes the widgets back through it, so the
 * record must outlive the dialog run. Cancel leaves the record as it was.
 */
#include "updatecontrollersettings.h"
#include "ui_updatecontrollersettings.h"

#include "sorvaneresources.h"

#include <QFileDialog>
#include <QFileInfo>

UpdateControllerSettings::UpdateControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_UpdateControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &UpdateControllerSettings::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &UpdateControllerSettings::reject);
    connect(ui->openFirmwareButton, &QToolButton::clicked, this,
            &UpdateControllerSettings::openFirmwareFile);
}

UpdateControllerSettings::~UpdateControllerSettings()
{
    delete ui;
}

QString UpdateControllerSettings::defaultFirmwareFolder()
{
    return QDir::homePath();
}

int UpdateControllerSettings::exec(UpdateController::Settings *set)
{
    settings = set;
    ui->firmwarePathEdit->setText(set->updateFile);
    ui->updatingBootloaderCheckBox->setChecked(set->updatingBootloader);
    return QDialog::exec();
}

void UpdateControllerSettings::accept()
{
    if (settings) {
        settings->updateFile = ui->firmwarePathEdit->text();
        settings->updatingBootloader = ui->updatingBootloaderCheckBox->isChecked();
    }
    QDialog::accept();
}

void UpdateControllerSettings::openFirmwareFile()
{
    // A path already entered opens its own folder: /fw/a.pvn starts the file dialog in /fw.
    const QString current = ui->firmwarePathEdit->text();
    const QString folder
            = current.isEmpty() ? defaultFirmwareFolder() : QFileInfo(current).absolutePath();
    const QString chosen
            = QFileDialog::getOpenFileName(this, tr("Firmware"), folder, tr("Firmware (*.pvn)"));
    // A cancelled file dialog returns an empty string, which must not wipe the path already
    // entered.
    if (!chosen.isEmpty())
        ui->firmwarePathEdit->setText(chosen);
}
