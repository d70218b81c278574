#ifndef MOXREFLECTEDPOWERSETTINGSCONTROLLERSETTINGS_H
#define MOXREFLECTEDPOWERSETTINGSCONTROLLERSETTINGS_H

#include "moxreflectedpowersettingscontroller.h"

#include <QDialog>

class Ui_MoxReflectedPowerSettingsControllerSettingsClass;

// Settings dialog of "Assign Reflected Power Settings".
class MoxReflectedPowerSettingsControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit MoxReflectedPowerSettingsControllerSettings(QWidget *parent = nullptr);
    ~MoxReflectedPowerSettingsControllerSettings() override;

    Ui_MoxReflectedPowerSettingsControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the spin boxes from the record and runs the dialog; an accepted dialog has
    // written the record.
    int exec(MoxReflectedPowerSettingsController::Settings *set);
    // Writes the three values into the record; checks nothing.
    void accept() override;

private:
    using QDialog::exec;

    Ui_MoxReflectedPowerSettingsControllerSettingsClass *ui;
    MoxReflectedPowerSettingsController::Settings *settings = nullptr;
};

#endif // MOXREFLECTEDPOWERSETTINGSCONTROLLERSETTINGS_H
