#ifndef SETTINGSCONTROLLERSETTINGS_H
#define SETTINGSCONTROLLERSETTINGS_H

#include "settingscontroller.h"

#include <QDialog>

class Ui_SettingsControllerSettingsClass;

// Settings dialog of "Set Settings Permanent": attenuation, and the MOX link frequency and
// EPC size, each with its switch.
class SettingsControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsControllerSettings(QWidget *parent = nullptr);
    ~SettingsControllerSettings() override;

    Ui_SettingsControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the widgets from the record and runs the dialog; an accepted dialog has written
    // the record.
    int exec(SettingsController::Settings *set);
    // Writes every widget value into the record; checks nothing.
    void accept() override;

private:
    using QDialog::exec;

    Ui_SettingsControllerSettingsClass *ui;
    SettingsController::Settings *settings = nullptr;
};

#endif // SETTINGSCONTROLLERSETTINGS_H
