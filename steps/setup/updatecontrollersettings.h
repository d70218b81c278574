#ifndef UPDATECONTROLLERSETTINGS_H
#define UPDATECONTROLLERSETTINGS_H

#include "updatecontroller.h"

#include <QDialog>

class Ui_UpdateControllerSettingsClass;

// Settings dialog of "Update": the image file and whether it is a boot loader.
class UpdateControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit UpdateControllerSettings(QWidget *parent = nullptr);
    ~UpdateControllerSettings() override;

    Ui_UpdateControllerSettingsClass *form() const { return ui; }
    // Where the file dialog starts while the path field is empty.
    static QString defaultFirmwareFolder();

public slots:
    // Fills the widgets from the record and runs the dialog; an accepted dialog has written
    // the record.
    int exec(UpdateController::Settings *set);
    // Writes the record as entered; the step's check judges it.
    void accept() override;
    void openFirmwareFile();

private:
    using QDialog::exec;

    Ui_UpdateControllerSettingsClass *ui;
    UpdateController::Settings *settings = nullptr;
};

#endif // UPDATECONTROLLERSETTINGS_H
