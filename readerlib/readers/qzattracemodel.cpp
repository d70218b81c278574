/*
 * Turns raw trace lines into coloured table rows and writes them out as semicolon-separated text.
 * trace() splits a line with fields(), assigns the parts to columns according to the separator and
 * hands five items to the table model. The map from thread to colour grows as threads appear and
 * is emptied together with the table. exportTrace() asks for a file through the replaceable
 * dialogs, lets writeCsv() fill it and reports the outcome through the same dialogs.
 */
#include "qzattracemodel.h"

#include "qzattracecolors.h"
#include "qzattraceexportdialogs.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStyle>

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(5, 14, 0)
// Qt 5.14 moved this flag from QString to the Qt namespace; the constant gives fields() one name
// for both.
const auto skipEmptyParts = Qt::SkipEmptyParts;
#else
const auto skipEmptyParts = QString::SkipEmptyParts;
#endif

QIcon standardIcon(QStyle::StandardPixmap pixmap)
{
    // Without a widget application there is no style to ask.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return QIcon();
    return QApplication::style()->standardIcon(pixmap);
}

// The item has no owner yet; trace() passes it to the table, which deletes it.
QStandardItem *makeItem(const QString &text, Qt::Alignment horizontal)
{
    auto *item = new QStandardItem(text);
    item->setTextAlignment(horizontal | Qt::AlignVCenter);
    return item;
}

// A field holding the separator, a quote or a line break is quoted, so that it stays one field.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// The headers must stand in the order of the Column enum, since icons and export address cells by
// it. The table is a QObject child of this object and is deleted with it.
QzatTraceModel::QzatTraceModel(QWidget *parentWidget, QChar separator, QObject *parent)
    : QObject(parent)
    , m_model(new QzatTraceTableModel({QStringLiteral("Index"), QStringLiteral("Time"),
                                       QStringLiteral("Class"), QStringLiteral("Thread"),
                                       QStringLiteral("Message")},
                                      this))
    , m_parentWidget(parentWidget)
    , m_separator(separator)
    , m_dialogs(std::make_unique<QzatTraceExportDialogs>())
{
    clear();
}

QzatTraceModel::~QzatTraceModel() = default;

void QzatTraceModel::setExportDialogs(std::unique_ptr<QzatTraceExportDialogs> dialogs)
{
    // m_dialogs is thus never null, and exportTrace() uses it without a check.
    m_dialogs = dialogs ? std::move(dialogs) : std::make_unique<QzatTraceExportDialogs>();
}

QStringList QzatTraceModel::fields(const QString &message) const
{
    // Dropping empty parts makes a run of padding blanks count as a single separator.
    QStringList parts = message.split(m_separator, skipEmptyParts, Qt::CaseSensitive);
    if (m_separator == QLatin1Char(' ') && parts.size() > 1) {
        // A module name of 25 characters or more is not padded and runs into the thread field
        // ("LongModuleName|0x1a2b|"); part them, or every later field would shift by one.
        static const QRegularExpression gluedThread(QStringLiteral("^(.+)(\\|0x[0-9a-fA-F]+\\|)$"));
        const QRegularExpressionMatch match = gluedThread.match(parts.at(1));
        if (match.hasMatch()) {
            // "12:00 Name|0x1f| - text" splits into four parts; parting the second gives the five
            // that trace() needs to recognise the blank-separated layout.
            parts[1] = match.captured(1);
            parts.insert(2, match.captured(2));
        }
    }
    return parts;
}

