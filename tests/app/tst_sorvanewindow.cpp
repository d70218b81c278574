#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

#include "documentationcontroller.h"
#include "documentationwidget.h"
#include "eventcounter.h"
#include "modalanswers.h"
#include "productiontask.h"
#include "sorvanestyle.h"
#include "sorvanewindow.h"
#include "stepfixture.h"
#include "teststep.h"

// The main window: its requests, its rows and its colour strip.
class TestSorvaneWindow : public QObject
{
    Q_OBJECT
private slots:
    // The window in the program's style.
    void initTestCase() { SorvaneStyle::install(); }
    void construction();
    void toolButtonsAndShortcuts_data();
    void toolButtonsAndShortcuts();
    void returnClicksStartAllOnlyWhenEnabled_data();
    void returnClicksStartAllOnlyWhenEnabled();
    void startAllMode();
    void rowsReplacedAndForwarded();
    void stripColours();
    void followsTheRunningRow();
    void runningStepLaysOutNothing();
    void scrollBarsPaintWholeRect();
    void heldRowsAppearOnTheLastRelease();
    void closeAnnounced();
    void focusComesBackAfterADialog();
    void pictureOfAGraph();

private:
    static QToolButton *tool(SorvaneWindow &w, const char *name)
    {
        return w.findChild<QToolButton *>(name);
    }
    static QPushButton *startAll(SorvaneWindow &w)
    {
        return w.findChild<QPushButton *>("startAllPushButton");
    }
    // A window of 900 by 500 pixels holding twelve rows, more than it shows at once.
    static QList<Controller *> twelveRows(SorvaneWindow &w, QObject *owner)
    {
        w.resize(900, 500);
        QList<Controller *> steps;
        for (uint i = 0; i < 12; ++i)
            steps << new TestStep(QStringLiteral("Step%1").arg(i), true, i, 12, owner);
        w.setTasks(steps);
        return steps;
    }
    static QLabel *strip(SorvaneWindow &w) { return w.findChild<QLabel *>("statusLabel"); }
    static QColor stripColour(SorvaneWindow &w, QPalette::ColorGroup group = QPalette::Active)
    {
        return strip(w)->palette().color(group, QPalette::Window);
    }
};

void TestSorvaneWindow::construction()
{
    SorvaneWindow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Sorvane"));
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(!startAll(w)->isEnabled());
    QCOMPARE(startAll(w)->text(), QStringLiteral("Start All"));
    QVERIFY(strip(w)->isHidden());
    QVERIFY(!w.findChild<QLabel *>("label")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(w.tasks().isEmpty());
}

void TestSorvaneWindow::toolButtonsAndShortcuts_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("new") << "newToolButton"
                         << "Ctrl+N" << QByteArray(SIGNAL(createGraphRequest()));
    QTest::newRow("open") << "openToolButton"
                          << "Ctrl+O" << QByteArray(SIGNAL(loadGraphRequest()));
    QTest::newRow("edit") << "editToolButton"
                          << "Ctrl+E" << QByteArray(SIGNAL(editGraphRequest()));
    QTest::newRow("save") << "saveToolButton"
                          << "Ctrl+S" << QByteArray(SIGNAL(saveGraphRequest()));
    QTest::newRow("settings") << "settingsToolButton"
                              << "Ctrl+," << QByteArray(SIGNAL(settingsRequest()));
}

