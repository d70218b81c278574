#include "flashingpaths.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>

QDir FlashingPaths::programDir()
{
    return QDir(QCoreApplication::applicationDirPath());
}

QString FlashingPaths::defaultProgram(const QString &folder, const QString &file)
{
    return QCoreApplication::applicationDirPath() + QDir::separator() + folder + QDir::separator()
            + file;
}

bool FlashingPaths::isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString FlashingPaths::loadText(QSettings *graph, const QString &key, const QString &fallback)
{
    const QString value = graph->value(key).toString();
    return value.isEmpty() ? fallback : value;
}

QString FlashingPaths::loadPath(QSettings *graph, const QString &key, const QDir &base,
                                const QString &fallback)
{
    const QString value = graph->value(key).toString();
    return value.isEmpty() ? fallback : QDir::cleanPath(base.absoluteFilePath(value));
}

void FlashingPaths::storeText(QSettings *graph, const QString &key, const QString &value)
{
    if (value.isEmpty())
        graph->remove(key);
    else
        graph->setValue(key, value);
}

void FlashingPaths::storePath(QSettings *graph, const QString &key, const QString &path,
                              const QDir &base)
{
    storeText(graph, key, path.isEmpty() ? QString() : base.relativeFilePath(path));
}

void FlashingPaths::chooseFile(QWidget *dialog, QLineEdit *edit, const QString &title,
                               const QString &filter, const QString &startFolder)
{
    const QString current = edit->text();
    const QString start = current.isEmpty() ? startFolder : QFileInfo(current).absolutePath();
#ifdef Q_OS_WIN
    const QString filters = filter;
#else
    // Where the program runs, its tools carry no ".exe"; the named filter stays first.
    const QString filters = filter + QStringLiteral(";;")
            + QCoreApplication::translate("FlashingPaths", "All files (*)");
#endif
    const QString chosen = QFileDialog::getOpenFileName(dialog, title, start, filters);
    if (!chosen.isEmpty())
        edit->setText(chosen);
}
