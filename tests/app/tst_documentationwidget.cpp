#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "documentationcontroller.h"
#include "documentationwidget.h"
#include "eventcounter.h"
#include "onscreen.h"
#include "teststep.h"

// The report dock following the one report record, connected as the application connects it.
class TestDocumentationWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void closedAtStart();
    void recordShown();
    void readerInformationAboveTasks();
    void finishedAndRestarted();
    void recordWithoutIdentification();
    void screenShowsTheRecord_data();
    void screenShowsTheRecord();
    void appendedRowRepaintsItself();
    void namesCanBeRead_data();
    void namesCanBeRead();
    void namesFitBesideTheScrollBar_data();
    void namesFitBesideTheScrollBar();

private:
    QStringList column(int c) const;
    // Shows the dock at the size and returns its table; null when the dock did not show.
    QTableView *shownTable(int width, int height);
    // What the style draws of a text in a cell of the column: elided to what the cell leaves
    // the text (its margins, and the grid line).
    static QString drawn(const QTableView *table, const QString &text, int column);
    QString stateText() const
    {
        return m_dock->findChild<QLabel *>("reportStateTextLabel")->text();
    }
    QImage stateImage() const
    {
        return m_dock->findChild<QLabel *>("reportStateIconLabel")
                ->pixmap(Qt::ReturnByValue)
                .toImage();
    }

    QTemporaryDir m_dir;
    DocumentationController *m_report = nullptr;
    std::unique_ptr<DocumentationWidget> m_dock;
    std::unique_ptr<TestStep> m_step;
};

QStringList TestDocumentationWidget::column(int c) const
{
    QStringList texts;
    for (int r = 0; r < m_dock->model()->rowCount(); ++r) {
        QStandardItem *item = m_dock->model()->item(r, c);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

QTableView *TestDocumentationWidget::shownTable(int width, int height)
{
    m_dock->resize(width, height);
    m_dock->show();
    if (!QTest::qWaitForWindowExposed(m_dock.get()))
        return nullptr;
    return m_dock->findChild<QTableView *>("documentationTableView");
}

QString TestDocumentationWidget::drawn(const QTableView *table, const QString &text, int column)
{
    const int margins
            = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1)
            + (table->showGrid() ? 1 : 0);
    return table->fontMetrics().elidedText(text, Qt::ElideRight,
                                           table->columnWidth(column) - margins);
}

void TestDocumentationWidget::initTestCase()
{
    m_report = DocumentationController::instance();
    m_report->setReportPath(m_dir.path());
}

void TestDocumentationWidget::init()
{
    m_dock.reset(new DocumentationWidget);
    connect(m_report, &DocumentationController::recordStarted, m_dock.get(),
            &DocumentationWidget::recordStarted);
    connect(m_report, &DocumentationController::newHumanKeyInformation, m_dock.get(),
            &DocumentationWidget::newHumanKeyInformation);
    connect(m_report, &DocumentationController::newTaskResult, m_dock.get(),
            &DocumentationWidget::newTaskResult);
    connect(m_report, &DocumentationController::recordFinished, m_dock.get(),
            &DocumentationWidget::recordFinished);
    m_step.reset(new TestStep(QStringLiteral("ReadTest"), true, 0, 2));
}

void TestDocumentationWidget::cleanup()
{
    if (m_report->isRecording())
        m_report->finishRecord();
    m_dock.reset();
}

void TestDocumentationWidget::closedAtStart()
{
    QCOMPARE(stateText(), QStringLiteral("Closed"));
    QCOMPARE(stateImage(), QPixmap(":/button/circle_green").toImage());
    QCOMPARE(m_dock->model()->rowCount(), 0);
    auto *table = m_dock->findChild<QTableView *>("documentationTableView");
    QVERIFY(table->alternatingRowColors());
    QVERIFY(table->horizontalHeader()->isHidden());
}

void TestDocumentationWidget::recordShown()
{
    m_report->startRecord();
    QCOMPARE(stateText(), QStringLiteral("Open"));
    QCOMPARE(stateImage(), QPixmap(":/button/circle_red").toImage());
    QCOMPARE(column(0), QStringList({"Current Report", "Common", "Tasks"}));
    auto *table = m_dock->findChild<QTableView *>("documentationTableView");
    QCOMPARE(table->columnSpan(0, 0), 2);
    QCOMPARE(m_dock->model()->item(0, 0)->font().pointSize(), 10);
    QCOMPARE(m_dock->model()->item(1, 0)->font().pointSize(), 9);

    m_step->keyInfo(DocumentationController::readerID, 0x1234);
    m_step->finish(true);
    m_step->index = 1;
    m_step->key = "GPOTest";
    m_step->finish(false);
    QCOMPARE(column(0),
             QStringList({"Current Report", "Common", "Reader Serial", "Tasks", "#1 ReadTest",
                          "#2 GPOTest"}));
    QCOMPARE(column(1).at(4), QStringLiteral("OK"));
    QCOMPARE(column(1).at(5), QStringLiteral("ERROR"));
    QCOMPARE(m_dock->model()->item(4, 1)->foreground().color(), QColor(Qt::green));
    QCOMPARE(m_dock->model()->item(5, 1)->foreground().color(), QColor(Qt::red));
    QCOMPARE(m_dock->model()->item(5, 0)->foreground(), QStandardItem().foreground());
    // The bands keep spanning both columns after rows moved below them.
    QCOMPARE(table->columnSpan(3, 0), 2);
    QCOMPARE(table->columnSpan(2, 0), 1);
}

void TestDocumentationWidget::readerInformationAboveTasks()
{
    m_report->startRecord();
    m_step->keyInfo(DocumentationController::readerID, 0x10);
    m_step->finish(true);
    m_step->keyInfo(DocumentationController::softwareRevision, 0x0102);
    m_step->keyInfo(DocumentationController::readerID, 0x20); // the same name again
    const QStringList names = column(0);
    QCOMPARE(names,
             QStringList({"Current Report", "Common", "Reader Serial", "Software Revision", "Tasks",
                          "#1 ReadTest"}));
    QCOMPARE(column(1).at(2),
             DocumentationController::keyInformationHumanText(DocumentationController::readerID,
                                                              0x20));
    QVERIFY(column(1).at(2)
            != DocumentationController::keyInformationHumanText(DocumentationController::readerID,
                                                                0x10));
}

void TestDocumentationWidget::finishedAndRestarted()
{
    m_report->startRecord();
    m_step->keyInfo(DocumentationController::readerID, 0x99);
    m_step->finish(true);
    const int rows = m_dock->model()->rowCount();
    m_report->finishRecord();
    QCOMPARE(column(0).first(), QStringLiteral("Last Report"));
    QCOMPARE(stateText(), QStringLiteral("Closed"));
    QCOMPARE(stateImage(), QPixmap(":/button/circle_green").toImage());
    QCOMPARE(m_dock->model()->rowCount(), rows);
    m_dock->recordFinished();
    QCOMPARE(m_dock->model()->rowCount(), rows);
    QCOMPARE(column(0).first(), QStringLiteral("Last Report"));

    // A new record forgets the names of the last one.
    m_report->startRecord();
    QCOMPARE(column(0), QStringList({"Current Report", "Common", "Tasks"}));
    m_step->keyInfo(DocumentationController::readerID, 0x99);
    QCOMPARE(column(0), QStringList({"Current Report", "Common", "Reader Serial", "Tasks"}));
}

void TestDocumentationWidget::recordWithoutIdentification()
{
    // A record that closes without a file does not announce it: the dock stays open.
    m_report->startRecord();
    m_step->finish(true);
    m_report->finishRecord();
    QCOMPARE(column(0).first(), QStringLiteral("Current Report"));
    QCOMPARE(stateText(), QStringLiteral("Open"));
}

namespace {

// Pixels that differ by more than the rounding of a gradient drawn from another origin.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > 4 || qAbs(qGreen(p) - qGreen(q)) > 4
                || qAbs(qBlue(p) - qBlue(q)) > 4)
                ++count;
        }
    }
    return count;
}

} // namespace

