/*
 * Records what a running Sorvane application's window is told, and replays such a record on a
 * window of plain Qt widgets. FloorScript::record() keeps a Recorder alive during the run, whose
 * handlers append FloorChange values to the opening list or to that of the step started last. A
 * FloorWindow is built with its rows first and is then given the changes one at a time through
 * apply(). The row number in a change is the step's position in graphSteps(), so the titles must
 * come in that same order.
 */
#include "floorwindow.h"

#include "controller.h"
#include "documentationcontroller.h"
#include "sorvane.h"
#include "sorvaneresources.h"
#include "sorvanewindow.h"
#include "ui_sorvanewindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QProgressBar>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Notes the changes and the repaint passes of the station's window while it lives.
class Recorder : public QObject
{
public:
    // Each connection has the recorder as its context object, so they end with it and no handler
    // reaches the script afterwards.
    Recorder(Sorvane &app, FloorScript &script)
        : script(script)
    {
        const QList<Controller *> steps = app.graphSteps();
        for (int i = 0; i < steps.size(); ++i) {
            Controller *step = steps.at(i);
            // The index is captured by value and becomes the change's row, which apply() later
            // uses to find the widgets.
            connect(step, &Controller::cleared, this, [this, i] {
                add({FloorChange::Cleared, i});
            });
            const auto text = [this, i](const QString &text) {
                add({FloorChange::Text, i, 0, {}, text});
            };
            connect(step, &Controller::message, this, text);
            connect(step, &Controller::errorMsg, this, text);
            connect(step, &Controller::stateChanged, this, [this, i](Controller::STATE state) {
                // A step's run starts with its running state, and its changes with it.
                if (state == Controller::Running)
                    this->script.steps.append(QVector<FloorChange>());
                // Added after the new list is in place, so Running is the first entry of its own
                // step's list. A later state, such as Failed, joins the same list, and a step that
                // runs twice gets two.
                add({FloorChange::State, i, int(state)});
            });
            connect(step, &Controller::progressExact, this, [this, i](int percent) {
                add({FloorChange::Percent, i, percent});
            });
            connect(step, &Controller::progressFloating, this, [this, i] {
                add({FloorChange::Floating, i});
            });
        }
        SorvaneWindow *window = app.mainWindow();
        connect(window, &SorvaneWindow::graphStarted, this,
                [this] { add({FloorChange::RunStarted}); });
        // There is no closing list: once a step has started, the stop of the run lands in the last
        // step's list.
        connect(window, &SorvaneWindow::graphStopped, this,
                [this] { add({FloorChange::RunStopped}); });
        DocumentationController *report = DocumentationController::instance();
        connect(report, &DocumentationController::recordStarted, this,
                [this] { add({FloorChange::ReportStarted}); });
        connect(report, &DocumentationController::newHumanKeyInformation, this,
                [this](const QString &name, const QString &value) {
                    add({FloorChange::ReportKey, -1, 0, name, value});
                });
        connect(report, &DocumentationController::newTaskResult, this,
                [this](const QString &name, bool result) {
                    add({FloorChange::ReportResult, -1, int(result), name});
                });
        connect(report, &DocumentationController::recordFinished, this,
                [this] { add({FloorChange::ReportFinished}); });
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter sees the request before the window handles it, so the Turn comes after the
        // changes which that repaint shows.
        if (event->type() == QEvent::UpdateRequest)
            add({FloorChange::Turn});
        return false;
    }

private:
    void add(const FloorChange &change)
    {
        (script.steps.isEmpty() ? script.opening : script.steps.last()).append(change);
    }

    FloorScript &script;
};

// The state images and the terminal's colours by the step's state (idle, running, succeeded,
// failed), and the buttons' icons.
struct FloorImages
{
    // Both arrays are indexed by the number of the Controller state, so their order must follow
    // that enum.
    QPixmap states[4] = {QPixmap(QStringLiteral(":/button/box_white")),
                         QPixmap(QStringLiteral(":/button/box_yellow")),
                         QPixmap(QStringLiteral(":/button/box_green")),
                         QPixmap(QStringLiteral(":/button/box_red"))};
    // Yellow, green and red are at full brightness already, so lighter() takes from their
    // saturation instead and gives pale shades behind the text.
    QColor backgrounds[4] = {Qt::white, QColor(Qt::yellow).lighter(150),
                             QColor(Qt::green).lighter(150), QColor(Qt::red).lighter(150)};
    QIcon startFromHere{QStringLiteral(":/button/play_down")};
    QIcon startOnly{QStringLiteral(":/button/start")};
    QIcon settings{QStringLiteral(":/button/preferences")};
};

