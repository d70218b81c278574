/*
 * Shows a sweep record in the widgets and writes it back on OK. exec remembers the caller's
 * record, and accept, reached through the button box, copies the widgets into it before the dialog
 * closes.
 */
#include "rfpmeasrurementcontrollersettings.h"
#include "ui_rfpmeasrurementcontrollersettings.h"

RFPMeasrurementControllerSettings::RFPMeasrurementControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_RFPMeasrurementControllerSettingsClass)
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this,
            &RFPMeasrurementControllerSettings::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

RFPMeasrurementControllerSettings::~RFPMeasrurementControllerSettings()
{
    delete ui;
}

int RFPMeasrurementControllerSettings::exec(RFPMeasrurementController::Settings *set)
{
    // Only the pointer is kept, so the record must live as long as the dialog runs.
    settings = set;
    ui->freqSweepStartSpinBox->setValue(set->startFrequency);
    ui->freqSweepStopSpinBox->setValue(set->stopFrequency);
    ui->freqSweepStepSpinBox->setValue(set->steps);
    ui->attenuationSpinBox->setValue(set->attenuation);
    // A timeout beyond the box's range is shown at its end, not wrapped through int.
    ui->timeoutBox->setValue(int(qMin<quint32>(set->timeout, quint32(ui->timeoutBox->maximum()))));
    // Antenna 0 (a hand-edited file) leaves the list without a selection.
    ui->antennaComboBox->setCurrentIndex(int(set->antennaIndex) - 1);
    return QDialog::exec();
}

void RFPMeasrurementControllerSettings::accept()
{
    // Null until the first exec.
    if (settings) {
        // A QDoubleSpinBox rounds to its decimals and keeps to its range, so OK stores the numbers
        // as shown, even where nobody edited them.
        settings->startFrequency = ui->freqSweepStartSpinBox->value();
        settings->stopFrequency = ui->freqSweepStopSpinBox->value();
        settings->steps = ui->freqSweepStepSpinBox->value();
        settings->attenuation = quint16(ui->attenuationSpinBox->value());
        settings->timeout = quint32(ui->timeoutBox->value());
        // No selection is index -1 and is stored as antenna 0, the reverse of exec.
        settings->antennaIndex = quint8(ui->antennaComboBox->currentIndex() + 1);
    }
    QDialog::accept();
}
