#include "qzatzataboutdialog.h"
#include "ui_qzatzataboutdialog.h"

QzatZatAboutDialog::QzatZatAboutDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_QzatZatAboutDialogClass)
{
    // The logo lives in this static library's own resource tree; referencing it here links
    // it in, so users of the dialog need not register it themselves.
    Q_INIT_RESOURCE(qzatzataboutdialog);
    ui->setupUi(this);
}

QzatZatAboutDialog::~QzatZatAboutDialog()
{
    delete ui;
}
