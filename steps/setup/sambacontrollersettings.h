#ifndef SAMBACONTROLLERSETTINGS_H
#define SAMBACONTROLLERSETTINGS_H

#include "flashingsettingsdialog.h"
#include "sambacontroller.h"

class Ui_SamBaControllerSettingsClass;

// Settings dialog of "Flashing with SAM-BA": program, connection, board type and image.
class SamBaControllerSettings : public FlashingSettingsDialog
{
    Q_OBJECT
public:
    explicit SamBaControllerSettings(QWidget *parent = nullptr);
    ~SamBaControllerSettings() override;

    Ui_SamBaControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the widgets from the record and runs the dialog.
    int exec(SamBaController::Settings *set);
    // Writes the four fields back unchecked; the step's check judges them.
    void accept() override;
    void openSamBaExecutable();
    void openBootloaderFile();

private:
    using QDialog::exec;

    Ui_SamBaControllerSettingsClass *ui;
    SamBaController::Settings *settings = nullptr;
};

#endif // SAMBACONTROLLERSETTINGS_H
