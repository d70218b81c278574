#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "documentationcontroller.h"
#include "documentationwidget.h"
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

private:
    QStringList column(int c) const;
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

void TestDocumentationWidget::initTestCase()
{
    m_report = DocumentationController::instance();
    m_report->reportPath = m_dir.path();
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

QTEST_MAIN(TestDocumentationWidget)
#include "tst_documentationwidget.moc"
