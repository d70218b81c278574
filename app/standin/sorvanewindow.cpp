/*
 * A plain main window: a column of buttons above a coloured status label. Clicks on the open and
 * Start All buttons leave as request signals, and the owner answers through the setters, which
 * change the widgets. The start and stop operations colour the label before they emit their
 * signal, so a directly connected slot already finds the new colour.
 */
#include "sorvanewindow.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

SorvaneWindow::SorvaneWindow(QWidget *parent)
    : QMainWindow(parent)
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    startAll = new QPushButton(QStringLiteral("Start All"), central);
    startAll->setObjectName(QStringLiteral("startAllPushButton"));
    save = new QToolButton(central);
    save->setObjectName(QStringLiteral("saveToolButton"));
    edit = new QToolButton(central);
    edit->setObjectName(QStringLiteral("editToolButton"));
    settings = new QToolButton(central);
    settings->setObjectName(QStringLiteral("settingsToolButton"));
    status = new QLabel(central);
    status->setObjectName(QStringLiteral("statusLabel"));
    // A label does not fill its background by default; without this the colour from setStrip()
    // would not show.
    status->setAutoFillBackground(true);
    for (QWidget *w : {static_cast<QWidget *>(save), static_cast<QWidget *>(edit),
                       static_cast<QWidget *>(settings), static_cast<QWidget *>(startAll),
                       static_cast<QWidget *>(status)})
        layout->addWidget(w);
    setCentralWidget(central);
    auto *open = new QToolButton(central);
    open->setObjectName(QStringLiteral("openToolButton"));
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    layout->addWidget(open);
    connect(open, &QToolButton::clicked, this, &SorvaneWindow::loadGraphRequest);
    connect(startAll, &QPushButton::clicked, this, &SorvaneWindow::startAllRequest);
    setWindowTitle(QStringLiteral("Sorvane"));
    // Enter is without effect as well until setStartAllEnabled(true), since keyPressEvent() checks
    // the button.
    startAll->setEnabled(false);
    status->hide();
}

void SorvaneWindow::setTasks(const QList<Controller *> &steps)
{
    // Only the number of steps is kept, not the pointers, so the controllers may be deleted
    // without telling the window.
    rows = steps.size();
    status->show();
}

void SorvaneWindow::clearTasks()
{
    rows = 0;
    status->hide();
}

void SorvaneWindow::setStartAllEnabled(bool on)
{
    startAll->setEnabled(on);
}
void SorvaneWindow::setSaveEnabled(bool on)
{
    save->setEnabled(on);
}
void SorvaneWindow::setEditEnabled(bool on)
{
    edit->setEnabled(on);
}
void SorvaneWindow::setSettingsEnabled(bool on)
{
    settings->setEnabled(on);
}

void SorvaneWindow::setStartAllMode(bool mode)
{
    // Only the text changes: a click emits startAllRequest in both modes, and the receiver has to
    // know which one applies.
    startAll->setText(mode ? QStringLiteral("Start All") : QStringLiteral("Stop Report"));
}

void SorvaneWindow::setStrip(const QColor &colour)
{
    QPalette palette = status->palette();
    // Full colours cannot get brighter, so lighter(150) takes the excess from the saturation: pure
    // yellow turns into a pale yellow near 255, 255, 127. All colour groups are set, so the strip
    // looks the same in an inactive window.
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(colour.lighter(150)));
    status->setPalette(palette);
}

void SorvaneWindow::setGraphStarted()
{
    setStrip(Qt::yellow);
    emit graphStarted();
}

void SorvaneWindow::setGraphStopped(bool ok)
{
    setStrip(ok ? Qt::green : Qt::red);
    emit graphStopped();
}

void SorvaneWindow::addDock(const QString &title, QWidget *widget)
{
    auto *dock = new QDockWidget(title, this);
    dock->setWidget(widget);
    addDockWidget(Qt::RightDockWidgetArea, dock);
}

void SorvaneWindow::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && startAll->isEnabled()) {
        // Goes through the button, so the key takes the same path as a mouse click.
        startAll->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void SorvaneWindow::closeEvent(QCloseEvent *event)
{
    // Emitted before the base class handles the event, so directly connected slots run while the
    // window is still open.
    emit aboutToClose();
    QMainWindow::closeEvent(event);
}
