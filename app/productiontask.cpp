#include "productiontask.h"

#include "sliderscrollbar.h"
#include "sorvaneresources.h"
#include "ui_productiontask.h"

#include <QCoreApplication>
#include <QIcon>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>

namespace {

// The images every row shows, read once: a graph has up to hundreds of rows, and reading
// and decoding the same files for each of them made loading a graph slow.
struct RowImages
{
    QPixmap idle{QStringLiteral(":/button/box_white")};
    QPixmap running{QStringLiteral(":/button/box_yellow")};
    QPixmap failed{QStringLiteral(":/button/box_red")};
    QPixmap succeeded{QStringLiteral(":/button/box_green")};
    QIcon startFromHere{QStringLiteral(":/button/play_down")};
    QIcon startOnly{QStringLiteral(":/button/start")};
    QIcon settings{QStringLiteral(":/button/preferences")};
};

RowImages *rowImagesInstance = nullptr;

// Pixmaps must go while the application object still exists.
void releaseRowImages()
{
    delete rowImagesInstance;
    rowImagesInstance = nullptr;
}

const RowImages &rowImages()
{
    if (!rowImagesInstance) {
        rowImagesInstance = new RowImages;
        qAddPostRoutine(releaseRowImages);
    }
    return *rowImagesInstance;
}

// Longest stretch without a line-break opportunity that the terminal still wraps at word
// boundaries. For a longer stretch the text layout scans to the stretch's end for every line
// it makes, a cost growing with the square of the stretch (seconds for a tool's 200 k
// character dump); wrapping at any character instead costs time linear in the text.
constexpr int longestWrappedWord = 1000;

bool hasUnbreakableStretch(const QString &text)
{
    if (text.size() <= longestWrappedWord)
        return false;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int previous = 0;
    for (int next = breaks.toNextBoundary(); next >= 0; next = breaks.toNextBoundary()) {
        if (next - previous > longestWrappedWord)
            return true;
        previous = next;
    }
    return false;
}

// Beyond Latin-1, but not the separator of lines or an image's place, which the terminal's text
// holds for what is no character.
bool needsShaping(QChar c)
{
    return c.unicode() > 0xff && c != QChar::LineSeparator
            && c != QChar::ObjectReplacementCharacter;
}

} // namespace

ProductionTask::ProductionTask(Controller *controller, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ProductionTaskClass)
    , m_controller(controller)
{
    SorvaneResources::init();
    ui->setupUi(this);
    m_wordWrap = ui->textBrowser->wordWrapMode();
    m_shapedFont = ui->textBrowser->font();
    m_unshapedFont = m_shapedFont;
    m_unshapedFont.setStyleStrategy(QFont::PreferNoShaping);
    ui->textBrowser->setFont(m_unshapedFont);
    const RowImages &images = rowImages();
    ui->startFromHerePushButton->setIcon(images.startFromHere);
    ui->startOnlyPushButton->setIcon(images.startOnly);
    ui->settingsPushButton->setIcon(images.settings);

    SliderScrollBar::install(ui->textBrowser);
    // The state colours give the terminal a new palette several times a run. Its scroll bars
    // keep a palette of their own, as the style draws them from the pixmap cache by palette:
    // following the terminal's, they would add new pictures of the same bars at every change
    // until the cache is full.
    for (QScrollBar *bar :
         {ui->textBrowser->verticalScrollBar(), ui->textBrowser->horizontalScrollBar()}) {
        QPalette own = bar->palette();
        own.resolve(~0u);
        bar->setPalette(own);
    }

    // The state image changes twice a step. A label free to grow in height lays its row out
    // again at every change, and the row then the list of all rows; with the height the row's
    // layout gives it (the row's own height is fixed) made its fixed height, a new image is
    // only painted.
    const QMargins outer = layout()->contentsMargins();
    const QMargins panel = ui->gridLayout->contentsMargins();
    ui->taskStateLabel->setFixedHeight(maximumHeight() - outer.top() - outer.bottom()
                                       - 2 * ui->frame->frameWidth() - panel.top()
                                       - panel.bottom());

    ui->taskTitleLabel->setText(controller->key);
    setBarValue(0);

    connect(controller, &Controller::initStateChanged, this, &ProductionTask::initStateChanged);
    connect(controller, &Controller::cleared, this, &ProductionTask::cleared);
    connect(controller, &Controller::errorMsg, this, &ProductionTask::errorMsg);
    connect(controller, &Controller::message, this, &ProductionTask::message);
    connect(controller, &Controller::stateChanged, this, &ProductionTask::stateChanged);
    connect(controller, &Controller::progressExact, this, &ProductionTask::progressExact);
    connect(controller, &Controller::progressFloating, this, &ProductionTask::progressFloating);
    // The terminal is emptied before the dialog opens.
    connect(ui->settingsPushButton, &QPushButton::clicked, this, &ProductionTask::clearTerminal);
    connect(ui->settingsPushButton, &QPushButton::clicked, controller, &Controller::showSettings);
    connect(ui->startFromHerePushButton, &QPushButton::clicked, this,
            &ProductionTask::startFromHereClicked);
    connect(ui->startOnlyPushButton, &QPushButton::clicked, this,
            &ProductionTask::startOnlyClicked);

    showState(controller->state);
    setInitOk(controller->initOk);
}

ProductionTask::~ProductionTask()
{
    delete ui;
}

