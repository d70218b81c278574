#include <QDir>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QtTest>

#include "eventcounter.h"
#include "onscreen.h"
#include "sliderscrollbar.h"
#include "sorvanestyle.h"

#include <memory>

// The task list's, the report table's and the terminals' scroll bar in the program's style: on
// screen, pixel for pixel, what a plain scroll bar of the same size, state and values shows in
// the plain style, after every change of its values and when shown again, while a moved slider
// repaints only where it was and is.
class TestSliderScrollBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void looksAsTheStyleDraws_data();
    void looksAsTheStyleDraws();
    void sliderRepaintsWhereItChanged();
    void sizeAsTheStyleGives();

private:
    std::unique_ptr<QStyle> m_plain; // the program's style without what it keeps
};

void TestSliderScrollBar::initTestCase()
{
    SorvaneStyle::install();
    m_plain.reset(QStyleFactory::create(QStringLiteral("fusion")));
    QVERIFY(m_plain);
}

namespace {

// One change of a bar's values.
struct Values
{
    int minimum;
    int maximum;
    int pageStep;
    int value;
};

void apply(QScrollBar *bar, const Values &values)
{
    bar->setRange(values.minimum, values.maximum);
    bar->setPageStep(values.pageStep);
    bar->setValue(values.value);
}

} // namespace

Q_DECLARE_METATYPE(QVector<Values>)

void TestSliderScrollBar::looksAsTheStyleDraws_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QVector<Values>>("changes");
    QTest::addColumn<int>("at"); // odd: on a half device pixel at a ratio of 1.5
    // The list following the running row, to its end and back to its start.
    QVector<Values> follows;
    for (int value = 0; value <= 1000; value += 166)
        follows << Values{0, 1000, 560, value};
    follows << Values{0, 1000, 560, 1000} << Values{0, 1000, 560, 0};
    // The slider creeping from one end to the other and back, a pixel at a time near the
    // ends, where the ends' drawing reaches it.
    QVector<Values> creeps;
    for (int value = 0; value <= 100; value += 5)
        creeps << Values{0, 1000, 560, value};
    for (int value = 900; value <= 1000; value += 5)
        creeps << Values{0, 1000, 560, value};
    for (int value = 1000; value >= 900; value -= 5)
        creeps << Values{0, 1000, 560, value};
    // The report table growing by a row: the slider shrinks at the top.
    QVector<Values> grows;
    for (int maximum = 0; maximum <= 300; maximum += 30)
        grows << Values{0, maximum, 200, 0};
    // A terminal growing and kept at its end, then emptied.
    QVector<Values> atEnd;
    for (int maximum = 10; maximum <= 90; maximum += 20)
        atEnd << Values{0, maximum, 49, maximum};
    atEnd << Values{0, 0, 49, 0};
    for (Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        for (bool enabled : {true, false}) {
            const QByteArray name
                    = QByteArray(orientation == Qt::Vertical ? "vertical" : "horizontal")
                    + (enabled ? ", enabled" : ", disabled");
            for (int at : {10, 11}) {
                if (at == 11 && !enabled)
                    continue;
                const QByteArray where = at == 11 ? ", on an odd pixel" : "";
                QTest::newRow(name + ", following" + where)
                        << orientation << enabled << follows << at;
                QTest::newRow(name + ", creeping" + where)
                        << orientation << enabled << creeps << at;
                QTest::newRow(name + ", growing" + where) << orientation << enabled << grows << at;
                QTest::newRow(name + ", at its end" + where)
                        << orientation << enabled << atEnd << at;
            }
        }
    }
}

