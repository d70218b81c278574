#ifndef RFPMEASRUREMENTCONTROLLERSETTINGS_H
#define RFPMEASRUREMENTCONTROLLERSETTINGS_H

#include "rfpmeasrurementcontroller.h"

#include <QDialog>

class Ui_RFPMeasrurementControllerSettingsClass;

// Settings dialog of the reflected power sweep. It refuses nothing: the step's settings check
// judges what the operator entered.
class RFPMeasrurementControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit RFPMeasrurementControllerSettings(QWidget *parent = nullptr);
    ~RFPMeasrurementControllerSettings() override;

    Ui_RFPMeasrurementControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the widgets from the record and runs the dialog; an accepted dialog has written
    // the record, a rejected one left it alone.
    int exec(RFPMeasrurementController::Settings *set);
    void accept() override;

private:
    using QDialog::exec;

    Ui_RFPMeasrurementControllerSettingsClass *ui;
    RFPMeasrurementController::Settings *settings = nullptr;
};

#endif // RFPMEASRUREMENTCONTROLLERSETTINGS_H
