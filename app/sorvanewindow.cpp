#include "sorvanewindow.h"

#include "controller.h"
#include "productiontask.h"
#include "sliderscrollbar.h"
#include "sorvaneresources.h"
#include "ui_sorvanewindow.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>

SorvaneWindow::SorvaneWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::SorvaneWindowClass)
{
    SorvaneResources::init();
    ui->setupUi(this);
    SliderScrollBar::install(ui->scrollArea);
    connect(ui->newToolButton, &QToolButton::clicked, this, &SorvaneWindow::createGraphRequest);
    connect(ui->openToolButton, &QToolButton::clicked, this, &SorvaneWindow::loadGraphRequest);
    connect(ui->editToolButton, &QToolButton::clicked, this, &SorvaneWindow::editGraphRequest);
    connect(ui->saveToolButton, &QToolButton::clicked, this, &SorvaneWindow::saveGraphRequest);
    connect(ui->settingsToolButton, &QToolButton::clicked, this, &SorvaneWindow::settingsRequest);
    connect(ui->startAllPushButton, &QPushButton::clicked, this, &SorvaneWindow::startAllRequest);
    ui->startAllPushButton->setEnabled(false);
    ui->statusLabel->hide();
}

SorvaneWindow::~SorvaneWindow()
{
    delete ui;
}

void SorvaneWindow::clearTasks()
{
    m_tasks.clear();
    // Rows taken from a visible list would each be hidden, and the list laid out again, on
    // their own; from a hidden list they just go.
    holdRows(true);
    while (QLayoutItem *item = ui->productionTasksListLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    holdRows(false);
    ui->statusLabel->hide();
    repaint();
}

void SorvaneWindow::setTasks(const QList<Controller *> &tasks)
{
    clearTasks();
    // Rows join the list while it is hidden and are shown with it in one layout pass: joining
    // a visible list, each would be shown, and all rows laid out, on its own.
    holdRows(true);
    for (Controller *controller : tasks) {
        auto *row = new ProductionTask(controller, ui->scrollAreaWidgetContents);
        connect(this, &SorvaneWindow::graphStarted, row, &ProductionTask::graphStarted);
        connect(this, &SorvaneWindow::graphStopped, row, &ProductionTask::graphStopped);
        connect(row, &ProductionTask::startFromHereRequest, this,
                &SorvaneWindow::startFromHereRequest);
        connect(row, &ProductionTask::startOnlyRequest, this, &SorvaneWindow::startOnlyRequest);
        connect(row, &ProductionTask::working, this, &SorvaneWindow::controllerWorking);
        m_tasks.append(row);
        ui->productionTasksListLayout->addWidget(row);
    }
    ui->productionTasksListLayout->addStretch();
    holdRows(false);
    ui->statusLabel->show();
}

void SorvaneWindow::holdRows(bool hold)
{
    QWidget *list = ui->scrollAreaWidgetContents;
    if (hold) {
        if (m_rowHolds++ == 0) {
            m_listShownBeforeHold = !list->isHidden();
            list->hide();
        }
    } else if (m_rowHolds > 0 && --m_rowHolds == 0 && m_listShownBeforeHold) {
        // The list still has the size of the rows it held before. Shown so, it would lay out
        // every row at that size and again at the size the scroll area gives it a moment
        // later; sized first (the scroll area's own sizing, which also sets its scroll bars),
        // the rows are laid out once.
        ui->scrollArea->setWidgetResizable(true);
        list->show();
    }
}

void SorvaneWindow::setStartAllEnabled(bool enabled)
{
    ui->startAllPushButton->setEnabled(enabled);
}

void SorvaneWindow::setSaveEnabled(bool enabled)
{
    ui->saveToolButton->setEnabled(enabled);
}

void SorvaneWindow::setEditEnabled(bool enabled)
{
    ui->editToolButton->setEnabled(enabled);
}

void SorvaneWindow::setSettingsEnabled(bool enabled)
{
    ui->settingsToolButton->setEnabled(enabled);
}

void SorvaneWindow::setStartAllMode(bool startAll)
{
    ui->startAllPushButton->setText(startAll ? QStringLiteral("Start All")
                                             : QStringLiteral("Stop Report"));
    ui->startAllPushButton->setIcon(startAll ? m_startIcon : m_stopIcon);
}

void SorvaneWindow::colourStrip(const QColor &colour)
{
    QPalette palette = ui->statusLabel->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(colour.lighter(150)));
    ui->statusLabel->setPalette(palette);
}

void SorvaneWindow::setGraphStarted()
{
    colourStrip(Qt::yellow);
    emit graphStarted();
}

void SorvaneWindow::setGraphStopped(bool ok)
{
    colourStrip(ok ? Qt::green : Qt::red);
    emit graphStopped();
}

void SorvaneWindow::addDock(const QString &title, QWidget *widget)
{
    auto *dock = new QDockWidget(title, this);
    dock->setWidget(widget);
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::RightDockWidgetArea, dock);
}

void SorvaneWindow::controllerWorking()
{
    if (auto *row = qobject_cast<ProductionTask *>(sender()))
        ui->scrollArea->ensureWidgetVisible(row, 50, 50);
}

bool SorvaneWindow::event(QEvent *event)
{
    // A dialog over the window that held the focus gives it back as it closes, as a window
    // manager would (without one, on a virtual X server, the keys would go nowhere); not while
    // the operator works in another program.
    if (event->type() == QEvent::WindowUnblocked && isVisible()
        && QGuiApplication::applicationState() == Qt::ApplicationActive)
        activateWindow();
    return QMainWindow::event(event);
}

void SorvaneWindow::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && ui->startAllPushButton->isEnabled()) {
        ui->startAllPushButton->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void SorvaneWindow::closeEvent(QCloseEvent *event)
{
    emit aboutToClose();
    QMainWindow::closeEvent(event);
}