// The table repaints only what rows added change, as long as nothing else moved: what the
// screen shows of it must stay what the table looks like, as the record grows step by step.
void TestDocumentationWidget::screenShowsTheRecord_data()
{
    QTest::addColumn<int>("results");
    QTest::addColumn<bool>("scrolledToEnd");
    QTest::addColumn<bool>("identityAfter");
    QTest::newRow("rows in view") << 3 << false << false;
    // The scroll bar comes with a row of its own: every row narrows.
    QTest::newRow("rows below the view") << 30 << false << false;
    QTest::newRow("identity inserted above rows in view") << 3 << false << true;
    QTest::newRow("rows added at the end shown") << 30 << true << false;
    QTest::newRow("identity inserted above the shown end") << 30 << true << true;
}

void TestDocumentationWidget::screenShowsTheRecord()
{
    QFETCH(int, results);
    QFETCH(bool, scrolledToEnd);
    QFETCH(bool, identityAfter);
    QTableView *table = shownTable(300, 320);
    QVERIFY(table);
    QWidget *area = table->viewport();
    // Every change is painted before the next, as between the steps of a run.
    const auto painted = [] {
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    };
    const auto rendered
            = [&] { return area->grab().toImage().convertToFormat(QImage::Format_RGB32); };

    m_report->startRecord();
    painted();
    if (!identityAfter)
        m_step->keyInfo(DocumentationController::readerID, 0x10);
    for (int i = 0; i < results; ++i) {
        m_step->index = uint(i);
        m_step->finish(i % 3 != 1);
        painted();
        if (scrolledToEnd)
            table->scrollToBottom();
        painted();
    }
    if (identityAfter) {
        m_step->keyInfo(DocumentationController::readerID, 0x10);
        painted();
        m_step->keyInfo(DocumentationController::softwareRevision, 0x0102);
        painted();
    }
    m_step->index = uint(results);
    m_step->finish(true);
    painted();
    QTRY_COMPARE_WITH_TIMEOUT(differingPixels(onScreen(area), rendered()), 0, 10000);
    saveOnScreen(area, QStringLiteral("report-dock"));
}

