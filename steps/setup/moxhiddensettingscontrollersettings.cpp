/*
 * Shows a hidden-settings record in a dialog and copies the widgets back into it on acceptance.
 * exec() keeps the caller's pointer, and accept() writes through it while the dialog runs, so the
 * record has to outlive that call. A rejected dialog leaves the record as it was.
 */
#include "moxhiddensettingscontrollersettings.h"
#include "ui_moxhiddensettingscontrollersettings.h"

#include "sorvaneresources.h"

#include <climits>

MoxHiddenSettingsControllerSettings::MoxHiddenSettingsControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_MoxHiddenSettingsControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
}

MoxHiddenSettingsControllerSettings::~MoxHiddenSettingsControllerSettings()
{
    delete ui;
}

int MoxHiddenSettingsControllerSettings::exec(MoxHiddenSettingsController::Settings *set)
{
    settings = set;
    // The spin box takes an int. A stored number above INT_MAX, such as 4294967295, would turn
    // negative in a plain cast, so it is capped first.
    ui->minAttenuationSpinBox->setValue(int(qMin<quint32>(set->minAttenuation, INT_MAX)));
    ui->freqOffsetSpinBox->setValue(set->frequencyOffset);
    ui->defaultFrequencyListBox->setCurrentIndex(set->frequencyList);
    ui->setDefaultModulatorSettingsCheckBox->setChecked(set->setDefaultModulatorSettings);
    ui->defaultModSetPrAskCheckBox->setChecked(set->prAskModulation);
    ui->defaultModSetLowPassCheckBox->setChecked(set->lowPassFilterEnabled);
    return QDialog::exec();
}

void MoxHiddenSettingsControllerSettings::accept()
{
    // Null until exec() has been called; accepting before that closes the dialog and writes
    // nothing.
    if (settings) {
        settings->minAttenuation = quint32(ui->minAttenuationSpinBox->value());
        settings->frequencyOffset = qint32(ui->freqOffsetSpinBox->value());
        // No current item (a stored list beyond the four) keeps the stored list.
        if (ui->defaultFrequencyListBox->currentIndex() >= 0)
            settings->frequencyList = quint8(ui->defaultFrequencyListBox->currentIndex());
        settings->setDefaultModulatorSettings
                = ui->setDefaultModulatorSettingsCheckBox->isChecked();
        settings->prAskModulation = ui->defaultModSetPrAskCheckBox->isChecked();
        settings->lowPassFilterEnabled = ui->defaultModSetLowPassCheckBox->isChecked();
    }
    QDialog::accept();
}
