/*
 * Tests the path of a trace line from its text to a coloured table row and on to an exported CSV
 * file. Lines go in through trace(), some produced by the real trace sink and the others written
 * by hand, and are read back through the items or the model interface. Export questions go to a
 * replaceable dialogs object, so most export tests run without a screen dialog, and one test
 * operates the default dialogs with a timer. QzatTrace is shared state, which traceLine() switches
 * on and off again around each use.
 */
#include "qzattrace.h"
#include "qzattracecolors.h"
#include "qzattraceexportdialogs.h"
#include "qzattracemodel.h"
#include "qzattracemodule.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Answers the export's questions without a screen and remembers what was asked.
class AnsweringDialogs : public QzatTraceExportDialogs
{
public:
    // An empty answer stands for an operator who cancels the file dialog.
    explicit AnsweringDialogs(QString answer)
        : m_answer(std::move(answer))
    { }
    QString saveFileName(QWidget *, const QString &title, const QString &proposedName,
                         const QString &filter) override
    {
        // Adds three entries for each question, so the first one is found at indexes 0 to 2:
        // title, proposed name, filter.
        asked << title << proposedName << filter;
        return m_answer;
    }
    void critical(QWidget *, const QString &title, const QString &text) override
    {
        // The prefix records which kind of box was shown, so one list keeps both kinds in the
        // order they appeared.
        boxes << QStringLiteral("critical: ") + title + QStringLiteral(" / ") + text;
    }
    void information(QWidget *, const QString &title, const QString &text) override
    {
        boxes << QStringLiteral("information: ") + title + QStringLiteral(" / ") + text;
    }

    QStringList asked;
    QStringList boxes;

private:
    QString m_answer;
};

// The cell must exist: item() returns null outside the table, and the result is used unchecked.
QString cell(const QzatTraceModel &model, int row, int column)
{
    return model.model()->item(row, column)->text();
}

// QIcon has no equality operator, so icons are compared by the pixels they draw at one fixed size.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