// A step's result row, appended in view, repaints that row: the rows above and the empty
// table below it stay as they were.
void TestDocumentationWidget::appendedRowRepaintsItself()
{
    EventCounter paints(QEvent::Paint);
    QTableView *table = shownTable(300, 600);
    QVERIFY(table);
    QWidget *area = table->viewport();
    m_report->startRecord();
    m_step->keyInfo(DocumentationController::readerID, 0x10);
    m_step->finish(true);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    area->installEventFilter(&paints);
    m_step->index = 1;
    m_step->finish(false);
    const int row = m_dock->model()->rowCount() - 1;
    const QRect rowRect(0, table->rowViewportPosition(row), area->width(), table->rowHeight(row));
    QVERIFY(rowRect.bottom() < area->height() / 2); // much empty table below
    QTRY_VERIFY(!paints.painted.value(area).isEmpty());
    QCOMPARE(paints.painted.value(area).boundingRect(), rowRect);
}

// Column 0 names the rows: after a failure the failed step's name, and the identification's
// names, are drawn whole, beside a result drawn whole, as far as the dock has room for both;
// a name the dock cannot hold gets its room once the dock is made wide enough.
void TestDocumentationWidget::namesCanBeRead_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("fits");
    QTest::newRow("the longest key of the catalogue") << "ChangeReaderConnection" << true;
    QTest::newRow("a name wider than the dock")
            << QString("ChangeReaderConnection").repeated(4) << false;
}

void TestDocumentationWidget::namesCanBeRead()
{
    QFETCH(QString, key);
    QFETCH(bool, fits);
    QTableView *table = shownTable(300, 400);
    QVERIFY(table);
    m_report->startRecord();
    m_step->keyInfo(DocumentationController::bootloaderRevision, 0x0105);
    m_step->finish(true);
    m_step->index = 3;
    m_step->key = key;
    m_step->finish(false);
    const QString failed = "#4 " + key;

    // Both columns fill the table, once it and its header have laid themselves out.
    QTRY_COMPARE(drawn(table, "Bootloader Revision", 0), QString("Bootloader Revision"));
    QTRY_COMPARE(table->columnWidth(0) + table->columnWidth(1), table->viewport()->width());
    QCOMPARE(drawn(table, "#1 ReadTest", 0), QString("#1 ReadTest"));
    QCOMPARE(drawn(table, "ERROR", 1), QString("ERROR"));
    QCOMPARE(drawn(table, failed, 0) == failed, fits);
    saveOnScreen(m_dock.get(), QStringLiteral("report-dock-names"));
    if (fits)
        return;

    m_dock->resize(table->fontMetrics().horizontalAdvance(failed) + 200, 400);
    QTRY_COMPARE(drawn(table, failed, 0), failed);
    QTRY_COMPARE(table->columnWidth(0) + table->columnWidth(1), table->viewport()->width());
    QCOMPARE(drawn(table, "ERROR", 1), QString("ERROR"));
}

// The dock as wide as it asks to be, as the main window shows it, holding a record of the demo
// graph (the simulated reader's identification, 18 steps): the longest name and the widest
// value are drawn whole, also once the rows outgrow the dock and the scroll bar comes.
void TestDocumentationWidget::namesFitBesideTheScrollBar_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("scrollBar");
    QTest::newRow("all rows in view") << 1000 << false;
    QTest::newRow("rows below the view") << 400 << true;
}

void TestDocumentationWidget::namesFitBesideTheScrollBar()
{
    QFETCH(int, height);
    QFETCH(bool, scrollBar);
    QTableView *table = shownTable(m_dock->sizeHint().width(), height);
    QVERIFY(table);
    m_report->startRecord();
    m_step->keyInfo(DocumentationController::readerID, 0x00123456);
    m_step->keyInfo(DocumentationController::readerType, 0x82000001);
    m_step->keyInfo(DocumentationController::bootloaderRevision, 0x0105);
    m_step->keyInfo(DocumentationController::hardwareRevision, 0x00010002);
    m_step->keyInfo(DocumentationController::softwareRevision, 0x0230);
    for (uint i = 0; i < 18; ++i) {
        m_step->index = i;
        m_step->key = i == 12 ? QStringLiteral("ChangeReaderConnection") : QStringLiteral("Reboot");
        m_step->finish(true);
    }
    QTRY_COMPARE(table->verticalScrollBar()->isVisible(), scrollBar);
    // Once the table and its header have laid themselves out.
    QTRY_COMPARE(drawn(table, "#13 ChangeReaderConnection", 0),
                 QString("#13 ChangeReaderConnection"));
    QCOMPARE(table->columnWidth(0) + table->columnWidth(1), table->viewport()->width());
    QCOMPARE(drawn(table, "Kernel - v02.30", 1), QString("Kernel - v02.30"));
}

QTEST_MAIN(TestDocumentationWidget)
#include "tst_documentationwidget.moc"
