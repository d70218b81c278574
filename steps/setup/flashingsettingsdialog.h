#ifndef FLASHINGSETTINGSDIALOG_H
#define FLASHINGSETTINGSDIALOG_H

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLineEdit;

// What the settings dialogs of the two flashing steps share beneath their own forms: the rows
// of the program, its connection and the boot loader image, filled from the record and written
// back into it unchecked (the step's check judges them), and the choosers of the two files.
class FlashingSettingsDialog : public QDialog
{
    Q_OBJECT
protected:
    // The shared rows of the form, and the record's fields behind them.
    struct Rows
    {
        QLineEdit *exe;
        QLineEdit *connection;
        QLineEdit *bootloader;
    };
    struct Fields
    {
        QString *exe;
        QString *connection;
        QString *bootloader;
    };

    explicit FlashingSettingsDialog(QWidget *parent);

    // Once the form is built: its shared rows, and OK to accept(), Cancel to reject().
    void useForm(const Rows &rows, QDialogButtonBox *buttons);
    // Fills the shared rows from the fields and runs the dialog.
    int execOn(const Fields &fields);
    // Writes the shared rows into the fields of the last execOn; false before the first.
    bool writeBack();

    // The program starts in the root folder, the image in the home folder, while its row is
    // empty.
    void chooseProgram(const QString &caption);
    void chooseBootloader();

private:
    Rows rows{};
    Fields fields{};
};

#endif // FLASHINGSETTINGSDIALOG_H
