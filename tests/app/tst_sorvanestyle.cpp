#include <QAbstractAnimation>
#include <QProgressBar>
#include <QStyleFactory>
#include <QtTest>

#include "sorvanestyle.h"

#include <memory>

// What the program's style does beyond drawing: the side effects of its base style's drawing
// stay, also where it draws a kept picture.
class TestSorvaneStyle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { SorvaneStyle::install(); }
    void busyBarStopsAnimatingOnceIdle_data();
    void busyBarStopsAnimatingOnceIdle();
};

void TestSorvaneStyle::busyBarStopsAnimatingOnceIdle_data()
{
    QTest::addColumn<bool>("plain");
    QTest::newRow("program's style") << false;
    QTest::newRow("plain style") << true;
}

// A busy bar is moved by an animation of the style, a child of the bar, whose every tick
// repaints the bar; the style ends it when it draws the bar with a range again. Here that
// drawing comes from the picture kept of the bar before it was busy.
void TestSorvaneStyle::busyBarStopsAnimatingOnceIdle()
{
    QFETCH(bool, plain);
    // The program's style without what it keeps.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    QWidget window; // a single colour beneath the bar: its picture is kept
    window.setAutoFillBackground(true);
    window.resize(220, 44);
    auto *bar = new QProgressBar(&window);
    if (plain)
        bar->setStyle(fusion.get());
    bar->setGeometry(10, 10, 200, 24);
    bar->setValue(50);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto animation = [bar] {
        return bar->findChild<QAbstractAnimation *>(QString(), Qt::FindDirectChildrenOnly);
    };
    bar->repaint();
    QVERIFY(!animation());

    bar->setRange(0, 0);
    bar->repaint();
    QVERIFY(animation());
    QCOMPARE(animation()->state(), QAbstractAnimation::Running);

    bar->setRange(0, 100);
    bar->setValue(50);
    bar->repaint();
    QVERIFY(!animation());
}

QTEST_MAIN(TestSorvaneStyle)
#include "tst_sorvanestyle.moc"