void TestSorvaneWindow::toolButtonsAndShortcuts()
{
    QFETCH(QString, button);
    QFETCH(QString, shortcut);
    QFETCH(QByteArray, signal);
    SorvaneWindow w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QSignalSpy spy(&w, signal.constData());
    QToolButton *b = tool(w, qPrintable(button));
    QCOMPARE(b->shortcut(), QKeySequence(shortcut));
    b->click();
    QCOMPARE(spy.size(), 1);
    // Every shortcut is unique in the window, so each one fires with all buttons enabled
    // (a shortcut clicks its button a moment later, as a visible press).
    const QKeySequence keys(shortcut);
    QTest::keyClick(&w, Qt::Key(keys[0] & ~Qt::KeyboardModifierMask),
                    Qt::KeyboardModifiers(keys[0] & Qt::KeyboardModifierMask));
    QTRY_COMPARE(spy.size(), 2);

    // Disabled buttons ask for nothing.
    w.setSaveEnabled(false);
    w.setEditEnabled(false);
    w.setSettingsEnabled(false);
    if (!b->isEnabled()) {
        QTest::keyClick(&w, Qt::Key(keys[0] & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(keys[0] & Qt::KeyboardModifierMask));
        QTest::qWait(300);
        QCOMPARE(spy.size(), 2);
    }
}

void TestSorvaneWindow::returnClicksStartAllOnlyWhenEnabled_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestSorvaneWindow::returnClicksStartAllOnlyWhenEnabled()
{
    QFETCH(int, key);
    SorvaneWindow w;
    QSignalSpy spy(&w, &SorvaneWindow::startAllRequest);
    QTest::keyClick(&w, Qt::Key(key));
    QCOMPARE(spy.size(), 0);
    w.setStartAllEnabled(true);
    QTest::keyClick(&w, Qt::Key(key));
    QCOMPARE(spy.size(), 1);
    // In its Stop Report form the button is clicked the same way.
    w.setStartAllMode(false);
    QTest::keyClick(&w, Qt::Key(key));
    QCOMPARE(spy.size(), 2);
    w.setStartAllEnabled(false);
    QTest::keyClick(&w, Qt::Key(key));
    QCOMPARE(spy.size(), 2);
    // Other keys go their ordinary way.
    w.setStartAllEnabled(true);
    QTest::keyClick(&w, Qt::Key_Space);
    QCOMPARE(spy.size(), 2);
}

void TestSorvaneWindow::startAllMode()
{
    SorvaneWindow w;
    const QImage start = QIcon(":/button/start").pixmap(25).toImage();
    const QImage stop = QIcon(":/button/stop").pixmap(25).toImage();
    QVERIFY(start != stop);
    w.setStartAllMode(false);
    QCOMPARE(startAll(w)->text(), QStringLiteral("Stop Report"));
    QCOMPARE(startAll(w)->icon().pixmap(25).toImage(), stop);
    w.setStartAllMode(true);
    QCOMPARE(startAll(w)->text(), QStringLiteral("Start All"));
    QCOMPARE(startAll(w)->icon().pixmap(25).toImage(), start);
    // The same icon every run: a new one would fill the pixmap cache over a shift.
    const qint64 key = startAll(w)->icon().cacheKey();
    w.setStartAllMode(false);
    w.setStartAllMode(true);
    QCOMPARE(startAll(w)->icon().cacheKey(), key);
}

void TestSorvaneWindow::rowsReplacedAndForwarded()
{
    SorvaneWindow w;
    QObject owner;
    QList<Controller *> first;
    for (uint i = 0; i < 3; ++i) {
        auto *step = new TestStep(QStringLiteral("Step%1").arg(i), true, i, 3, &owner);
        step->check(true);
        first << step;
    }
    w.setTasks(first);
    QCOMPARE(w.tasks().size(), 3);
    QVERIFY(!strip(w)->isHidden());
    QCOMPARE(w.tasks().at(2)->controller(), first.at(2));
    QList<QPointer<ProductionTask>> oldRows;
    for (ProductionTask *row : w.tasks())
        oldRows << row;

    QSignalSpy fromHere(&w, &SorvaneWindow::startFromHereRequest);
    QSignalSpy only(&w, &SorvaneWindow::startOnlyRequest);
    w.tasks().at(1)->findChild<QPushButton *>("startFromHerePushButton")->click();
    w.tasks().at(2)->findChild<QPushButton *>("startOnlyPushButton")->click();
    QCOMPARE(fromHere.size(), 1);
    QCOMPARE(fromHere.first().first().toUInt(), 1u);
    QCOMPARE(only.first().first().toUInt(), 2u);

    // The run's start and end reach every row.
    w.setGraphStarted();
    for (ProductionTask *row : w.tasks())
        QVERIFY(!row->findChild<QPushButton *>("startOnlyPushButton")->isEnabled());
    w.setGraphStopped(true);
    for (ProductionTask *row : w.tasks())
        QVERIFY(row->findChild<QPushButton *>("startOnlyPushButton")->isEnabled());

    // A new graph: the old rows are gone before the new ones exist, and nothing of them
    // listens any more.
    auto *other = new TestStep(QStringLiteral("Other"), false, 0, 1, &owner);
    w.setTasks({other});
    for (const auto &row : oldRows)
        QVERIFY(row.isNull());
    QCOMPARE(w.tasks().size(), 1);
    static_cast<TestStep *>(first.at(0))->say("nobody hears this");
    QVERIFY(w.tasks().first()->findChild<QTextBrowser *>()->toPlainText().isEmpty());

    w.setTasks({});
    QVERIFY(w.tasks().isEmpty());
    QVERIFY(!strip(w)->isHidden());
    QCOMPARE(w.findChildren<ProductionTask *>().size(), 0);

    w.setTasks({other});
    w.clearTasks();
    QVERIFY(w.tasks().isEmpty());
    QVERIFY(strip(w)->isHidden());
    QCOMPARE(w.findChildren<ProductionTask *>().size(), 0);
}

void TestSorvaneWindow::stripColours()
{
    SorvaneWindow w;
    const QColor initial = stripColour(w);
    QSignalSpy started(&w, &SorvaneWindow::graphStarted);
    QSignalSpy stopped(&w, &SorvaneWindow::graphStopped);
    w.setGraphStarted();
    QCOMPARE(started.size(), 1);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(stripColour(w, group), QColor(Qt::yellow).lighter(150));
    w.setGraphStopped(true);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stripColour(w), QColor(Qt::green).lighter(150));
    w.setGraphStopped(false);
    QCOMPARE(stripColour(w), QColor(Qt::red).lighter(150));
    QVERIFY(initial != stripColour(w));
    // New rows keep the colour of the last run.
    w.setTasks({});
    QCOMPARE(stripColour(w, QPalette::Disabled), QColor(Qt::red).lighter(150));
}

