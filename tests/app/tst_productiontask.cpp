#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QtMath>
#include <QtTest>

#include "eventcounter.h"
#include "onscreen.h"
#include "productiontask.h"
#include "sorvanestyle.h"
#include "teststep.h"

// A task row following a step through the step's own signals.
class TestProductionTask : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void constructionFollowsStep();
    void stateLook_data();
    void stateLook();
    void terminal();
    void framesLookAsTheStyleDraws();
    void barAndButtonsLookAsTheStyleDraws_data();
    void barAndButtonsLookAsTheStyleDraws();
    void looksTheSameFarDownATallDevice();
    void terminalTextLooksAsShaped_data();
    void terminalTextLooksAsShaped();
    void longMessagesStayWhole_data();
    void longMessagesStayWhole();
    void exactAndBusyProgress();
    void busySweepAfterOddValue();
    void buttonsFollowCheckAndRun_data();
    void buttonsFollowCheckAndRun();
    void settingsEmptiesTerminalFirst();
    void startRequests();

private:
    struct Row
    {
        std::unique_ptr<TestStep> step;
        std::unique_ptr<ProductionTask> row;
        QLabel *image;
        QTextBrowser *terminal;
        QProgressBar *bar;
        QPushButton *settings, *fromHere, *only;
    };
    static Row make(bool hasSettings = true, uint index = 0);
    std::unique_ptr<QStyle> m_plain; // the program's style without what it keeps
    static QImage image(const char *path) { return QPixmap(path).toImage(); }
};

TestProductionTask::Row TestProductionTask::make(bool hasSettings, uint index)
{
    Row r;
    r.step.reset(new TestStep(QStringLiteral("ReadTest"), hasSettings, index, 4));
    r.row.reset(new ProductionTask(r.step.get()));
    r.image = r.row->findChild<QLabel *>("taskStateLabel");
    r.terminal = r.row->findChild<QTextBrowser *>("textBrowser");
    r.bar = r.row->findChild<QProgressBar *>("progressBar");
    r.settings = r.row->findChild<QPushButton *>("settingsPushButton");
    r.fromHere = r.row->findChild<QPushButton *>("startFromHerePushButton");
    r.only = r.row->findChild<QPushButton *>("startOnlyPushButton");
    return r;
}

// The rows are drawn in the program's style; what they show is compared with plain widgets in
// the plain style.
void TestProductionTask::initTestCase()
{
    SorvaneStyle::install();
    m_plain.reset(QStyleFactory::create(QStringLiteral("fusion")));
    QVERIFY(m_plain);
}

void TestProductionTask::constructionFollowsStep()
{
    Row r = make();
    QCOMPARE(r.row->findChild<QLabel *>("taskTitleLabel")->text(), QStringLiteral("ReadTest"));
    QCOMPARE(r.image->pixmap(Qt::ReturnByValue).toImage(), image(":/button/box_white"));
    QCOMPARE(r.bar->value(), 0);
    // Not yet checked: only Settings can be used.
    QVERIFY(r.settings->isEnabled());
    QVERIFY(!r.fromHere->isEnabled());
    QVERIFY(!r.only->isEnabled());

    // A row made for a step that already ran shows its state and check at once.
    TestStep done(QStringLiteral("Update"), false, 1, 2);
    done.check(true);
    done.finish(false);
    ProductionTask late(&done);
    QCOMPARE(late.findChild<QLabel *>("taskStateLabel")->pixmap(Qt::ReturnByValue).toImage(),
             image(":/button/box_red"));
    QVERIFY(late.findChild<QPushButton *>("startOnlyPushButton")->isEnabled());
    QVERIFY(!late.findChild<QPushButton *>("settingsPushButton")->isEnabled());
}

