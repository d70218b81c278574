/*
 * Turns the stored port name into a spin box number and back. exec() keeps the record's pointer
 * and accept() writes through it, so the record must outlive the dialog's run; Cancel leaves it
 * unchanged.
 */
#include "cleareepromcontrollersettings.h"
#include "ui_cleareepromcontrollersettings.h"

#include "sorvaneresources.h"

ClearEepromControllerSettings::ClearEepromControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_ClearEepromControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this,
            &ClearEepromControllerSettings::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this,
            &ClearEepromControllerSettings::reject);
}

ClearEepromControllerSettings::~ClearEepromControllerSettings()
{
    delete ui;
}

int ClearEepromControllerSettings::exec(ClearEepromController::Settings *set)
{
    settings = set;
    int number = 0;
    if (!set->readerPort.isEmpty()) {
        bool ok = false;
        // Skips the three letters of the prefix: "COM12" gives 12, while "COMx" fails to convert
        // and gives 0.
        number = set->readerPort.mid(3).toInt(&ok, 10);
        if (!ok)
            number = 0;
    }
    // Below the minimum shows the minimum.
    ui->readerPortSpinBox->setValue(number);
    return QDialog::exec();
}

void ClearEepromControllerSettings::accept()
{
    // text() includes the spin box's prefix, which value() would lose.
    if (settings)
        settings->readerPort = ui->readerPortSpinBox->text();
    QDialog::accept();
}
