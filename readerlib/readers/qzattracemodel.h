#ifndef QZATTRACEMODEL_H
#define QZATTRACEMODEL_H

#include "qzattracetablemodel.h"

#include <QChar>
#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;
class QzatTraceExportDialogs;

// Trace lines as rows of a table for a view: index, time, source, thread and message, the
// newest line on top, one background colour per thread, warning and error icons. The table
// can be emptied and exported as a semicolon-separated file.
class QzatTraceModel : public QObject
{
    Q_OBJECT
public:
    enum Column { IndexColumn, TimeColumn, ClassColumn, ThreadColumn, MessageColumn };

    // separator splits incoming lines into their fields: a blank or ';'. parentWidget is the
    // parent of the export's dialogs.
    explicit QzatTraceModel(QWidget *parentWidget = nullptr, QChar separator = QLatin1Char(' '),
                            QObject *parent = nullptr);
    ~QzatTraceModel() override;

    QzatTraceTableModel *model() const { return m_model; }
    QChar separator() const { return m_separator; }
    // Replaces the dialogs the export asks through; null restores the operator's dialogs.
    void setExportDialogs(std::unique_ptr<QzatTraceExportDialogs> dialogs);

public slots:
    void trace(QString message);
    void clear();
    void exportTrace();

private:
    QStringList fields(const QString &message) const;
    bool writeCsv(const QString &fileName, bool &opened) const;

    QzatTraceTableModel *m_model;
    QWidget *m_parentWidget;
    QChar m_separator;
    QMap<QString, QColor> m_threadColors;
    std::unique_ptr<QzatTraceExportDialogs> m_dialogs;
};

#endif // QZATTRACEMODEL_H
