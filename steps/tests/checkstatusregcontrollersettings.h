#ifndef CHECKSTATUSREGCONTROLLERSETTINGS_H
#define CHECKSTATUSREGCONTROLLERSETTINGS_H

#include "checkstatusregcontroller.h"

#include <QDialog>

class Ui_CheckStatusRegControllerSettingsClass;

// Settings dialog of "Check Status Register": whether a register of zero passes unasked.
class CheckStatusRegControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit CheckStatusRegControllerSettings(QWidget *parent = nullptr);
    ~CheckStatusRegControllerSettings() override;

    Ui_CheckStatusRegControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the box from the record and runs the dialog; OK has written the record.
    int exec(CheckStatusRegController::Settings *set);
    void accept() override;

private:
    using QDialog::exec;

    Ui_CheckStatusRegControllerSettingsClass *ui;
    CheckStatusRegController::Settings *settings = nullptr;
};

#endif // CHECKSTATUSREGCONTROLLERSETTINGS_H
