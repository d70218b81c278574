#include "sorvanedialogs.h"

#include "graphcreationdialog.h"
#include "sorvanesettings.h"

#include <QFileDialog>
#include <QMessageBox>

SorvaneDialogs::~SorvaneDialogs() = default;

QString SorvaneDialogs::saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                     const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, folder, filter);
}

QString SorvaneDialogs::openFileName(QWidget *parent, const QString &title, const QString &folder,
                                     const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

bool SorvaneDialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes)
            == QMessageBox::Yes;
}

void SorvaneDialogs::critical(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

void SorvaneDialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

bool SorvaneDialogs::selectTasks(QWidget *parent, const QStringList &catalogue,
                                 const QStringList &preselection, QStringList *selection)
{
    GraphCreationDialog dialog(catalogue, preselection, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *selection = dialog.selectedTasks();
    return true;
}

bool SorvaneDialogs::editSettings(SorvaneSettings *dialog, RunSettings *settings)
{
    return dialog->exec(settings) == QDialog::Accepted;
}
