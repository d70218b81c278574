#ifndef MOXHIDDENSETTINGSCONTROLLERSETTINGS_H
#define MOXHIDDENSETTINGSCONTROLLERSETTINGS_H

#include "moxhiddensettingscontroller.h"

#include <QDialog>

class Ui_MoxHiddenSettingsControllerSettingsClass;

// Settings dialog of "Assign Hidden Settings".
class MoxHiddenSettingsControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit MoxHiddenSettingsControllerSettings(QWidget *parent = nullptr);
    ~MoxHiddenSettingsControllerSettings() override;

    Ui_MoxHiddenSettingsControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the widgets from the record and runs the dialog; an accepted dialog has written
    // the record.
    int exec(MoxHiddenSettingsController::Settings *set);
    // Writes every widget value into the record; checks nothing.
    void accept() override;

private:
    using QDialog::exec;

    Ui_MoxHiddenSettingsControllerSettingsClass *ui;
    MoxHiddenSettingsController::Settings *settings = nullptr;
};

#endif // MOXHIDDENSETTINGSCONTROLLERSETTINGS_H