void TestSorvaneWindow::followsTheRunningRow()
{
    SorvaneWindow w;
    QObject owner;
    const QList<Controller *> steps = twelveRows(w, &owner);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QScrollBar *bar = w.findChild<QScrollArea *>("scrollArea")->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    QVERIFY(bar->maximum() > 0);

    // Something other than a row asking changes nothing.
    connect(steps.last(), SIGNAL(cleared()), &w, SLOT(controllerWorking()));
    steps.last()->clear();
    QCOMPARE(bar->value(), 0);

    static_cast<TestStep *>(steps.last())->start();
    QVERIFY(bar->value() > 0);
    ProductionTask *last = w.tasks().last();
    QWidget *viewport = w.findChild<QScrollArea *>("scrollArea")->viewport();
    const QRect shown(last->mapTo(viewport, QPoint(0, 0)), last->size());
    QVERIFY(viewport->rect().contains(shown));
    static_cast<TestStep *>(steps.first())->start();
    QCOMPARE(bar->value(), 0);
}

// A step's run changes its row's image, bar and terminal: neither the row nor the list of all
// rows is laid out again for it, and the image keeps the whole height of the row's panel.
void TestSorvaneWindow::runningStepLaysOutNothing()
{
    EventCounter layouts(QEvent::LayoutRequest);
    SorvaneWindow w;
    QObject owner;
    const QList<Controller *> steps = twelveRows(w, &owner);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ProductionTask *row = w.tasks().at(1);
    auto *panel = row->findChild<QFrame *>("frame");
    QList<QWidget *> watched{w.findChild<QWidget *>("scrollAreaWidgetContents"), row, panel};
    // Showing lays the rows out level by level, each level posting the next one's request.
    for (int level = 0; level < 8; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget *widget : qAsConst(watched))
        widget->installEventFilter(&layouts);

    auto *step = static_cast<TestStep *>(steps.at(1));
    step->clear();
    step->start();
    step->say(QStringLiteral("Evaluating"));
    step->progress(50, 100);
    QCoreApplication::processEvents();
    step->finish(true);
    QCoreApplication::processEvents();
    for (QWidget *widget : qAsConst(watched))
        QVERIFY2(layouts.count.value(widget) == 0, qPrintable(widget->objectName()));

    const QRect image = row->findChild<QLabel *>("taskStateLabel")->geometry();
    const QRect inside = panel->layout()->contentsRect();
    QCOMPARE(image.top(), inside.top());
    QCOMPARE(image.bottom(), inside.bottom());
}