void TestProductionTask::stateLook_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QColor>("background");
    QTest::newRow("idle") << int(Controller::Idle) << ":/button/box_white" << QColor(Qt::white);
    QTest::newRow("running") << int(Controller::Running) << ":/button/box_yellow"
                             << QColor(Qt::yellow).lighter(150);
    QTest::newRow("succeeded") << int(Controller::Succeeded) << ":/button/box_green"
                               << QColor(Qt::green).lighter(150);
    QTest::newRow("failed") << int(Controller::Failed) << ":/button/box_red"
                            << QColor(Qt::red).lighter(150);
}

void TestProductionTask::stateLook()
{
    QFETCH(int, state);
    QFETCH(QString, image);
    QFETCH(QColor, background);
    Row r = make();
    // The style draws the terminal's scroll bar from the pixmap cache by its palette: a new
    // palette at every state would fill the cache over a shift.
    const qint64 barPalette = r.terminal->verticalScrollBar()->palette().cacheKey();
    r.step->enter(Controller::Failed); // start from another look
    r.step->enter(Controller::STATE(state));
    QCOMPARE(r.image->pixmap(Qt::ReturnByValue).toImage(), QPixmap(image).toImage());
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(r.terminal->palette().color(group, QPalette::Base), background);
    QCOMPARE(r.terminal->verticalScrollBar()->palette().cacheKey(), barPalette);
}

void TestProductionTask::terminal()
{
    Row r = make();
    r.step->say("Settings:");
    r.step->fail("Reader is no MOX reader.");
    r.step->say("second line");
    QCOMPARE(r.terminal->toPlainText(),
             QStringLiteral("Settings:\n\nERROR: Reader is no MOX reader.\nsecond line"));
    // Settings-check and run start both clear the row.
    r.step->check(true);
    r.step->init(QDir::temp(), nullptr, nullptr);
    QCOMPARE(r.terminal->toPlainText(), QStringLiteral("Settings:"));
    r.step->clear();
    QVERIFY(r.terminal->toPlainText().isEmpty());
}

// The separators, the panel and the terminal's frame: pixel for pixel what a plain frame draws,
// enabled and disabled, the first time and from the kept picture.
void TestProductionTask::framesLookAsTheStyleDraws()
{
    auto picture = [](QWidget *widget) {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    Row r = make();
    r.row->resize(800, 160);
    r.row->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.row.get()));
    for (bool enabled : {true, false}) {
        r.row->setEnabled(enabled);
        for (const char *name : {"frame", "line", "line_2", "line_3"}) {
            auto *shown = r.row->findChild<QFrame *>(name);
            QFrame frame;
            frame.setStyle(m_plain.get());
            frame.setFrameStyle(shown->frameStyle());
            frame.setLineWidth(shown->lineWidth());
            frame.setMidLineWidth(shown->midLineWidth());
            frame.setPalette(shown->palette());
            frame.setAutoFillBackground(shown->autoFillBackground());
            frame.setEnabled(enabled);
            frame.resize(shown->size());
            const QImage drawn = picture(&frame);
            QVERIFY(drawn != QImage(drawn.size(), drawn.format())); // something is drawn
            for (int time = 0; time < 2; ++time)
                QVERIFY2(picture(shown) == drawn, name);
        }
        // The terminal's frame, over the panel's colour beneath it, in every state's colours.
        const QColor panel = r.row->findChild<QFrame *>("frame")->palette().color(QPalette::Window);
        auto over = [&](QWidget *widget) {
            QImage image(widget->size(), QImage::Format_RGB32);
            image.fill(panel);
            widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            return image;
        };
        for (auto state : {Controller::Idle, Controller::Running, Controller::Succeeded}) {
            r.step->enter(state);
            QTextBrowser plain;
            plain.setStyle(m_plain.get());
            plain.setFrameStyle(r.terminal->frameStyle());
            QPalette colours = r.terminal->palette();
            colours.resolve(~0u); // every colour, also those the terminal takes from the panel
            plain.setPalette(colours);
            plain.setEnabled(enabled);
            plain.resize(r.terminal->size());
            for (int time = 0; time < 2; ++time)
                QCOMPARE(over(r.terminal), over(&plain));
        }
    }
}

