#ifndef QZATTRACEEXPORTDIALOGS_H
#define QZATTRACEEXPORTDIALOGS_H

#include <QString>

class QWidget;

// The questions and answers of a trace export: the file dialog and the two message boxes.
// The default asks the operator; a stand-in can answer without a screen.
class QzatTraceExportDialogs
{
public:
    virtual ~QzatTraceExportDialogs();

    // The chosen file, empty when cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &proposedName,
                                 const QString &filter);
    virtual void critical(QWidget *parent, const QString &title, const QString &text);
    virtual void information(QWidget *parent, const QString &title, const QString &text);
};

#endif // QZATTRACEEXPORTDIALOGS_H