void QzatTraceModel::trace(QString message)
{
    const QStringList parts = fields(message);
    QString time;
    QString className;
    QString thread;
    QString text;
    if (m_separator == QLatin1Char(' ') && parts.size() > 4) {
        time = parts.at(0);
        className = parts.at(1);
        thread = parts.at(2);
        text = parts.mid(4).join(QLatin1Char(' ')); // part 3 is the "-" after the thread
    } else if (m_separator == QLatin1Char(';') && parts.size() > 3) {
        time = parts.at(0);
        className = parts.at(1);
        thread = parts.at(2);
        // The message may itself contain semicolons; its pieces are joined again with blanks, so
        // "a;b" is shown as "a b".
        text = parts.mid(3).join(QLatin1Char(' '));
    } else {
        // A line with too few parts is kept whole as the message; its other text columns stay
        // empty and it gets no thread colour.
        text = message;
    }

    QList<QStandardItem *> row;
    // The index is the row count before the insertion, padded to eight digits: the first line is
    // 00000000, and counting restarts after clear().
    row << makeItem(QStringLiteral("%1").arg(m_model->rowCount(), 8, 10, QLatin1Char('0')),
                    Qt::AlignHCenter)
        << makeItem(time, Qt::AlignHCenter) << makeItem(className, Qt::AlignLeft)
        << makeItem(thread, Qt::AlignHCenter) << makeItem(text, Qt::AlignLeft);

    if (!thread.isEmpty()) {
        // The number of threads known so far selects the next colour, so the eighth thread shares
        // the colour of the first.
        if (!m_threadColors.contains(thread))
            m_threadColors.insert(thread, traceColor(m_threadColors.size()));
        const QBrush background(m_threadColors.value(thread), Qt::SolidPattern);
        for (QStandardItem *item : qAsConst(row)) {
            item->setForeground(QBrush(Qt::white));
            item->setBackground(background);
        }
    }

    QIcon icon;
    if (text.startsWith(QLatin1String("WARNING")))
        icon = standardIcon(QStyle::SP_MessageBoxWarning);
    else if (text.startsWith(QLatin1String("ERROR")) || text.startsWith(QLatin1String("FATAL")))
        icon = standardIcon(QStyle::SP_MessageBoxCritical);
    // The icon is null for ordinary lines and also when no widget application is running.
    if (!icon.isNull()) {
        row.at(IndexColumn)->setIcon(icon);
        row.at(MessageColumn)->setIcon(icon);
    }

    m_model->prependRow(row);
}

void QzatTraceModel::clear()
{
    // Both are reset together, so the first thread seen afterwards starts again with the first
    // colour.
    m_model->clear();
    m_threadColors.clear();
}

void QzatTraceModel::exportTrace()
{
    QString folder = QDir::homePath();
    if (QDir(folder + QStringLiteral("/Eigene Dateien")).exists())
        folder += QStringLiteral("/Eigene Dateien");
    else if (QDir(folder + QStringLiteral("/My Documents")).exists())
        folder += QStringLiteral("/My Documents");

    const QString fileName = m_dialogs->saveFileName(
            m_parentWidget, tr("Export Trace"),
            folder + QStringLiteral("/Trace_") + QDate::currentDate().toString(Qt::ISODate),
            tr("CSV-File (*.csv)"));
    if (fileName.isEmpty())
        return;

    // Set by writeCsv(), it separates a file that could not be opened from one that failed while
    // being written.
    bool opened = false;
    if (!writeCsv(fileName, opened)) {
        m_dialogs->critical(m_parentWidget, tr("Error"),
                            opened ? tr("Could not write file.") : tr("Could not open file."));
        return;
    }
    m_dialogs->information(m_parentWidget, tr("Export"),
                           tr("The trace was successfully exported."));
}

bool QzatTraceModel::writeCsv(const QString &fileName, bool &opened) const
{
    QFile file(fileName);
    opened = file.open(QIODevice::WriteOnly);
    if (!opened)
        return false;
    QString csv = QStringLiteral("Time; Class; Thread; Message\n");
    // Rows go out in view order, newest line first, and the index column is left out.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        csv += csvField(m_model->item(row, TimeColumn)->text()) + QLatin1Char(';')
                + csvField(m_model->item(row, ClassColumn)->text()) + QLatin1Char(';')
                + csvField(m_model->item(row, ThreadColumn)->text()) + QLatin1Char(';')
                + csvField(m_model->item(row, MessageColumn)->text()) + QLatin1Char('\n');
    }
    const QByteArray bytes = csv.toLatin1();
    // write() may only fill the buffer; the flush brings errors such as a full disk to light while
    // they can still be reported.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // The error is read after close(), so a failure in closing counts as well.
    return written && file.error() == QFileDevice::NoError;
}
