#ifndef QZATZATABOUTDIALOG_H
#define QZATZATABOUTDIALOG_H

#include <QDialog>

class Ui_QzatZatAboutDialogClass;

// The reader library's about window with its logo.
class QzatZatAboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit QzatZatAboutDialog(QWidget *parent = nullptr);
    ~QzatZatAboutDialog() override;

private:
    Ui_QzatZatAboutDialogClass *ui;
};

#endif // QZATZATABOUTDIALOG_H