// On screen, pixel for pixel, the row's bar, buttons, separators and panel border show what
// plain widgets of the same kind, size, state and palette show in the plain style in the same
// place, the first time and from the kept picture, also where the row lies on a half device
// pixel. (At a fractional ratio the style's gradients come out a level apart at another place.)
void TestProductionTask::barAndButtonsLookAsTheStyleDraws_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("at"); // odd: on a half device pixel at a ratio of 1.5
    for (bool enabled : {true, false}) {
        const QByteArray state = enabled ? "enabled, " : "disabled, ";
        QTest::newRow(state + "empty") << enabled << 0 << false << false << 0;
        QTest::newRow(state + "37 % shown") << enabled << 37 << true << false << 0;
        QTest::newRow(state + "full") << enabled << 100 << false << false << 0;
        QTest::newRow(state + "full, 100 % shown") << enabled << 100 << true << false << 0;
        QTest::newRow(state + "busy from the far end") << enabled << 64 << false << true << 0;
        QTest::newRow(state + "37 % shown, on an odd pixel") << enabled << 37 << true << false << 1;
    }
    QTest::newRow("full, on an odd pixel") << true << 100 << false << false << 1;
}

void TestProductionTask::barAndButtonsLookAsTheStyleDraws()
{
    QFETCH(bool, enabled);
    QFETCH(int, value);
    QFETCH(bool, text);
    QFETCH(bool, inverted);
    QFETCH(int, at);
    // One window, holding the row and, in the row's place and shown in turn with it, the same
    // panel holding plain widgets where the row has its bar, buttons and lines; the window
    // holds the focus itself.
    QWidget window;
    // The screen's copy of a window holds as many device pixels as the window has pixels: the
    // window is made large enough for the copy to hold what is compared at a ratio of 2.
    window.resize(2 * (800 + at), 2 * (160 + at));
    window.setFocusPolicy(Qt::StrongFocus);
    Row r = make();
    r.step->check(true);
    r.row->setParent(&window);
    r.row->setGeometry(at, at, 800, 160);
    auto *panel = r.row->findChild<QFrame *>("frame");
    auto *plainPanel = new QFrame(&window);
    plainPanel->setPalette(panel->palette());
    plainPanel->setAutoFillBackground(true);
    plainPanel->setFrameStyle(panel->frameStyle());
    auto *plainBar = new QProgressBar(plainPanel);
    QList<QPair<QWidget *, QWidget *>> pairs{{r.bar, plainBar}};
    for (QPushButton *button : {r.fromHere, r.only, r.settings})
        pairs.append(qMakePair<QWidget *, QWidget *>(
                button, new QPushButton(button->icon(), button->text(), plainPanel)));
    for (const char *name : {"line", "line_2", "line_3"}) {
        auto *line = r.row->findChild<QFrame *>(name);
        auto *plainLine = new QFrame(plainPanel);
        plainLine->setFrameStyle(line->frameStyle());
        pairs.append(qMakePair<QWidget *, QWidget *>(line, plainLine));
    }
    QWidgetList plainWidgets = plainPanel->findChildren<QWidget *>();
    plainWidgets << plainPanel;
    for (QWidget *plain : qAsConst(plainWidgets))
        plain->setStyle(m_plain.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setFocus();
    plainPanel->setGeometry(panel->geometry().translated(at, at));
    for (const auto &pair : qAsConst(pairs))
        pair.second->setGeometry(pair.first->geometry());
    window.setEnabled(enabled);
    for (QProgressBar *bar : {r.bar, plainBar}) {
        bar->setValue(value);
        bar->setTextVisible(text);
        bar->setInvertedAppearance(inverted);
    }
    // What the screen shows of each widget and of the panel's border and the margin inside
    // it, where the panels hold nothing else, each repainted.
    const auto shown = [&](bool plain) {
        r.row->setVisible(!plain);
        plainPanel->setVisible(plain);
        QList<QImage> images;
        for (const auto &pair : qAsConst(pairs)) {
            QWidget *widget = plain ? pair.second : pair.first;
            widget->repaint();
            images << onScreen(widget);
            if (images.last().isNull())
                return QList<QImage>();
        }
        QWidget *border = plain ? plainPanel : panel;
        border->repaint();
        QImage image = onScreen(border);
        image.setDevicePixelRatio(1);
        const qreal scale = qreal(image.width()) / border->width();
        const int margin = qCeil(8 * scale);
        QPainter(&image).fillRect(image.rect().adjusted(margin, margin, -margin, -margin),
                                  Qt::black);
        return images << image;
    };
    for (int time = 0; time < 2; ++time) {
        const QList<QImage> plain = shown(true);
        QVERIFY(!plain.isEmpty());
        QCOMPARE(shown(false), plain);
    }
    // Kept by what the palette holds: other colours are other pictures.
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Highlight, Qt::darkGreen);
    colours.setColor(QPalette::Button, Qt::yellow);
    colours.setColor(QPalette::ButtonText, Qt::blue);
    for (QWidget *shown : {static_cast<QWidget *>(panel), static_cast<QWidget *>(plainPanel)})
        shown->setPalette(colours);
    QCOMPARE(shown(false), shown(true));
    saveOnScreen(&window, QStringLiteral("task-row"));
}