void ProductionTask::setInitOk(bool ok)
{
    m_initOk = ok;
    ui->settingsPushButton->setEnabled(m_controller && m_controller->hasSettings);
    ui->startFromHerePushButton->setEnabled(ok);
    ui->startOnlyPushButton->setEnabled(ok);
}

void ProductionTask::showState(Controller::STATE state)
{
    const RowImages &images = rowImages();
    const QPixmap *image = &images.idle;
    QColor background = Qt::white;
    switch (state) {
    case Controller::Running:
        image = &images.running;
        background = QColor(Qt::yellow).lighter(150);
        break;
    case Controller::Succeeded:
        image = &images.succeeded;
        background = QColor(Qt::green).lighter(150);
        break;
    case Controller::Failed:
        image = &images.failed;
        background = QColor(Qt::red).lighter(150);
        break;
    default:
        break;
    }
    ui->taskStateLabel->setPixmap(*image);
    // A new palette reaches every part of the terminal: only a new colour is given.
    if (background == m_background)
        return;
    m_background = background;
    QPalette palette = ui->textBrowser->palette();
    palette.setBrush(QPalette::All, QPalette::Base, QBrush(background));
    ui->textBrowser->setPalette(palette);
}

void ProductionTask::startFromHereClicked()
{
    if (m_controller)
        emit startFromHereRequest(m_controller->index);
}

void ProductionTask::startOnlyClicked()
{
    if (m_controller)
        emit startOnlyRequest(m_controller->index);
}

void ProductionTask::initStateChanged(bool initOk)
{
    setInitOk(initOk);
}

void ProductionTask::clearTerminal()
{
    if (ui->textBrowser->font() != m_unshapedFont)
        ui->textBrowser->setFont(m_unshapedFont);
    // Clearing builds the document's structures anew: a terminal nothing was written to since
    // is left as it is (a step checks twice while its graph loads).
    if (m_terminalWritten) {
        ui->textBrowser->clear();
        m_terminalWritten = false;
    }
    ui->textBrowser->setWordWrapMode(m_wordWrap);
}

void ProductionTask::appendToTerminal(const QString &text)
{
    // The whole text is shown; only where its lines wrap changes, until the terminal is
    // emptied again.
    if (ui->textBrowser->wordWrapMode() != QTextOption::WrapAnywhere && hasUnbreakableStretch(text))
        ui->textBrowser->setWordWrapMode(QTextOption::WrapAnywhere);
    QTextDocument *document = ui->textBrowser->document();
    const int lastBlock = document->blockCount() - 1;
    ui->textBrowser->append(text);
    m_terminalWritten = true;
    // Shaping the terminal's text (ligatures, kerning, joined letters) was most of what writing
    // to it cost, and Latin-1 text looks the same without it in the terminal's font. A text with
    // any other character, also one an HTML text names, has the terminal shaped until it is
    // emptied again.
    if (ui->textBrowser->font() != m_unshapedFont)
        return;
    for (QTextBlock block = document->findBlockByNumber(lastBlock); block.isValid();
         block = block.next()) {
        const QString shown = block.text();
        if (std::any_of(shown.cbegin(), shown.cend(), needsShaping)) {
            ui->textBrowser->setFont(m_shapedFont);
            return;
        }
    }
}

// The bar paints a new value at once (a synchronous repaint of the bar and the row behind
// it), several times a step; painted with the window's next update it shows the same.
void ProductionTask::setBarValue(int value)
{
    ui->progressBar->setUpdatesEnabled(false);
    ui->progressBar->setValue(value);
    ui->progressBar->setUpdatesEnabled(true); // schedules the paint
}

void ProductionTask::cleared()
{
    clearTerminal();
    ui->progressBar->setInvertedAppearance(false);
    setBarValue(0);
    ui->progressBar->setTextVisible(false);
}

void ProductionTask::errorMsg(QString msg)
{
    appendToTerminal(msg);
}

void ProductionTask::message(QString msg)
{
    appendToTerminal(msg);
}

void ProductionTask::stateChanged(Controller::STATE state)
{
    showState(state);
    switch (state) {
    case Controller::Idle:
        ui->progressBar->setInvertedAppearance(false);
        setBarValue(0);
        break;
    case Controller::Running:
        emit working();
        break;
    case Controller::Succeeded:
    case Controller::Failed:
        ui->progressBar->setInvertedAppearance(false);
        setBarValue(100);
        break;
    default:
        break;
    }
}

void ProductionTask::progressExact(int percent)
{
    ui->progressBar->setTextVisible(true);
    setBarValue(percent);
}

void ProductionTask::progressFloating()
{
    QProgressBar *bar = ui->progressBar;
    bar->setTextVisible(false);
    // Turns at the ends; compared with equality a bar left at an odd value by an exact
    // percentage would step past the end, where the bar ignores the value, and freeze.
    if (!bar->invertedAppearance()) {
        const int value = qMin(bar->value() + 2, bar->maximum());
        setBarValue(value);
        if (value >= bar->maximum())
            bar->setInvertedAppearance(true);
    } else {
        const int value = qMax(bar->value() - 2, bar->minimum());
        setBarValue(value);
        if (value <= bar->minimum())
            bar->setInvertedAppearance(false);
    }
}

void ProductionTask::graphStarted()
{
    ui->settingsPushButton->setEnabled(false);
    ui->startFromHerePushButton->setEnabled(false);
    ui->startOnlyPushButton->setEnabled(false);
}

void ProductionTask::graphStopped()
{
    setInitOk(m_initOk);
}