// Scroll bars marked as painting their whole rectangle (nothing behind them is painted first)
// must leave nothing of what was behind them, in every state they show.
void TestSorvaneWindow::scrollBarsPaintWholeRect()
{
    SorvaneWindow w;
    QObject owner;
    const QList<Controller *> steps = twelveRows(w, &owner);
    auto *report = new DocumentationWidget;
    w.addDock(QStringLiteral("Report"), report);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int i = 0; i < 40; ++i)
        static_cast<TestStep *>(steps.first())->say(QStringLiteral("line %1").arg(i));
    QCoreApplication::processEvents();

    QList<QScrollBar *> opaque;
    for (QScrollBar *bar : w.findChildren<QScrollBar *>()) {
        if (bar->testAttribute(Qt::WA_OpaquePaintEvent))
            opaque << bar;
    }
    // The task list's, the report table's and every terminal's, both directions.
    QCOMPARE(opaque.size(), 2 * (2 + steps.size()));
    constexpr QRgb behind = qRgb(255, 0, 255);
    auto paintsAll = [](QScrollBar *bar) {
        // A hidden bar takes its size from its scroll area at its first painting.
        QImage first(bar->size(), QImage::Format_RGB32);
        bar->render(&first);
        QImage image(bar->size(), QImage::Format_RGB32);
        image.fill(behind);
        bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == behind)
                    return false;
            }
        }
        return true;
    };
    for (QScrollBar *bar : qAsConst(opaque)) {
        const QString name = bar->parentWidget()->parentWidget()->objectName();
        // Hidden bars are given a range to show.
        if (!bar->isVisible())
            bar->setRange(0, 50);
        for (bool enabled : {true, false}) {
            bar->setEnabled(enabled);
            for (int value :
                 {bar->minimum(), (bar->minimum() + bar->maximum()) / 2, bar->maximum()}) {
                bar->setValue(value);
                QVERIFY2(paintsAll(bar), qPrintable(name));
            }
        }
    }
}

void TestSorvaneWindow::heldRowsAppearOnTheLastRelease()
{
    SorvaneWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QObject owner;
    QList<Controller *> steps;
    for (uint i = 0; i < 3; ++i)
        steps << new TestStep(QStringLiteral("Step%1").arg(i), true, i, 3, &owner);
    auto allShown = [&w] {
        for (ProductionTask *row : w.tasks()) {
            if (!row->isVisible())
                return false;
        }
        return !w.tasks().isEmpty();
    };

    w.setTasks(steps);
    QVERIFY(allShown());

    // Nested, as the application nests them around setTasks: only the outer release shows.
    w.holdRows(true);
    w.setTasks(steps);
    w.holdRows(true);
    w.holdRows(false);
    QCOMPARE(w.tasks().size(), 3);
    QVERIFY(!w.tasks().first()->isVisible());
    w.holdRows(false);
    QVERIFY(allShown());
    // A release without a hold changes nothing.
    w.holdRows(false);
    QVERIFY(allShown());

    // A list that was hidden before the hold stays hidden after it.
    QWidget *list = w.tasks().first()->parentWidget();
    list->hide();
    w.setTasks(steps);
    QVERIFY(list->isHidden());
}

