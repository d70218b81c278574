#ifndef FLASHINGDIALOG_H
#define FLASHINGDIALOG_H

#include "bossacontroller.h"
#include "sambacontroller.h"

#include <QDialog>
#include <QString>

class Ui_FlashingDialogClass;

// Settings dialog of the two flashing steps: the program, its connection and the boot loader
// image, and the one row of its own that each has (BOSSA's verification, SAM-BA's board
// type); the other's row is hidden.
class FlashingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FlashingDialog(QWidget *parent = nullptr);
    ~FlashingDialog() override;

    Ui_FlashingDialogClass *form() const { return ui; }

    // Fills the widgets from the record and runs the dialog.
    int edit(BossaController::Settings *set);
    int edit(SamBaController::Settings *set);
    // Writes the fields back unchecked; the step's check judges them.
    void accept() override;

private slots:
    void openExecutable();
    void openBootloaderFile();

private:
    // What names the program in the dialog, and its first size.
    struct Program
    {
        QString title;
        QString exeLabel;
        QString chooserTitle;
        int height;
    };
    // The record's fields behind the rows; a null one has no row.
    struct Rows
    {
        QString *exe = nullptr;
        QString *connection = nullptr;
        QString *boardType = nullptr;
        QString *bootloader = nullptr;
        bool *verify = nullptr;
    };
    int edit(const Program &program, const Rows &fields);

    Ui_FlashingDialogClass *ui;
    Rows rows;
    QString chooserTitle;
    bool sized = false;
};

#endif // FLASHINGDIALOG_H
