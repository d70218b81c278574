#ifndef MOXANTENNACOUNTSETTINGSCONTROLLERSETTINGS_H
#define MOXANTENNACOUNTSETTINGSCONTROLLERSETTINGS_H

#include "moxantennacountsettingscontroller.h"

#include <QDialog>

class Ui_MoxAntennaCountSettingsControllerSettingsClass;

// Settings dialog of "Assign Antenna Count Settings".
class MoxAntennaCountSettingsControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit MoxAntennaCountSettingsControllerSettings(QWidget *parent = nullptr);
    ~MoxAntennaCountSettingsControllerSettings() override;

    Ui_MoxAntennaCountSettingsControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the spin box from the record and runs the dialog; an accepted dialog has written
    // the record.
    int exec(MoxAntennaCountSettingsController::Settings *set);
    // Writes the count into the record; checks nothing.
    void accept() override;

private:
    using QDialog::exec;

    Ui_MoxAntennaCountSettingsControllerSettingsClass *ui;
    MoxAntennaCountSettingsController::Settings *settings = nullptr;
};

#endif // MOXANTENNACOUNTSETTINGSCONTROLLERSETTINGS_H
