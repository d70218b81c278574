#ifndef CLEAREEPROMCONTROLLERSETTINGS_H
#define CLEAREEPROMCONTROLLERSETTINGS_H

#include "cleareepromcontroller.h"

#include <QDialog>

class Ui_ClearEepromControllerSettingsClass;

// Settings dialog of "Clear EEPROM": the number of the serial port.
class ClearEepromControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit ClearEepromControllerSettings(QWidget *parent = nullptr);
    ~ClearEepromControllerSettings() override;

    Ui_ClearEepromControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the spin box from the record and runs the dialog.
    int exec(ClearEepromController::Settings *set);
    // Stores "COM" and the number as the port.
    void accept() override;

private:
    using QDialog::exec;

    Ui_ClearEepromControllerSettingsClass *ui;
    ClearEepromController::Settings *settings = nullptr;
};

#endif // CLEAREEPROMCONTROLLERSETTINGS_H
