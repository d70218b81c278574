#ifndef QUILLONCONTROLLERSETTINGS_H
#define QUILLONCONTROLLERSETTINGS_H

#include "quilloncontroller.h"

#include <QDialog>

class Ui_QuillonControllerSettingsClass;

// Settings dialog of "Quillon Test": the program, whether to ask for the result, and the
// station's access password (kept in the station's settings, not in the record).
class QuillonControllerSettings : public QDialog
{
    Q_OBJECT
public:
    explicit QuillonControllerSettings(QWidget *parent = nullptr);
    ~QuillonControllerSettings() override;

    Ui_QuillonControllerSettingsClass *form() const { return ui; }

public slots:
    // Fills the widgets from the record and the station's password, runs the dialog.
    int exec(QuillonController::Settings *set);
    // Writes the record unchecked (the step's check judges the path) and a changed password
    // to the station's settings; a password that cannot be stored keeps the dialog open.
    void accept() override;
    void openQuillonExecutable();

private:
    using QDialog::exec;

    Ui_QuillonControllerSettingsClass *ui;
    QuillonController::Settings *settings = nullptr;
    QString shownPassword;
};

#endif // QUILLONCONTROLLERSETTINGS_H
