/*
 * Edits the program path, the result question and the station's password in one dialog, though
 * they go to two places: the first two into the caller's record, the password into the station's
 * settings. exec() fills the widgets and remembers the password it showed; accept() compares
 * against that to decide whether anything must be stored.
 */
#include "quilloncontrollersettings.h"
#include "ui_quilloncontrollersettings.h"

#include "sorvaneresources.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

QuillonControllerSettings::QuillonControllerSettings(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_QuillonControllerSettingsClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
    // Only what the program takes on its command line can be typed.
    ui->passwordLineEdit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[\\x20-\\x7E]*")), ui->passwordLineEdit));
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QuillonControllerSettings::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QuillonControllerSettings::reject);
    connect(ui->openQuillonButton, &QToolButton::clicked, this,
            &QuillonControllerSettings::openQuillonExecutable);
}

QuillonControllerSettings::~QuillonControllerSettings()
{
    delete ui;
}

int QuillonControllerSettings::exec(QuillonController::Settings *set)
{
    settings = set;
    ui->quillonPathLineEdit->setText(set->path);
    ui->queryResultCheckBox->setChecked(set->querySuccess);
    // If the settings cannot be read this is empty too; an untouched field then still matches and
    // overwrites nothing.
    shownPassword = QuillonController::stationPassword();
    ui->passwordLineEdit->setText(shownPassword);
    // accept() runs inside this call and needs shownPassword, so the clearing has to wait until it
    // returns.
    const int result = QDialog::exec();
    // Nothing of the password stays in the dialog between uses.
    ui->passwordLineEdit->clear();
    shownPassword.clear();
    return result;
}

void QuillonControllerSettings::accept()
{
    const QString password = ui->passwordLineEdit->text();
    // Storing only a changed password lets an operator without rights to the station's settings
    // still alter the path or the check box. Emptying the field is a change as well and stores an
    // empty password.
    if (password != shownPassword) {
        if (!QuillonController::storeStationPassword(password)) {
            QMessageBox::warning(this, tr("Access Password"),
                                 tr("The access password could not be stored in the station's "
                                    "settings. Storing it may need administrator rights."));
            // Returns before the record is touched, so a failed store leaves both the record and
            // the operator's entries as they were.
            return;
        }
        shownPassword = password;
    }
    if (settings) {
        settings->path = ui->quillonPathLineEdit->text();
        settings->querySuccess = ui->queryResultCheckBox->isChecked();
    }
    QDialog::accept();
}

void QuillonControllerSettings::openQuillonExecutable()
{
    const QString current = ui->quillonPathLineEdit->text();
    // Starts in the folder of the current program: /opt/tools/app opens /opt/tools. Without a path
    // it starts at the root.
    const QString start = current.isEmpty() ? QDir::rootPath() : QFileInfo(current).absolutePath();
    QString filter = tr("Executeable (*.exe)");
#ifndef Q_OS_WIN
    // Where the program runs, programs carry no ".exe"; the named filter stays first.
    filter += QStringLiteral(";;") + tr("All files (*)");
#endif
    // A cancelled file dialog returns an empty string, and the path already entered is then kept.
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Quillon"), start, filter);
    if (!chosen.isEmpty())
        ui->quillonPathLineEdit->setText(chosen);
}