// The images are loaded at the first call and kept. Pixmaps need a GUI application object, so that
// call must not come before it exists.
const FloorImages &floorImages()
{
    SorvaneResources::init();
    static const FloorImages images;
    return images;
}

QFrame *separator(QFrame::Shape shape)
{
    auto *line = new QFrame;
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

bool FloorScript::record(Sorvane &app, const std::function<bool()> &run)
{
    opening.clear();
    steps.clear();
    // Lives just as long as run(): what happens before or after it is not recorded. When run()
    // fails, the changes noted so far stay in the script.
    Recorder recorder(app, *this);
    return run();
}

// Column 0 of the grid holds the state image and column 1 a line, both over all four grid rows;
// column 2 holds the buttons, a line, the title beside the terminal, and the bar. The row comes
// back without a parent, so the caller has to put its widget into a layout; the other pointers are
// to children of that widget.
FloorRow floorRow(const QString &title, const QStringList &lines)
{
    const FloorImages &images = floorImages();
    static const QPalette panel = [] {
        const QBrush white(QColor(255, 255, 255));
        const QBrush grey(QColor(212, 208, 198));
        QPalette colours;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            colours.setBrush(group, QPalette::Base, white);
            colours.setBrush(group, QPalette::Window, grey);
        }
        colours.setBrush(QPalette::Disabled, QPalette::Base, grey);
        colours.setBrush(QPalette::Disabled, QPalette::Window, grey);
        return colours;
    }();
    FloorRow row;
    row.widget = new QWidget;
    row.widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    row.widget->setFixedHeight(160);
    row.widget->setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(row.widget);
    outer->setContentsMargins(3, 3, 3, 3);
    auto *frame = new QFrame;
    frame->setPalette(panel);
    frame->setAutoFillBackground(true);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    outer->addWidget(frame);
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);
    row.image = new QLabel;
    row.image->setFixedWidth(32);
    row.image->setPixmap(images.states[Controller::Idle]);
    grid->addWidget(row.image, 0, 0, 4, 1);
    grid->addWidget(separator(QFrame::VLine), 0, 1, 4, 1);
    row.buttons = {new QPushButton(images.startFromHere, QStringLiteral("Start From Here")),
                   new QPushButton(images.startOnly, QStringLiteral("Start Only This")),
                   new QPushButton(images.settings, QStringLiteral("Settings"))};
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(row.buttons.at(0));
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    buttons->addWidget(row.buttons.at(1));
    buttons->addStretch();
    buttons->addWidget(row.buttons.at(2));
    grid->addLayout(buttons, 0, 2);
    grid->addWidget(separator(QFrame::HLine), 1, 2);
    auto *text = new QHBoxLayout;
    auto *name = new QLabel(title);
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    name->setFixedWidth(200);
    QFont bold;
    bold.setPointSize(16);
    bold.setBold(true);
    name->setFont(bold);
    name->setWordWrap(true);
    text->addWidget(name);
    text->addWidget(separator(QFrame::VLine));
    row.terminal = new QTextBrowser;
    QFont terminalFont;
    terminalFont.setFamily(QStringLiteral("Terminal"));
    row.terminal->setFont(terminalFont);
    for (const QString &line : lines)
        row.terminal->append(line);
    text->addWidget(row.terminal);
    grid->addLayout(text, 2, 2);
    row.bar = new QProgressBar;
    row.bar->setValue(0);
    grid->addWidget(row.bar, 3, 2);
    // row.background is still an invalid colour here, unequal to each state's, so the first
    // showState() sets the terminal's palette in any case.
    return row;
}

