/*
 * Builds the default program path, tests paths and runs the file chooser for the flashing dialogs.
 * It keeps no state; a choice goes straight into the line edit it was given.
 */
#include "flashingpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

QString FlashingPaths::defaultProgram(const QString &folder, const QString &file)
{
    return QCoreApplication::applicationDirPath() + QDir::separator() + folder + QDir::separator()
            + file;
}

bool FlashingPaths::isFile(const QString &path)
{
    // A folder gives false too, as does a path that does not exist.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void FlashingPaths::chooseFile(QWidget *dialog, QLineEdit *edit, const QString &title,
                               const QString &filter, const QString &startFolder)
{
    const QString current = edit->text();
    // A path of "/opt/tools/flash" opens the chooser in "/opt/tools"; a relative path is resolved
    // against the working directory.
    const QString start = current.isEmpty() ? startFolder : QFileInfo(current).absolutePath();
#ifdef Q_OS_WIN
    const QString filters = filter;
#else
    // Where the program runs, its tools carry no ".exe"; the named filter stays first.
    const QString filters = filter + QStringLiteral(";;")
            + QCoreApplication::translate("FlashingPaths", "All files (*)");
#endif
    const QString chosen = QFileDialog::getOpenFileName(dialog, title, start, filters);
    // Cancelling returns an empty string, and the path already in the field then stays.
    if (!chosen.isEmpty())
        edit->setText(chosen);
}