// Far down a tall device (a long list grabbed whole), where the style draws without its
// pictures, a row looks as in the plain style.
void TestProductionTask::looksTheSameFarDownATallDevice()
{
    Row rows[2] = {make(), make()};
    QWidgetList plain = rows[1].row->findChildren<QWidget *>();
    plain << rows[1].row.get();
    for (QWidget *widget : qAsConst(plain))
        widget->setStyle(m_plain.get());
    const auto drawnAt = [](Row &r, int y) {
        r.step->check(true);
        r.bar->setValue(37);
        r.row->resize(400, 160);
        QImage image(420, y + 170, QImage::Format_RGB32);
        image.fill(Qt::white);
        r.row->render(&image, QPoint(10, y));
        return image.copy(10, y, 400, 160);
    };
    for (int y : {10, 42000})
        QCOMPARE(drawnAt(rows[0], y), drawnAt(rows[1], y));
}

// The terminal draws Latin-1 text without shaping it: pixel for pixel what a terminal of the
// same font that shapes everything shows, and so, shaped, a text with any other character
// until the terminal is emptied.
void TestProductionTask::terminalTextLooksAsShaped_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("a step's messages") << QStringList{
            "Trying to open reader address 127.0.0.1:12345", "Reader address opened...",
            "Created reader object", "Evaluating Status Register \n",
            "\nCheck Status Register ended with SUCCESS"};
    QTest::newRow("ligature and kerning pairs")
            << QStringList{"fi fl ffi ff -> => != <= >= -- ... AV To Wa LT Yo"};
    QTest::newRow("Latin-1") << QStringList{QString::fromUtf8("Grüße, 25 °C, 3 µs, ½, café, Øre")};
    QTest::newRow("HTML") << QStringList{"<b>bold</b> and &lt;plain&gt; &amp; &eacute;"};
    QTest::newRow("joined letters")
            << QStringList{"Settings:", QString::fromUtf8("العربية"), "after it"};
    QTest::newRow("joined letters named by HTML")
            << QStringList{"<p>&#1575;&#1604;&#1593;&#1585;&#1576;&#1610;&#1577;</p>"};
    QTest::newRow("mixed") << QStringList{QString::fromUtf8("ΑΒΓ абв 日本語 עברית हिन्दी")};
}