FloorWindow::FloorWindow(const QStringList &titles, const QList<QStringList> &lines,
                         const QSize &size)
    : m_ui(new Ui::SorvaneWindowClass)
{
    SorvaneResources::init();
    m_ui->setupUi(&m_window);
    m_window.resize(size);
    for (int i = 0; i < titles.size(); ++i) {
        // value() gives an empty list when there are fewer line lists than titles, so such a row
        // starts with an empty terminal.
        m_rows.append(floorRow(titles.at(i), lines.value(i)));
        m_ui->productionTasksListLayout->addWidget(m_rows.last().widget);
    }
    m_ui->productionTasksListLayout->addStretch();

    // The report dock as its form has it, with a plain table.
    auto *report = new QWidget;
    auto *grid = new QGridLayout(report);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);
    QFont bold;
    bold.setPointSize(14);
    bold.setBold(true);
    auto *title = new QLabel(QStringLiteral("Report"));
    title->setFont(bold);
    title->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    grid->addWidget(title, 0, 0);
    m_reportIcon = new QLabel;
    m_reportIcon->setFixedSize(32, 32);
    m_reportIcon->setScaledContents(true);
    grid->addWidget(m_reportIcon, 0, 1);
    m_reportState = new QLabel;
    m_reportState->setFont(bold);
    grid->addWidget(m_reportState, 0, 2);
    m_report = new QTableWidget(0, 2);
    m_report->setMinimumWidth(250);
    QFont small;
    small.setPointSize(7);
    m_report->setFont(small);
    m_report->setAlternatingRowColors(true);
    m_report->horizontalHeader()->setVisible(false);
    m_report->horizontalHeader()->setMinimumSectionSize(27);
    m_report->horizontalHeader()->setStretchLastSection(true);
    m_report->verticalHeader()->setVisible(false);
    m_report->verticalHeader()->setDefaultSectionSize(25);
    m_report->verticalHeader()->setMinimumSectionSize(17);
    grid->addWidget(m_report, 1, 0, 1, 3);
    auto *dock = new QDockWidget(QStringLiteral("Report"), &m_window);
    dock->setWidget(report);
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_window.addDockWidget(Qt::RightDockWidgetArea, dock);

    // The application's style keeps pictures of what it draws; the yardstick draws with its
    // base style alone.
    QStyle *style = QApplication::style();
    if (auto *proxy = qobject_cast<QProxyStyle *>(style))
        style = proxy->baseStyle();
    // The object name of a style made by the factory is its key there, so this makes a second,
    // separate instance of the same style.
    m_plain.reset(QStyleFactory::create(style->objectName()));
    m_window.setStyle(m_plain.get());
    // A style set on a widget is not passed on to its children, so each one gets it by itself,
    // after the last of them is built.
    for (QWidget *child : m_window.findChildren<QWidget *>())
        child->setStyle(m_plain.get());
    apply({FloorChange::ReportFinished});
}

FloorWindow::~FloorWindow() = default;

void FloorWindow::showState(FloorRow &row, int state)
{
    const FloorImages &images = floorImages();
    // Also guards the array access: a number outside Idle to Failed is shown with entry 0.
    const int known = state >= Controller::Idle && state <= Controller::Failed ? state : 0;
    row.image->setPixmap(images.states[known]);
    // Setting a palette makes the terminal repaint, so it is left out when the colour stays the
    // same.
    if (images.backgrounds[known] == row.background)
        return;
    row.background = images.backgrounds[known];
    QPalette palette = row.terminal->palette();
    palette.setBrush(QPalette::All, QPalette::Base, QBrush(row.background));
    row.terminal->setPalette(palette);
}

void FloorWindow::setRunning(bool running)
{
    for (const FloorRow &row : qAsConst(m_rows)) {
        for (QPushButton *button : row.buttons)
            button->setEnabled(!running);
    }
    QPushButton *startAll = m_ui->startAllPushButton;
    startAll->setEnabled(!running);
    startAll->setText(running ? QStringLiteral("Stop Report") : QStringLiteral("Start All"));
    startAll->setIcon(running ? m_stopIcon : m_startIcon);
    QPalette palette = m_ui->statusLabel->palette();
    palette.setBrush(QPalette::All, QPalette::Window,
                     QBrush(QColor(running ? Qt::yellow : Qt::green).lighter(150)));
    m_ui->statusLabel->setPalette(palette);
}