void TestSliderScrollBar::looksAsTheStyleDraws()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(bool, enabled);
    QFETCH(QVector<Values>, changes);
    QFETCH(int, at);
    QWidget window;
    // The screen's copy of a window holds as many device pixels as the window has pixels: the
    // window is made large enough for the copy to hold the bars at a ratio of 2.
    window.resize(800, 800);
    auto *bar = new SliderScrollBar(orientation, &window);
    auto *plain = new QScrollBar(orientation, &window);
    plain->setStyle(m_plain.get());
    const QSize size = orientation == Qt::Vertical ? QSize(14, 300) : QSize(300, 14);
    bar->setGeometry(QRect(QPoint(at, at), size));
    // As far from the bar as keeps the same fraction of a device pixel.
    plain->setGeometry(QRect(QPoint(orientation == Qt::Vertical ? at + 30 : at,
                                    orientation == Qt::Vertical ? at : at + 30),
                             size));
    window.setEnabled(enabled);
    apply(bar, changes.first());
    apply(plain, changes.first());
    EventCounter paints(QEvent::Paint);
    plain->installEventFilter(&paints);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!onScreen(plain).isNull());
    // Each look twice, the second time over what the first left. Both bars are repainted in
    // the same pass of the window: once the plain one is, so is the other.
    for (int time = 0; time < 2; ++time) {
        for (const Values &values : qAsConst(changes)) {
            const int before = paints.count.value(plain);
            apply(bar, values);
            apply(plain, values);
            plain->update();
            QTRY_VERIFY(paints.count.value(plain) > before);
            QCOMPARE(onScreen(bar), onScreen(plain));
        }
        // Shown again, as a terminal's bar: painted whole.
        const int before = paints.count.value(plain);
        for (QScrollBar *shown : {static_cast<QScrollBar *>(bar), plain}) {
            shown->hide();
            shown->show();
        }
        QTRY_VERIFY(paints.count.value(plain) > before);
        QCOMPARE(onScreen(bar), onScreen(plain));
    }
    saveOnScreen(&window, QStringLiteral("slider-scroll-bar"));
}

void TestSliderScrollBar::sliderRepaintsWhereItChanged()
{
    EventCounter paints(QEvent::Paint);
    QWidget window;
    window.resize(100, 400);
    auto *bar = new SliderScrollBar(Qt::Vertical, &window);
    bar->setGeometry(10, 10, 14, 300);
    apply(bar, {0, 1000, 100, 0});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bar->installEventFilter(&paints);

    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 1000;
    option.pageStep = 100;
    auto sliderAt = [&](int value) {
        option.sliderPosition = option.sliderValue = value;
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                            QStyle::SC_ScrollBarSlider, bar);
    };
    bar->setValue(500);
    QTRY_VERIFY(!paints.painted.value(bar).isEmpty());
    const QRect where = paints.painted.value(bar).boundingRect();
    QVERIFY(where.contains(sliderAt(0)));
    QVERIFY(where.contains(sliderAt(500)));
    // The groove beyond the slider's new place and the arrows are left as they are.
    QVERIFY(where.bottom() < sliderAt(1000).top());

    // A slider shrinking at its bottom, as the growing report table's: only its end repaints.
    paints.painted.clear();
    bar->setValue(0);
    option.pageStep = 600;
    bar->setPageStep(600);
    QTRY_VERIFY(!paints.painted.value(bar).isEmpty());
    paints.painted.clear();
    const QRect longer = sliderAt(0);
    option.maximum = 1100;
    bar->setMaximum(1100);
    QTRY_VERIFY(!paints.painted.value(bar).isEmpty());
    const QRect shorter = sliderAt(0);
    QVERIFY(shorter.bottom() < longer.bottom());
    const QRect end = paints.painted.value(bar).boundingRect();
    QVERIFY(end.top() > shorter.top() + 2);
    QVERIFY(end.contains(
            QRect(0, shorter.bottom(), bar->width(), longer.bottom() - shorter.bottom() + 1)));
}

// The bar's size, kept for its scroll area's many questions, follows its style and
// orientation.
void TestSliderScrollBar::sizeAsTheStyleGives()
{
    SliderScrollBar bar(Qt::Vertical);
    QScrollBar plain(Qt::Vertical);
    QCOMPARE(bar.sizeHint(), plain.sizeHint());
    std::unique_ptr<QStyle> other(QStyleFactory::create(QStringLiteral("Windows")));
    QVERIFY(other);
    QVERIFY(other->pixelMetric(QStyle::PM_ScrollBarExtent)
            != bar.style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    bar.setStyle(other.get());
    plain.setStyle(other.get());
    QCOMPARE(bar.sizeHint(), plain.sizeHint());
    bar.setOrientation(Qt::Horizontal);
    plain.setOrientation(Qt::Horizontal);
    QCOMPARE(bar.sizeHint(), plain.sizeHint());
}

QTEST_MAIN(TestSliderScrollBar)
#include "tst_sliderscrollbar.moc"
