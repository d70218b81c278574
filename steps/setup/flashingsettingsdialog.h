#ifndef FLASHINGSETTINGSDIALOG_H
#define FLASHINGSETTINGSDIALOG_H

#include <QDialog>
#include <QLineEdit>
#include <QString>

class QDialogButtonBox;

// What the settings dialogs of the two flashing steps share beneath their own forms: the rows
// of the program, its connection and the boot loader image, filled from the record and written
// back into it unchecked (the step's check judges them), and the choosers of the two files.
class FlashingSettingsDialog : public QDialog
{
    Q_OBJECT
protected:
    // The shared rows of the form.
    struct Rows
    {
        QLineEdit *exe;
        QLineEdit *connection;
        QLineEdit *bootloader;
    };

    explicit FlashingSettingsDialog(QWidget *parent);

    // Once the form is built: its shared rows, and OK to accept(), Cancel to reject().
    void useForm(const Rows &rows, QDialogButtonBox *buttons);
    // The shared rows from the record, and back into it; both records name them alike.
    template<class Record>
    void fill(const Record &record)
    {
        rows.exe->setText(record.exe);
        rows.connection->setText(record.connection);
        rows.bootloader->setText(record.bootloader);
    }
    template<class Record>
    void store(Record *record) const
    {
        record->exe = rows.exe->text();
        record->connection = rows.connection->text();
        record->bootloader = rows.bootloader->text();
    }

    // The program starts in the root folder, the image in the home folder, while its row is
    // empty.
    void chooseProgram(const QString &caption);
    void chooseBootloader();

private:
    Rows rows{};
};

#endif // FLASHINGSETTINGSDIALOG_H
