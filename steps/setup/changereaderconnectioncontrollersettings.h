#ifndef CHANGEREADERCONNECTIONCONTROLLERSETTINGS_H
#define CHANGEREADERCONNECTIONCONTROLLERSETTINGS_H

#include "changereaderconnectioncontroller.h"

#include <QDialog>

class Ui_ChangeReaderConnectionControllerSettingsClass;

// Settings dialog of "Change Reader Connection": serial port number or TCP address and port.
class ChangeReaderConnectionControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit ChangeReaderConnectionControllerSettings(QWidget *parent = nullptr);
    ~ChangeReaderConnectionControllerSettings() override;

    Ui_ChangeReaderConnectionControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the widgets from the record and runs the dialog; an accepted dialog has written
    // the record.
    int exec(ChangeReaderConnectionController::Settings *set);
    // Checks the address and writes the record; an invalid address keeps the dialog open.
    void accept() override;

private:
    using QDialog::exec;

    Ui_ChangeReaderConnectionControllerSettingsClass *ui;
    ChangeReaderConnectionController::Settings *settings = nullptr;
};

#endif // CHANGEREADERCONNECTIONCONTROLLERSETTINGS_H