// A file that cannot be opened reads as empty, which then fails the caller's comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TstTraceModel : public QObject
{
    Q_OBJECT

private:
    // Real trace lines, as the trace signal sink delivers them.
    QString traceLine(const QString &module, const QString &text)
    {
        QzatTrace::init(3, TRACE_SIGNAL);
        QSignalSpy lines(QzatTrace::instance(), &QzatTrace::traceSignal);
        QzatTraceModule(module).trace(1, text);
        QzatTrace::init(0, 0);
        return lines.isEmpty() ? QString() : lines.first().first().toString();
    }

    AnsweringDialogs *answerWith(QzatTraceModel &model, const QString &fileName)
    {
        auto dialogs = std::make_unique<AnsweringDialogs>(fileName);
        // Taken before the move, because the unique_ptr is empty afterwards. The model owns the
        // object from then on, so the returned pointer may be used only as long as the model keeps
        // these dialogs.
        AnsweringDialogs *raw = dialogs.get();
        model.setExportDialogs(std::move(dialogs));
        return raw;
    }

private slots:
    void traceLinesAreSplitIntoFields()
    {
        QzatTraceModel model;
        // The repeated blanks are deliberate: the line is split at blanks and the message joined
        // again with single ones, so runs of blanks in a message are lost.
        const QString line = traceLine(QStringLiteral("ReaderFactory"),
                                       QStringLiteral("Trying   to read  the type"));
        QVERIFY(!line.isEmpty());
        model.trace(line);
        QCOMPARE(model.model()->columnCount(), 5);
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]$"))
                        .match(cell(model, 0, QzatTraceModel::TimeColumn))
                        .hasMatch());
        QCOMPARE(cell(model, 0, QzatTraceModel::ClassColumn), QStringLiteral("ReaderFactory"));
        // Lower-case hex with at least four digits; the bars are part of the stored field.
        QVERIFY(QRegularExpression(QStringLiteral("^\\|0x[0-9a-f]{4,}\\|$"))
                        .match(cell(model, 0, QzatTraceModel::ThreadColumn))
                        .hasMatch());
        QCOMPARE(cell(model, 0, QzatTraceModel::MessageColumn),
                 QStringLiteral("Trying to read the type"));
        // Eight digits, counted from 0.
        QCOMPARE(cell(model, 0, QzatTraceModel::IndexColumn), QStringLiteral("00000000"));
        QCOMPARE(model.model()->item(0, QzatTraceModel::IndexColumn)->textAlignment(),
                 Qt::AlignHCenter | Qt::AlignVCenter);
        QCOMPARE(model.model()->item(0, QzatTraceModel::MessageColumn)->textAlignment(),
                 Qt::AlignLeft | Qt::AlignVCenter);
    }

    void longModuleNamesKeepTheirFields()
    {
        // Names of 25 characters or more are not padded and touch the thread field.
        QzatTraceModel model;
        // This name has 33 characters, so no blank separates it from the bar of the thread field.
        // Splitting at blanks alone would put both into one column.
        model.trace(traceLine(QStringLiteral("MoxAntennaCountSettingsController"),
                              QStringLiteral("Antenna count set")));
        QCOMPARE(cell(model, 0, QzatTraceModel::ClassColumn),
                 QStringLiteral("MoxAntennaCountSettingsController"));
        QVERIFY(cell(model, 0, QzatTraceModel::ThreadColumn).startsWith(QStringLiteral("|0x")));
        QCOMPARE(cell(model, 0, QzatTraceModel::MessageColumn),
                 QStringLiteral("Antenna count set"));
    }

    void fieldsBySeparator_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("expected"); // time, class, thread, text

        // Four parts are not enough with a blank as separator, so the whole line goes into the
        // message column and nothing is lost.
        QTest::newRow("too few parts")
                << " "
                << "[10:00:00.000] Module |0x0001| -"
                << QStringList{"", "", "", "[10:00:00.000] Module |0x0001| -"};
        // The fourth part, the dash, is dropped; the message starts at the fifth.
        QTest::newRow("five parts") << " "
                                    << "t c th - x" << QStringList{"t", "c", "th", "x"};
        // The empty part between the two semicolons is skipped. There is no dash to drop in this
        // format, so the message starts at the fourth part, and its parts "one" and "two" are
        // joined with a blank.
        QTest::newRow("semicolons") << ";"
                                    << "t;;c;th;one;two" << QStringList{"t", "c", "th", "one two"};
        QTest::newRow("three semicolon parts") << ";"
                                               << "t;c;th" << QStringList{"", "", "", "t;c;th"};
        // Without a semicolon the line is a single part, although it has enough words for the
        // other separator.
        QTest::newRow("blank line with ; separator")
                << ";"
                << "a b c d e" << QStringList{"", "", "", "a b c d e"};
    }

    void fieldsBySeparator()
    {
        QFETCH(QString, separator);
        QFETCH(QString, message);
        QFETCH(QStringList, expected);
        QzatTraceModel model(nullptr, separator.at(0));
        model.trace(message);
        QStringList got;
        // Relies on the four field columns being consecutive, in the order of the expected list.
        for (int column = QzatTraceModel::TimeColumn; column <= QzatTraceModel::MessageColumn;
             ++column)
            got << cell(model, 0, column);
        QCOMPARE(got, expected);
        if (expected.at(2).isEmpty()) // no thread: no colours
            QCOMPARE(model.model()->item(0, 0)->background().style(), Qt::NoBrush);
    }

    void rowsOfOneThreadShareAColour()
    {
        QzatTraceModel model;
        // Eight threads are one more than the seven trace colours, so the last one must reuse the
        // first colour. With the extra line below there are nine rows, and the first line of
        // thread n sits in row 8 - n.
        for (int thread = 0; thread < 8; ++thread)
            model.trace(QStringLiteral("t c |0x%1| - line").arg(thread));
        model.trace(QStringLiteral("t c |0x3| - again"));
        // Newest on top; the index counts the rows before each line.
        QCOMPARE(cell(model, 0, QzatTraceModel::IndexColumn), QStringLiteral("00000008"));
        QCOMPARE(cell(model, 8, QzatTraceModel::ThreadColumn), QStringLiteral("|0x0|"));
        auto background = [&model](int row, int column) {
            return model.model()->item(row, column)->background();
        };
        // Colours are given out in the order in which threads first appear, so the first thread
        // gets colour 0.
        QCOMPARE(background(8, 2).color(), traceColor(0));
        QCOMPARE(background(8, 2).style(), Qt::SolidPattern);
        // Row 1 holds thread 7 and row 8 thread 0. Comparing different columns also shows that the
        // colour is not limited to one cell.
        QCOMPARE(background(1, 4).color(), background(8, 0).color()); // eighth thread wraps
        // Row 0 is the repeated line of thread 3, row 5 its first one.
        QCOMPARE(background(0, 1).color(), background(5, 3).color()); // |0x3| again
        QCOMPARE(model.model()->item(0, 4)->foreground().color(), QColor(Qt::white));

        model.clear();
        QCOMPARE(model.model()->rowCount(), 0);
        // Clearing removes the rows but must leave the headers in place.
        QCOMPARE(model.model()->horizontalHeaderItem(4)->text(), QStringLiteral("Message"));
        model.trace(QStringLiteral("t c |0x3| - after clear"));
        // Thread 3 had colour 3 before. Getting colour 0 now shows that clear() also forgets which
        // thread had which colour, and the index starts at 0 again.
        QCOMPARE(background(0, 0).color(), traceColor(0));
        QCOMPARE(cell(model, 0, QzatTraceModel::IndexColumn), QStringLiteral("00000000"));
    }

    // What a view sees: each line arrives as a new row 0, the cells read through the model
    // are the items' own, and emptying resets the table.
    void viewSeesTheNewestLineOnTop()
    {
        QzatTraceModel model;
        // Held as the base class, so the reads below go through the interface a view uses and not
        // through the items.
        QAbstractItemModel *table = model.model();
        // The tester follows the model's signals and checks its consistency after each change; in
        // this mode a violation counts as a test failure.
        QAbstractItemModelTester tester(table,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(table, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(table, &QAbstractItemModel::modelReset);
        for (int i = 0; i < 3; ++i)
            model.trace(QStringLiteral("t c |0x%1| - line %1").arg(i));
        QCOMPARE(inserted.size(), 3);
        for (const QList<QVariant> &signal : qAsConst(inserted)) {
            // The signal carries parent, first row and last row. An invalid parent with 0 and 0
            // means one top-level row inserted at the top.
            QCOMPARE(signal.at(0).toModelIndex(), QModelIndex());
            QCOMPARE(signal.at(1).toInt(), 0);
            QCOMPARE(signal.at(2).toInt(), 0);
        }
        QCOMPARE(table->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            const QModelIndex message = table->index(row, QzatTraceModel::MessageColumn);
            QCOMPARE(message.data().toString(), QStringLiteral("line %1").arg(2 - row));
            // Pads the number to eight digits with zeros, so 2 becomes 00000002.
            QCOMPARE(table->index(row, QzatTraceModel::IndexColumn).data().toString(),
                     QStringLiteral("%1").arg(2 - row, 8, 10, QLatin1Char('0')));
            QCOMPARE(message.data(Qt::BackgroundRole).value<QBrush>(),
                     model.model()->item(row, QzatTraceModel::MessageColumn)->background());
        }
        QCOMPARE(table->headerData(QzatTraceModel::ThreadColumn, Qt::Horizontal).toString(),
                 QStringLiteral("Thread"));

        // A write through the model must land in the item itself; a separate copy for the view
        // would leave the item unchanged.
        QVERIFY(table->setData(table->index(2, QzatTraceModel::MessageColumn), "edited"));
        QCOMPARE(cell(model, 2, QzatTraceModel::MessageColumn), QStringLiteral("edited"));

        model.clear();
        // A single reset is expected, so a view rebuilds once however many rows there were.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(table->columnCount(), 5);
        // item() must give null for an emptied table instead of a leftover item.
        QVERIFY(!model.model()->item(0, 0));
    }

    void palettes()
    {
        QCOMPARE(traceColor(0), QColor(Qt::darkGreen));
        QCOMPARE(traceColor(6), QColor(Qt::darkGray));
        // Seven colours in a circle: 7 is 0 again and -1 is the last, 6. A bare C++ remainder
        // would give -1 for -1, so negative numbers have to be brought into range.
        QCOMPARE(traceColor(7), QColor(Qt::darkGreen));
        QCOMPARE(traceColor(-1), QColor(Qt::darkGray));
        QCOMPARE(traceLightColorPairs().size(), 6);
        QCOMPARE(traceLightColorPairs().at(3).first, QColor(199, 255, 255));
        // The second colour of this pair is a slightly darker shade of the first.
        QCOMPARE(traceLightColorPairs().at(3).second, QColor(199, 255, 255).darker(110));
    }

    void warningAndErrorIcons_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon"); // QStyle::StandardPixmap, -1 for none
        QTest::newRow("warning") << "WARNING: low" << int(QStyle::SP_MessageBoxWarning);
        QTest::newRow("error") << "ERROR: bad" << int(QStyle::SP_MessageBoxCritical);
        QTest::newRow("fatal") << "FATAL: worse" << int(QStyle::SP_MessageBoxCritical);
        // The marker must be in capitals and open the message; this row and the next break one
        // condition each.
        QTest::newRow("lower case") << "warning: quiet" << -1;
        QTest::newRow("not at the start") << "an ERROR: later" << -1;
    }

    void warningAndErrorIcons()
    {
        QFETCH(QString, text);
        QFETCH(int, icon);
        QzatTraceModel model;
        model.trace(QStringLiteral("t c |0x1| - ") + text);
        const QStandardItem *index = model.model()->item(0, QzatTraceModel::IndexColumn);
        const QStandardItem *message = model.model()->item(0, QzatTraceModel::MessageColumn);
        // The icon belongs to the index and message cells, so the time cell stays without one in
        // every row of the data.
        QCOMPARE(model.model()->item(0, QzatTraceModel::TimeColumn)->icon().isNull(), true);
        if (icon < 0) {
            QVERIFY(index->icon().isNull() && message->icon().isNull());
            return;
        }
        // Drawn from the same style and at the same size as the cell icons, so equal icons give
        // equal images.
        const QImage expected
                = iconImage(qApp->style()->standardIcon(QStyle::StandardPixmap(icon)));
        // Two null images would compare equal, and the checks below would then pass without an
        // icon.
        QVERIFY(!expected.isNull());
        QCOMPARE(iconImage(index->icon()), expected);
        QCOMPARE(iconImage(message->icon()), expected);
    }

    void exportListsTheNewestLineFirst()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("trace.csv"));
        QzatTraceModel model;
        AnsweringDialogs *dialogs = answerWith(model, path);
        model.trace(QStringLiteral("[10:00:00.001] Reader |0x0a| - first"));
        model.trace(QStringLiteral("[10:00:00.002] Reader |0x0b| - second; with a semicolon"));
        // Four words are too few for the fields, so this line is exported as a message behind
        // three empty fields.
        model.trace(QStringLiteral("no fields at all"));
        model.trace(QStringLiteral("[10:00:00.003] Reader |0x0a| - caf\u00e9"));
        model.exportTrace();

        QCOMPARE(dialogs->asked.value(0), QStringLiteral("Export Trace"));
        // The proposal lies below the home directory, ends with today's date in ISO form and has
        // no file extension.
        QVERIFY(dialogs->asked.value(1).endsWith(QStringLiteral("/Trace_")
                                                 + QDate::currentDate().toString(Qt::ISODate)));
        QVERIFY(dialogs->asked.value(1).startsWith(QDir::homePath()));
        QCOMPARE(dialogs->asked.value(2), QStringLiteral("CSV-File (*.csv)"));
        QCOMPARE(dialogs->boxes,
                 QStringList{"information: Export / The trace was successfully exported."});
        // The file leaves out the index column. A field containing the separator is put in quotes,
        // so it stays one field. The accented letter is the single byte e9, which is Latin-1;
        // UTF-8 would need two bytes.
        QCOMPARE(readFile(path),
                 QByteArray("Time; Class; Thread; Message\n"
                            "[10:00:00.003];Reader;|0x0a|;caf\xe9\n"
                            ";;;no fields at all\n"
                            "[10:00:00.002];Reader;|0x0b|;\"second; with a semicolon\"\n"
                            "[10:00:00.001];Reader;|0x0a|;first\n"));
    }

    void exportFailures()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QzatTraceModel model;
        model.trace(QStringLiteral("t c |0x1| - line"));

        // Cancelling is not an error: no box appears and no file is created.
        AnsweringDialogs *cancelled = answerWith(model, QString());
        model.exportTrace();
        QVERIFY(cancelled->boxes.isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty());

        // The folder "missing" does not exist, so opening the file for writing fails.
        AnsweringDialogs *unopenable
                = answerWith(model, dir.filePath(QStringLiteral("missing/trace.csv")));
        model.exportTrace();
        QCOMPARE(unopenable->boxes, QStringList{"critical: Error / Could not open file."});

        // This device accepts an open but fails each write as if the disk were full. Where it does
        // not exist, the last step is skipped.
        if (!QFile::exists(QStringLiteral("/dev/full")))
            return;
        // A file that opens but takes nothing must not be reported as exported.
        AnsweringDialogs *full = answerWith(model, QStringLiteral("/dev/full"));
        model.exportTrace();
        // Written data may sit in a buffer at first, so the failure can surface as late as the
        // flush. Success may be reported only after that.
        QCOMPARE(full->boxes, QStringList{"critical: Error / Could not write file."});
    }

    void operatorDialogsAreAsked()
    {
        // The default dialogs, answered by a timer that finds the active modal widget.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("chosen.csv"));
        QzatTraceModel model;
        model.trace(QStringLiteral("t c |0x1| - line"));
        QStringList seen;
        QTimer answerer;
        // exportTrace() blocks inside each dialog, but the dialog's own event loop keeps timers
        // running, so this lambda can answer from within.
        connect(&answerer, &QTimer::timeout, this, [&] {
            // Null while no dialog is open. qobject_cast passes null on, so such a tick does
            // nothing.
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *fileDialog = qobject_cast<QFileDialog *>(modal)) {
                seen << fileDialog->windowTitle();
                // Typed into the name field and accepted at once, as an operator would:
                // moving the dialog to another folder first lets it put its proposed name
                // back when it has listed its start folder in the background.
                auto *name = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(path);
                // The cast changes only the access check: accept() is virtual, so the file
                // dialog's own version still runs.
                static_cast<QDialog *>(fileDialog)->accept(); // protected in QFileDialog
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                seen << box->windowTitle() + QStringLiteral(" / ") + box->text();
                box->accept();
            }
        });
        // Must be running before the export starts, since control does not return here until both
        // dialogs are answered.
        answerer.start(20);
        model.exportTrace();
        answerer.stop();
        // A dialog that stayed open would be seen again at the next tick and add another entry, so
        // the exact list also shows that each was closed at the first attempt.
        QCOMPARE(seen,
                 QStringList({"Export Trace", "Export / The trace was successfully exported."}));
        QVERIFY(readFile(path).startsWith("Time; Class; Thread; Message\n"));
    }
};

// Icons, styles and dialogs need a full QApplication, which this macro creates.
QTEST_MAIN(TstTraceModel)
#include "tst_tracemodel.moc"