void FloorWindow::appendBand(const QString &text, bool header)
{
    const int row = m_report->rowCount();
    m_report->insertRow(row);
    auto *cell = new QTableWidgetItem(text);
    QFont font = cell->font();
    font.setBold(true);
    font.setPointSize(header ? 10 : 9);
    cell->setFont(font);
    // The fade is longer than a row is high: of a row of 25 pixels the header shows 25/60, about
    // 42 percent of the way to white, and a section band 25/45, about 56 percent.
    QLinearGradient gradient(0, 0, 0, header ? 60 : 45);
    gradient.setColorAt(0, header ? QColor(12, 8, 92) : QColor(150, 153, 162));
    gradient.setColorAt(1, Qt::white);
    cell->setBackground(QBrush(gradient));
    cell->setForeground(QBrush(header ? Qt::white : Qt::black));
    cell->setTextAlignment(header ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    m_report->setItem(row, 0, cell);
    m_report->setSpan(row, 0, 1, 2);
}

void FloorWindow::apply(const FloorChange &change)
{
    // Null for -1 and for a number beyond the rows, such as 3 with three rows (0 to 2); the
    // changes that need a row are then ignored.
    FloorRow *row = change.row >= 0 && change.row < m_rows.size() ? &m_rows[change.row] : nullptr;
    switch (change.kind) {
    case FloorChange::Cleared:
        if (row) {
            row->terminal->clear();
            // A floating bar may have stopped on its way back; without this the next run would
            // fill from the other side.
            row->bar->setInvertedAppearance(false);
            row->bar->setValue(0);
            row->bar->setTextVisible(false);
        }
        break;
    case FloorChange::Text:
        if (row)
            row->terminal->append(change.text);
        break;
    case FloorChange::State:
        if (!row)
            break;
        showState(*row, change.number);
        if (change.number == Controller::Running)
            m_ui->scrollArea->ensureWidgetVisible(row->widget, 50, 50);
        else {
            row->bar->setInvertedAppearance(false);
            // Failed fills the bar just as success does; the colour and the image tell them apart.
            // Running leaves the bar alone.
            row->bar->setValue(change.number == Controller::Idle ? 0 : 100);
        }
        break;
    case FloorChange::Percent:
        if (row) {
            row->bar->setTextVisible(true);
            row->bar->setValue(change.number);
        }
        break;
    case FloorChange::Floating:
        if (row) {
            // To the end and back, as the station's bar moves.
            QProgressBar *bar = row->bar;
            bar->setTextVisible(false);
            // The inverted flag doubles as the direction. From 98 the bar goes to 100 and turns
            // inverted, then counts 98, 96 and so on down to 0, where it turns back. An odd value
            // left by a Percent change, such as 99, is held at 100.
            const int step = bar->invertedAppearance() ? -2 : 2;
            bar->setValue(qBound(bar->minimum(), bar->value() + step, bar->maximum()));
            if (bar->value() == bar->maximum() || bar->value() == bar->minimum())
                bar->setInvertedAppearance(bar->value() == bar->maximum());
        }
        break;
    case FloorChange::RunStarted:
        setRunning(true);
        break;
    case FloorChange::RunStopped:
        setRunning(false);
        break;
    case FloorChange::ReportStarted:
        // m_keys mirrors the rows between the two lower bands, so it has to be emptied together
        // with the table. Afterwards row 0 is the header, row 1 Common and row 2 Tasks.
        m_keys.clear();
        m_report->clearSpans();
        m_report->setRowCount(0);
        appendBand(QStringLiteral("Current Report"), true);
        appendBand(QStringLiteral("Common"), false);
        appendBand(QStringLiteral("Tasks"), false);
        m_reportIcon->setPixmap(QPixmap(QStringLiteral(":/button/circle_red")));
        m_reportState->setText(QStringLiteral("Open"));
        break;
    case FloorChange::ReportKey: {
        // The reader's lines go between the "Common" and the "Tasks" bands.
        const int known = m_keys.indexOf(change.name);
        if (known >= 0) {
            m_report->item(2 + known, 1)->setText(change.text);
            break;
        }
        // Rows 0 and 1 are bands, so the first key goes to row 2 and pushes Tasks down. With two
        // keys in rows 2 and 3, a third goes to row 4, and Tasks moves from there to row 5.
        const int at = 2 + m_keys.size();
        m_keys.append(change.name);
        m_report->insertRow(at);
        m_report->setItem(at, 0, new QTableWidgetItem(change.name));
        m_report->setItem(at, 1, new QTableWidgetItem(change.text));
        break;
    }
    case FloorChange::ReportResult: {
        const int at = m_report->rowCount();
        m_report->insertRow(at);
        m_report->setItem(at, 0, new QTableWidgetItem(change.name));
        auto *state = new QTableWidgetItem(change.number ? QStringLiteral("OK")
                                                         : QStringLiteral("ERROR"));
        state->setForeground(QBrush(change.number ? QColor(Qt::green) : QColor(Qt::red)));
        m_report->setItem(at, 1, state);
        break;
    }
    case FloorChange::ReportFinished:
        // There is no header before the first report, as when the constructor applies this change.
        if (QTableWidgetItem *header = m_report->item(0, 0))
            header->setText(QStringLiteral("Last Report"));
        m_reportIcon->setPixmap(QPixmap(QStringLiteral(":/button/circle_green")));
        m_reportState->setText(QStringLiteral("Closed"));
        break;
    case FloorChange::Turn:
        // Lets the window paint at the points where the station's did, so the changes between two
        // turns can share one repaint here too.
        QCoreApplication::processEvents();
        break;
    }
}
