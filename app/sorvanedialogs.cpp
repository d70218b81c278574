/*
 * Each question runs as a modal Qt dialog with its own event loop, so a call blocks its caller
 * until the operator answers while timers and other events still reach the program. Nothing is
 * kept between calls; answers go back as return values or through the caller's pointers.
 */
#include "sorvanedialogs.h"

#include "graphcreationdialog.h"
#include "sorvanesettings.h"

#include <QFileDialog>
#include <QMessageBox>

QString SorvaneDialogs::saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                     const QString &filter)
{
    // Qt itself asks before an existing file is chosen, so a returned name may belong to a file
    // already there.
    return QFileDialog::getSaveFileName(parent, title, folder, filter);
}

QString SorvaneDialogs::openFileName(QWidget *parent, const QString &title, const QString &folder,
                                     const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

bool SorvaneDialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    // Escape counts as No, the only button with a rejecting role, while Enter takes the default
    // Yes.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes)
            == QMessageBox::Yes;
}

void SorvaneDialogs::critical(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

void SorvaneDialogs::reportError(const QString &title, const QString &text)
{
    // A box of its own, apart from critical(): a stand-in answers the report's questions
    // apart from the application's.
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

QString SorvaneDialogs::reportFolder(const QString &caption, const QString &folder)
{
    QFileDialog dialog(nullptr, caption, folder);
    dialog.setFileMode(QFileDialog::Directory);
    // Takes effect only in Directory mode, set just above.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void SorvaneDialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

bool SorvaneDialogs::selectTasks(QWidget *parent, const QStringList &catalogue,
                                 const QStringList &preselection, QStringList *selection)
{
    GraphCreationDialog dialog(catalogue, preselection, parent);
    // A cancel returns before selection is written, so the caller's list keeps its content.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *selection = dialog.selectedTasks();
    return true;
}

bool SorvaneDialogs::editSettings(SorvaneSettings *dialog, Sorvane::Settings *settings)
{
    // The dialog stays the caller's and is not deleted here, unlike the one selectTasks builds on
    // the stack.
    return dialog->exec(settings) == QDialog::Accepted;
}
