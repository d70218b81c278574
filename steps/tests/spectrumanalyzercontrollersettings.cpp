/*
 * Carries a measurement record into the widgets of a modal dialog and, when the operator accepts,
 * back into the same record. exec() keeps the caller's pointer and fills the widgets; accept()
 * writes through that pointer before it closes the dialog. Values pass through spin box ranges and
 * list positions on the way, so accepting can change a value the widgets could not show.
 */
#include "spectrumanalyzercontrollersettings.h"
#include "ui_spectrumanalyzercontrollersettings.h"

namespace {

// An unsigned value beyond an int spin box's range shows at the box's end, not wrapped.
int boxValue(quint32 value, const QSpinBox *box)
{
    // Compared unsigned: with a maximum of 1000, 3000000000 gives 1000, while a plain int cast
    // would turn negative.
    return int(qMin<quint32>(value, quint32(box->maximum())));
}

} // namespace

SpectrumAnalyzerControllerSettings::SpectrumAnalyzerControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_SpectrumAnalyzerControllerSettingsClass)
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this,
            &SpectrumAnalyzerControllerSettings::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

SpectrumAnalyzerControllerSettings::~SpectrumAnalyzerControllerSettings()
{
    delete ui;
}

int SpectrumAnalyzerControllerSettings::exec(SpectrumAnalyzerController::Settings *set)
{
    // Kept for accept(), so the record must outlive the dialog's run.
    settings = set;
    // "COM" and a number; whatever the first three characters are, the rest is the number.
    int port = 0;
    if (!set->specciPort.isEmpty()) {
        bool ok = false;
        // "COM7" gives 7; text without a valid number after the third character gives 0.
        port = set->specciPort.mid(3).toInt(&ok, 10);
        if (!ok)
            port = 0;
    }
    ui->specciPortSpinBox->setValue(port);
    ui->refLevelSpinBox->setValue(set->refLevel);
    ui->centerFrequSpinBox->setValue(set->centerFrequ);
    ui->spanFrequSpinBox->setValue(set->span);
    ui->markerFrequSpinBox->setValue(set->markerFrequ);
    // A value that names no item leaves its list without a selection.
    ui->attenuatorComboBox->setCurrentIndex(int(set->attenuator) / 10 - 1);
    // Integer division: 5 selects item 0 and 10 item 1, while 7 also lands on item 0 and is saved
    // as 5 on accept.
    ui->divisionComboBox->setCurrentIndex(int(set->division) / 5 - 1);
    ui->bandwidthSpinBox->setValue(boxValue(set->bandwidth, ui->bandwidthSpinBox));
    ui->attenuationSpinBox->setValue(set->attenuation);
    ui->timeoutSpinBox->setValue(boxValue(set->timeout, ui->timeoutSpinBox));
    ui->antennaComboBox->setCurrentIndex(int(set->antennaIndex) - 1);
    ui->testPatternComboBox->setCurrentIndex(set->testPattern > 3 ? -1 : int(set->testPattern));
    ui->testFrequencyComboBox->setCurrentIndex(set->testFrequency > 1 ? -1
                                                                      : int(set->testFrequency));
    return QDialog::exec();
}

void SpectrumAnalyzerControllerSettings::accept()
{
    if (settings) {
        // text() includes the box's prefix and suffix, which value() would drop.
        settings->specciPort = ui->specciPortSpinBox->text();
        settings->refLevel = ui->refLevelSpinBox->value();
        settings->centerFrequ = ui->centerFrequSpinBox->value();
        settings->span = ui->spanFrequSpinBox->value();
        settings->markerFrequ = ui->markerFrequSpinBox->value();
        // Item 1 gives 20; without a selection the index is -1 and 0 is stored, as for the
        // division and the antenna.
        settings->attenuator = quint8((ui->attenuatorComboBox->currentIndex() + 1) * 10);
        settings->division = quint8((ui->divisionComboBox->currentIndex() + 1) * 5);
        settings->antennaIndex = quint8(ui->antennaComboBox->currentIndex() + 1);
        settings->bandwidth = quint32(ui->bandwidthSpinBox->value());
        settings->attenuation = quint16(ui->attenuationSpinBox->value());
        settings->timeout = quint32(ui->timeoutSpinBox->value());
        // No selection gives the all-ones value, which the run treats as "send nothing".
        settings->testPattern = quint32(ui->testPatternComboBox->currentIndex());
        settings->testFrequency = quint32(ui->testFrequencyComboBox->currentIndex());
    }
    // Comes last because it ends exec(), whose caller then reads the record.
    QDialog::accept();
}