void TestProductionTask::terminalTextLooksAsShaped()
{
    QFETCH(QStringList, texts);
    Row r = make();
    r.row->resize(800, 160);
    r.row->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.row.get()));
    QTextBrowser shaped;
    QFont font = r.terminal->font();
    font.setStyleStrategy(QFont::PreferDefault);
    shaped.setFont(font);
    QPalette colours = r.terminal->palette();
    colours.resolve(~0u);
    shaped.setPalette(colours);
    shaped.resize(r.terminal->size());
    shaped.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shaped));
    auto drawn = [](QTextBrowser *terminal) {
        QWidget *page = terminal->viewport();
        QImage image(page->size(), QImage::Format_RGB32);
        page->render(&image);
        return image;
    };
    // Twice: the second time after the terminal was emptied.
    for (int time = 0; time < 2; ++time) {
        r.step->clear();
        shaped.clear();
        for (const QString &text : qAsConst(texts)) {
            r.step->say(text);
            shaped.append(text);
        }
        QCoreApplication::processEvents();
        QCOMPARE(drawn(r.terminal), drawn(&shaped));
    }
}

void TestProductionTask::longMessagesStayWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrapsAnywhere");
    QString dump, lines;
    for (int i = 0; i < 200000; ++i) {
        dump += QLatin1Char("0123456789abcdef"[i % 16]);
        lines += i % 80 == 79 ? QLatin1Char('\n') : QLatin1Char("0123456789abcdef"[i % 16]);
    }
    QTest::newRow("dump without a blank") << dump << true;
    QTest::newRow("tool output in lines") << lines << false;
}

void TestProductionTask::longMessagesStayWhole()
{
    QFETCH(QString, text);
    QFETCH(bool, wrapsAnywhere);
    Row r = make();
    r.row->resize(800, 160);
    r.row->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.row.get()));
    r.step->say("Settings:");
    r.step->say(text);
    QCOMPARE(r.terminal->toPlainText(), QStringLiteral("Settings:\n") + text);
    QCOMPARE(r.terminal->wordWrapMode() == QTextOption::WrapAnywhere, wrapsAnywhere);
    // Wrapped into the terminal's width: nothing to scroll to sideways.
    r.terminal->document()->size();
    QCOMPARE(r.terminal->horizontalScrollBar()->maximum(), 0);
    if (wrapsAnywhere)
        QVERIFY(r.terminal->document()->lastBlock().layout()->lineCount() > 100);

    // An emptied terminal wraps by words again.
    r.step->clear();
    r.step->say("short");
    QCOMPARE(r.terminal->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(r.terminal->toPlainText(), QStringLiteral("short"));
}

void TestProductionTask::exactAndBusyProgress()
{
    Row r = make();
    r.step->progress(1, 3);
    QCOMPARE(r.bar->value(), 33);
    QVERIFY(r.bar->isTextVisible());
    r.step->tick();
    QVERIFY(!r.bar->isTextVisible());
    QCOMPARE(r.bar->value(), 35);

    // Running leaves the bar alone; an end state fills it.
    r.step->start();
    QCOMPARE(r.bar->value(), 35);
    r.step->finish(true);
    QCOMPARE(r.bar->value(), 100);
    QVERIFY(!r.bar->invertedAppearance());

    // One sweep: 50 ticks up, then drawn from the other edge, 50 ticks down.
    r.step->clear();
    QCOMPARE(r.bar->value(), 0);
    QVERIFY(!r.bar->isTextVisible());
    for (int i = 0; i < 50; ++i)
        r.step->tick();
    QCOMPARE(r.bar->value(), 100);
    QVERIFY(r.bar->invertedAppearance());
    for (int i = 0; i < 50; ++i)
        r.step->tick();
    QCOMPARE(r.bar->value(), 0);
    QVERIFY(!r.bar->invertedAppearance());
    r.step->progress(3, 3);
    QVERIFY(r.bar->isTextVisible());
    r.step->clear();
    QVERIFY(!r.bar->isTextVisible());
    QVERIFY(!r.bar->invertedAppearance());

    // Idle resets the bar.
    r.step->progress(1, 2);
    r.step->enter(Controller::Idle);
    QCOMPARE(r.bar->value(), 0);
}

