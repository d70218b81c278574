#ifndef SORVANEDIALOGS_H
#define SORVANEDIALOGS_H

#include "documentationcontroller.h"
#include "sorvane.h"

#include <QString>
#include <QStringList>

class QWidget;
class SorvaneSettings;

// The questions the application object asks the operator: file dialogs, message boxes and
// the graph creation dialog, and the report record's questions. The default asks on the
// screen; a stand-in can answer without one (tests, automation).
class SorvaneDialogs : public ReportQuestions
{
public:
    // The chosen file, empty when cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &filter);
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &filter);
    // Yes/No with Yes as default; true for Yes.
    virtual bool question(QWidget *parent, const QString &title, const QString &text);
    virtual void critical(QWidget *parent, const QString &title, const QString &text);
    virtual void information(QWidget *parent, const QString &title, const QString &text);
    // The graph creation dialog over catalogue, pre-filled with preselection. False when it
    // was not accepted; else selection holds the entries chosen, in order.
    virtual bool selectTasks(QWidget *parent, const QStringList &catalogue,
                             const QStringList &preselection, QStringList *selection);
    // The global settings dialog over the run settings; true when it was accepted.
    virtual bool editSettings(SorvaneSettings *dialog, Sorvane::Settings *settings);
    // When the report file cannot be written: the box and the "Save Log" folder dialog,
    // both without parent.
    void reportError(const QString &title, const QString &text) override;
    QString reportFolder(const QString &caption, const QString &folder) override;
};

#endif // SORVANEDIALOGS_H
