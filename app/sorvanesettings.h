#ifndef SORVANESETTINGS_H
#define SORVANESETTINGS_H

#include "sorvane.h"

#include <QDialog>

class Ui_SorvaneSettingsClass;

// The modal dialog over the run settings of the open graph: report folder, pauses, the base
// reader connection with replug detection, and hardware power control. It writes an accepted
// input straight into the record given to exec(); a cancelled or invalid one writes nothing.
class SorvaneSettings : public QDialog
{
    Q_OBJECT
public:
    explicit SorvaneSettings(QWidget *parent = nullptr);
    ~SorvaneSettings() override;

public slots:
    // Fills the form from set and runs the dialog; 1 when accepted, 0 when cancelled.
    int exec(Sorvane::Settings *set);
    // Checks the TCP address first; when valid, writes the form into the record and closes.
    void accept() override;
    void openReportPath();

protected:
    // The folder the operator picks, empty when cancelled.
    virtual QString chooseFolder(const QString &startFolder);

private:
    using QDialog::exec;

    Ui_SorvaneSettingsClass *ui;
    Sorvane::Settings *settings = nullptr;
};

#endif // SORVANESETTINGS_H
