#ifndef GPOTESTCONTROLLERSETTINGS_H
#define GPOTESTCONTROLLERSETTINGS_H

#include "gpotestcontroller.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class Ui_GpoTestControllerSettingsClass;

// Settings dialog of "GPO Test": pattern, time per pattern step, and one box per output.
class GpoTestControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit GpoTestControllerSettings(QWidget *parent = nullptr);
    ~GpoTestControllerSettings() override;

    Ui_GpoTestControllerSettingsClass *form() const { return ui; }
    // Entry n is the box of output n.
    QList<QCheckBox *> levelBoxes;

public slots:
    // Fills the widgets from the record and runs the dialog; OK has written the record.
    int exec(GpoTestController::Settings *set);
    void accept() override;

private:
    using QDialog::exec;

    Ui_GpoTestControllerSettingsClass *ui;
    GpoTestController::Settings *settings = nullptr;
};

#endif // GPOTESTCONTROLLERSETTINGS_H
