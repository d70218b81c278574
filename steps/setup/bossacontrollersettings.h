#ifndef BOSSACONTROLLERSETTINGS_H
#define BOSSACONTROLLERSETTINGS_H

#include "bossacontroller.h"
#include "flashingsettingsdialog.h"

class Ui_BossaControllerSettingsClass;

// Settings dialog of "Flashing with BOSSA": program, port, image and verification.
class BossaControllerSettings : public FlashingSettingsDialog
{
    Q_OBJECT
public:
    explicit BossaControllerSettings(QWidget *parent = nullptr);
    ~BossaControllerSettings() override;

    Ui_BossaControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the widgets from the record and runs the dialog.
    int exec(BossaController::Settings *set);
    // Writes the four fields back unchecked; the step's check judges them.
    void accept() override;
    void openBossaExecutable();
    void openBootloaderFile();

private:
    using QDialog::exec;

    Ui_BossaControllerSettingsClass *ui;
    BossaController::Settings *settings = nullptr;
};

#endif // BOSSACONTROLLERSETTINGS_H
