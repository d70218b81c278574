/*
 * Edits a reflected-power record through three spin boxes. exec() loads them and remembers the
 * caller's record, which accept() then fills, so the record must stay alive until exec() returns;
 * rejecting the dialog changes nothing.
 */
#include "moxreflectedpowersettingscontrollersettings.h"
#include "ui_moxreflectedpowersettingscontrollersettings.h"

#include "sorvaneresources.h"

MoxReflectedPowerSettingsControllerSettings::MoxReflectedPowerSettingsControllerSettings(
        QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_MoxReflectedPowerSettingsControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
}

MoxReflectedPowerSettingsControllerSettings::~MoxReflectedPowerSettingsControllerSettings()
{
    delete ui;
}

int MoxReflectedPowerSettingsControllerSettings::exec(
        MoxReflectedPowerSettingsController::Settings *set)
{
    settings = set;
    ui->timeSpinBox->setValue(set->time);
    ui->cycleSpinBox->setValue(set->cycles);
    ui->thresholdSpinBox->setValue(set->threshold);
    return QDialog::exec();
}

void MoxReflectedPowerSettingsControllerSettings::accept()
{
    // Without an earlier exec() there is no record to fill, and the dialog just closes.
    if (settings) {
        settings->time = quint16(ui->timeSpinBox->value());
        settings->cycles = quint8(ui->cycleSpinBox->value());
        settings->threshold = ui->thresholdSpinBox->value();
    }
    QDialog::accept();
}
