/*
 * Fills the dialog's widgets from a record the caller lends to exec, and copies them back when OK
 * runs accept. Until then the record is untouched.
 */
#include "readtestcontrollersettings.h"
#include "ui_readtestcontrollersettings.h"

#include "sorvaneresources.h"
#include "soundmanager.h"

ReadTestControllerSettings::ReadTestControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_ReadTestControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &ReadTestControllerSettings::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ReadTestControllerSettings::~ReadTestControllerSettings()
{
    delete ui;
}

int ReadTestControllerSettings::exec(ReadTestController::Settings *set)
{
    settings = set;
    // Bounded before the cast: a quint32 above INT_MAX would turn negative as an int.
    ui->attenuationSpinBox->setValue(int(qMin<quint32>(set->attenuation, 99)));
    // Antennas count from 1, list entries from 0: antenna 1 selects entry 0. Antenna 0 gives -1,
    // no selection, which accept turns back into 0.
    ui->antennaComboBox->setCurrentIndex(int(set->antennaIndex) - 1);
    ui->soundComboBox->clear();
    if (SoundManager::instance())
        ui->soundComboBox->addItems(SoundManager::instance()->soundNames());
    // Must follow the filling of the list; without a SoundManager the list is empty and accept
    // stores -1.
    ui->soundComboBox->setCurrentIndex(set->readSoundIndex);
    ui->frequencyComboBox->setCurrentIndex(set->frequency);
    ui->frequencyDoubleSpinBox->setValue(set->fixedFrequency);
    ui->proceedOnFirstReadCheckBox->setChecked(set->proceedOnFirstRead);
    return QDialog::exec();
}

void ReadTestControllerSettings::accept()
{
    // Null until the first exec.
    if (settings) {
        settings->attenuation = quint32(ui->attenuationSpinBox->value());
        settings->antennaIndex = quint8(ui->antennaComboBox->currentIndex() + 1);
        settings->readSoundIndex = ui->soundComboBox->currentIndex();
        settings->frequency = ui->frequencyComboBox->currentIndex();
        settings->fixedFrequency = ui->frequencyDoubleSpinBox->value();
        settings->proceedOnFirstRead = ui->proceedOnFirstReadCheckBox->isChecked();
    }
    QDialog::accept();
}
