#ifndef READTESTCONTROLLERSETTINGS_H
#define READTESTCONTROLLERSETTINGS_H

#include "readtestcontroller.h"

#include <QDialog>

class Ui_ReadTestControllerSettingsClass;

// Settings dialog of "Test Reading": attenuation, antenna, read sound, frequency plan and
// the automatic accept at the first read.
class ReadTestControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit ReadTestControllerSettings(QWidget *parent = nullptr);
    ~ReadTestControllerSettings() override;

    Ui_ReadTestControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the widgets from the record (the sound list anew each time) and runs the dialog;
    // OK has written the record.
    int exec(ReadTestController::Settings *set);
    void accept() override;

private:
    using QDialog::exec;

    Ui_ReadTestControllerSettingsClass *ui;
    ReadTestController::Settings *settings = nullptr;
};

#endif // READTESTCONTROLLERSETTINGS_H
