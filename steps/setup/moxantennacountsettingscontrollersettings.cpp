/*
 * Edits the antenna count in a spin box. exec() remembers the caller's record and accept() writes
 * to it, so the record has to live until the dialog closes; Cancel changes nothing.
 */
#include "moxantennacountsettingscontrollersettings.h"
#include "ui_moxantennacountsettingscontrollersettings.h"

#include "sorvaneresources.h"

MoxAntennaCountSettingsControllerSettings::MoxAntennaCountSettingsControllerSettings(
        QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_MoxAntennaCountSettingsControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
}

MoxAntennaCountSettingsControllerSettings::~MoxAntennaCountSettingsControllerSettings()
{
    delete ui;
}

int MoxAntennaCountSettingsControllerSettings::exec(
        MoxAntennaCountSettingsController::Settings *set)
{
    settings = set;
    ui->antennaCountSpinBox->setValue(set->antennaCount);
    return QDialog::exec();
}

void MoxAntennaCountSettingsControllerSettings::accept()
{
    // The cast keeps only the low eight bits, so 256 would become 0; the spin box's range must
    // stay within 0 to 255.
    if (settings)
        settings->antennaCount = quint8(ui->antennaCountSpinBox->value());
    QDialog::accept();
}