void TestProductionTask::busySweepAfterOddValue()
{
    // After an odd exact value the busy ticks still turn at both ends.
    Row r = make();
    r.step->progress(33, 100);
    int turnsUp = 0, turnsDown = 0;
    bool inverted = r.bar->invertedAppearance();
    for (int i = 0; i < 400; ++i) {
        r.step->tick();
        QVERIFY(r.bar->value() >= 0 && r.bar->value() <= 100);
        if (r.bar->invertedAppearance() != inverted) {
            inverted = r.bar->invertedAppearance();
            (inverted ? turnsUp : turnsDown)++;
            QCOMPARE(r.bar->value(), inverted ? 100 : 0);
        }
    }
    QVERIFY(turnsUp >= 3);
    QVERIFY(turnsDown >= 3);
}

void TestProductionTask::buttonsFollowCheckAndRun_data()
{
    QTest::addColumn<bool>("hasSettings");
    QTest::newRow("with settings") << true;
    QTest::newRow("without settings") << false;
}

void TestProductionTask::buttonsFollowCheckAndRun()
{
    QFETCH(bool, hasSettings);
    Row r = make(hasSettings);
    auto startable = [&r]() { return r.fromHere->isEnabled() && r.only->isEnabled(); };
    auto blocked = [&r]() { return !r.fromHere->isEnabled() && !r.only->isEnabled(); };

    r.step->checkVerdict = false;
    QVERIFY(!r.step->init(QDir::temp(), nullptr, nullptr));
    QVERIFY(blocked());
    QCOMPARE(r.settings->isEnabled(), hasSettings);
    QCOMPARE(r.image->pixmap(Qt::ReturnByValue).toImage(), image(":/button/box_red"));

    r.step->checkVerdict = true;
    r.step->check(r.step->checkSettings());
    QVERIFY(startable());
    QCOMPARE(r.image->pixmap(Qt::ReturnByValue).toImage(), image(":/button/box_white"));

    r.row->graphStarted();
    QVERIFY(blocked());
    QVERIFY(!r.settings->isEnabled());
    // A check report during a run enables the start buttons again.
    r.step->check(true);
    QVERIFY(startable());
    r.row->graphStarted();
    r.row->graphStopped();
    QVERIFY(startable());
    QCOMPARE(r.settings->isEnabled(), hasSettings);

    r.step->check(false);
    r.row->graphStarted();
    r.row->graphStopped();
    QVERIFY(blocked());
    QCOMPARE(r.settings->isEnabled(), hasSettings);
}

void TestProductionTask::settingsEmptiesTerminalFirst()
{
    Row r = make();
    r.step->say("old report");
    QTextBrowser *terminal = r.terminal;
    r.step->settingsProbe = [terminal]() { return terminal->toPlainText(); };
    r.settings->click();
    QCOMPARE(r.step->settingsShown, 1);
    QCOMPARE(r.step->seenAtSettings, QString());
}

void TestProductionTask::startRequests()
{
    Row r = make(true, 3);
    r.step->check(true);
    QSignalSpy fromHere(r.row.get(), &ProductionTask::startFromHereRequest);
    QSignalSpy only(r.row.get(), &ProductionTask::startOnlyRequest);
    QSignalSpy working(r.row.get(), &ProductionTask::working);
    r.fromHere->click();
    r.only->click();
    QCOMPARE(fromHere.size(), 1);
    QCOMPARE(fromHere.first().first().toUInt(), 3u);
    QCOMPARE(only.size(), 1);
    QCOMPARE(only.first().first().toUInt(), 3u);
    QCOMPARE(working.size(), 0);
    r.step->start();
    QCOMPARE(working.size(), 1);
    r.step->finish(true);
    QCOMPARE(working.size(), 1);
}

QTEST_MAIN(TestProductionTask)
#include "tst_productiontask.moc"