void TestSorvaneWindow::closeAnnounced()
{
    SorvaneWindow w;
    w.show();
    bool visibleWhenAnnounced = false;
    connect(&w, &SorvaneWindow::aboutToClose, this,
            [&]() { visibleWhenAnnounced = w.isVisible(); });
    QSignalSpy spy(&w, &SorvaneWindow::aboutToClose);
    QVERIFY(w.close());
    QCOMPARE(spy.size(), 1);
    QVERIFY(visibleWhenAnnounced);
    QVERIFY(!w.isVisible());
}

// A dialog over the window, as the file dialog that loads a graph, gives the focus back to the
// window as it closes: the keys go to the window again.
void TestSorvaneWindow::focusComesBackAfterADialog()
{
    SorvaneWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    ModalAnswers answers({[](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->accept(); }});
    QDialog dialog(&w);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QTRY_VERIFY(w.isActiveWindow());
}

void TestSorvaneWindow::pictureOfAGraph()
{
    // A graph of real steps of several kinds, checked against a simulated reader, one of them
    // run, beside the report dock.
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    SorvaneWindow w;
    auto *dock = new DocumentationWidget(&w);
    DocumentationController *report = DocumentationController::instance();
    connect(report, &DocumentationController::recordStarted, dock,
            &DocumentationWidget::recordStarted);
    connect(report, &DocumentationController::newHumanKeyInformation, dock,
            &DocumentationWidget::newHumanKeyInformation);
    connect(report, &DocumentationController::newTaskResult, dock,
            &DocumentationWidget::newTaskResult);
    connect(report, &DocumentationController::recordFinished, dock,
            &DocumentationWidget::recordFinished);
    w.addDock(QStringLiteral("Report"), dock);
    auto *dockWidget = w.findChild<QDockWidget *>();
    QVERIFY(dockWidget);
    QCOMPARE(dockWidget->windowTitle(), QStringLiteral("Report"));
    QCOMPARE(w.dockWidgetArea(dockWidget), Qt::RightDockWidgetArea);
    QVERIFY(!(dockWidget->features() & QDockWidget::DockWidgetClosable));
    QVERIFY(dockWidget->features() & QDockWidget::DockWidgetFloatable);

    const QStringList names = {"Reboot Reader", "Check Status Register", "Flash with Bossa",
                               "Switch To USART", "Update with Firmware"};
    for (const QString &name : names)
        QVERIFY2(f.addStep(name), qPrintable(name));
    w.setTasks(f.steps());
    f.initGraph();
    w.setStartAllEnabled(true);
    w.resize(1280, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    Controller *reboot = f.steps().first();
    QVERIFY(reboot->initOk);
    w.setGraphStarted();
    f.startReport();
    QVERIFY(f.runStep(reboot));
    w.setGraphStopped(true);

    QCOMPARE(w.tasks().size(), names.size());
    ProductionTask *first = w.tasks().first();
    QVERIFY(first->findChild<QTextBrowser *>()->toPlainText().contains(" ended with SUCCESS"));
    QCOMPARE(first->findChild<QLabel *>("taskStateLabel")->pixmap(Qt::ReturnByValue).toImage(),
             QPixmap(":/button/box_green").toImage());
    QCOMPARE(dock->model()->item(0, 0)->text(), QStringLiteral("Current Report"));
    QVERIFY(!dock->model()->findItems("#1 Reboot").isEmpty());

    const QString path = QCoreApplication::applicationDirPath() + "/sorvanewindow.png";
    QVERIFY(w.grab().save(path));
    qInfo("window picture: %s", qPrintable(path));
    f.finishReport();
}

QTEST_MAIN(TestSorvaneWindow)
#include "tst_sorvanewindow.moc"
