/*
 * Stands in for the program's dialogs: answers come from lists, flags and callbacks that the test
 * sets beforehand, and messages are collected in boxes. Both file dialogs take from the same list,
 * so the test has to queue paths in the order the dialogs will open, saving and opening mixed.
 * Where a switch asks for the real dialog, the call goes on to SorvaneDialogs.
 */
#include "answeringdialogs.h"

QString AnsweringDialogs::saveFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString AnsweringDialogs::openFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return files.isEmpty() ? QString() : files.takeFirst();
}

bool AnsweringDialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    // Recorded before the callback runs, so onQuestion already finds the text in boxes, even for a
    // question shown on screen.
    boxes << title + QStringLiteral(": ") + text;
    if (onQuestion)
        onQuestion(title);
    if (questionsOnScreen)
        return SorvaneDialogs::question(parent, title, text);
    return answerYes;
}

void AnsweringDialogs::critical(QWidget *, const QString &title, const QString &text)
{
    boxes << title + QStringLiteral(": ") + text;
}

void AnsweringDialogs::information(QWidget *, const QString &title, const QString &text)
{
    boxes << title + QStringLiteral(": ") + text;
    if (onInformation)
        onInformation(title);
}

bool AnsweringDialogs::selectTasks(QWidget *, const QStringList &, const QStringList &preselection,
                                   QStringList *chosen)
{
    lastPreselection = preselection;
    *chosen = selection;
    return true;
}

bool AnsweringDialogs::editSettings(SorvaneSettings *, Sorvane::Settings *settings)
{
    return onSettings ? onSettings(settings) : false;
}

void AnsweringDialogs::reportError(const QString &title, const QString &text)
{
    // Unlike a question, a report shown on screen is not recorded in boxes.
    if (reportOnScreen)
        return SorvaneDialogs::reportError(title, text);
    boxes << title + QStringLiteral(": ") + text;
}

QString AnsweringDialogs::reportFolder(const QString &caption, const QString &folder)
{
    if (reportOnScreen)
        return SorvaneDialogs::reportFolder(caption, folder);
    boxes << caption + QStringLiteral(": ") + folder;
    return folders.isEmpty() ? QString() : folders.takeFirst();
}
