/*
 * Edits the pattern, step time and output mask of the step's record. exec spreads the mask over 32
 * boxes and keeps the record's pointer; accept gathers the boxes into a mask again, so both must
 * use the same bit order. Cancel writes nothing.
 */
#include "gpotestcontrollersettings.h"
#include "ui_gpotestcontrollersettings.h"

#include "sorvaneresources.h"

GpoTestControllerSettings::GpoTestControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_GpoTestControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &GpoTestControllerSettings::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (int n = 0; n < 32; ++n)
        levelBoxes.append(findChild<QCheckBox *>(QStringLiteral("gpio%1LevelBox").arg(n)));
}

GpoTestControllerSettings::~GpoTestControllerSettings()
{
    delete ui;
}

int GpoTestControllerSettings::exec(GpoTestController::Settings *set)
{
    settings = set;
    ui->gpoModeComboBox->setCurrentIndex(set->gpoMode);
    // The cap comes before the cast, as a value above INT_MAX would turn negative: 4294967295
    // becomes 9999999.
    ui->testTimeSpinBox->setValue(int(qMin<quint32>(set->testTime, 9999999)));
    for (int n = 0; n < 32; ++n)
        levelBoxes.at(n)->setChecked(set->gpoMask & (quint32(1) << n));
    return QDialog::exec();
}

void GpoTestControllerSettings::accept()
{
    if (settings) {
        settings->gpoMode = quint8(ui->gpoModeComboBox->currentIndex());
        settings->testTime = quint32(ui->testTimeSpinBox->value());
        quint32 mask = 0;
        // Boxes 0 and 3 ticked give 1 + 8 = 9.
        for (int n = 0; n < 32; ++n) {
            if (levelBoxes.at(n)->isChecked())
                mask |= quint32(1) << n;
        }
        settings->gpoMask = mask;
    }
    QDialog::accept();
}
