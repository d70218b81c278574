/*
 * Moves the permanent settings between the caller's record and the widgets. exec() keeps the
 * record's pointer and accept() writes through it, so the record must outlive the dialog's run; a
 * rejected dialog leaves it unchanged.
 */
#include "settingscontrollersettings.h"
#include "ui_settingscontrollersettings.h"

#include "sorvaneresources.h"

#include <climits>

SettingsControllerSettings::SettingsControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_SettingsControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
}

SettingsControllerSettings::~SettingsControllerSettings()
{
    delete ui;
}

int SettingsControllerSettings::exec(SettingsController::Settings *set)
{
    settings = set;
    ui->attenuationCheckBox->setChecked(set->setAttenuation);
    // setValue() takes an int, so a stored 4294967295 is first capped at 2147483647; the spin box
    // then limits it to its own range.
    ui->attenuationSpinBox->setValue(int(qMin<quint32>(set->attenuation, INT_MAX)));
    ui->linkFrequCheckBox->setChecked(set->setLinkFrequency);
    ui->linkFrequComboBox->setCurrentIndex(set->linkFrequency);
    ui->epcSizeCheckBox->setChecked(set->setEpcSize);
    // A value outside the spin box's range is moved to the nearest limit, and accepting the dialog
    // stores that limit even if the user touched nothing.
    ui->epcSizeSpinBox->setValue(set->epcSize);
    return QDialog::exec();
}

void SettingsControllerSettings::accept()
{
    if (settings) {
        settings->setAttenuation = ui->attenuationCheckBox->isChecked();
        settings->attenuation = quint32(ui->attenuationSpinBox->value());
        settings->setLinkFrequency = ui->linkFrequCheckBox->isChecked();
        // No current item (a stored index beyond the list) keeps the stored index.
        if (ui->linkFrequComboBox->currentIndex() >= 0)
            settings->linkFrequency = quint8(ui->linkFrequComboBox->currentIndex());
        settings->setEpcSize = ui->epcSizeCheckBox->isChecked();
        settings->epcSize = quint8(ui->epcSizeSpinBox->value());
    }
    QDialog::accept();
}
