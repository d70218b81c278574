#ifndef SPECTRUMANALYZERCONTROLLERSETTINGS_H
#define SPECTRUMANALYZERCONTROLLERSETTINGS_H

#include "spectrumanalyzercontroller.h"

#include <QDialog>

class Ui_SpectrumAnalyzerControllerSettingsClass;

// Settings dialog of the spectrum measurement. It refuses nothing: the step's settings check
// judges what the operator entered.
class SpectrumAnalyzerControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit SpectrumAnalyzerControllerSettings(QWidget *parent = nullptr);
    ~SpectrumAnalyzerControllerSettings() override;

    Ui_SpectrumAnalyzerControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the widgets from the record and runs the dialog; an accepted dialog has written
    // the record, a rejected one left it alone.
    int exec(SpectrumAnalyzerController::Settings *set);
    void accept() override;

private:
    using QDialog::exec;

    Ui_SpectrumAnalyzerControllerSettingsClass *ui;
    SpectrumAnalyzerController::Settings *settings = nullptr;
};

#endif // SPECTRUMANALYZERCONTROLLERSETTINGS_H
