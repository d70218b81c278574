#ifndef ANSWERINGDIALOGS_H
#define ANSWERINGDIALOGS_H

#include "sorvane.h"
#include "sorvanedialogs.h"

#include <QString>
#include <QStringList>

#include <functional>

// Answers the application object's own questions without a screen: the file dialogs from a
// list, the task selection as given, the run settings through a callback, every question as
// answerYes says (or on the screen), the report's folder dialog from a list, and every box
// recorded as "title: text" (the report's folder dialog as "caption: start folder").
class AnsweringDialogs : public SorvaneDialogs
{
public:
    QStringList files; // answers to the file dialogs, in order; empty when none is left
    QStringList selection; // what the graph creation dialog returns (always accepted)
    QStringList lastPreselection; // what the graph creation dialog was last filled with
    bool answerYes = true;
    bool questionsOnScreen = false; // the questions as the program shows them, after onQuestion
    std::function<bool(Sorvane::Settings *)> onSettings; // true: accepted; null: cancelled
    std::function<void(const QString &title)> onInformation; // after an information box
    std::function<void(const QString &title)> onQuestion; // while a question is open
    QStringList folders; // the report's folder choices, in order; cancelled when none is left
    bool reportOnScreen = false; // the report's box and folder dialog as the program shows them
    QStringList boxes;

    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override;
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override;
    bool question(QWidget *, const QString &title, const QString &text) override;
    void critical(QWidget *, const QString &title, const QString &text) override;
    void information(QWidget *, const QString &title, const QString &text) override;
    bool selectTasks(QWidget *, const QStringList &, const QStringList &preselection,
                     QStringList *chosen) override;
    bool editSettings(SorvaneSettings *, Sorvane::Settings *settings) override;
    void reportError(const QString &title, const QString &text) override;
    QString reportFolder(const QString &caption, const QString &folder) override;
};

#endif // ANSWERINGDIALOGS_H
