/*
 * Passes the questions and messages of a trace export on to Qt's modal dialogs, so a call returns
 * only after the operator has answered.
 */
#include "qzattraceexportdialogs.h"

#include <QFileDialog>
#include <QMessageBox>

// Virtual, because the trace model deletes its dialogs through a pointer to this class.
QzatTraceExportDialogs::~QzatTraceExportDialogs() = default;

QString QzatTraceExportDialogs::saveFileName(QWidget *parent, const QString &title,
                                             const QString &proposedName, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, proposedName, filter);
}

void QzatTraceExportDialogs::critical(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text);
}

void QzatTraceExportDialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}
