/*
 * Drives QzatSerialReplugWatch with scripted port lists in place of real ports and checks how its
 * wait ends: Back, TimedOut or Stopped. The data rows say which list each look gets; outcome()
 * hands them out through a callback that counts the looks, and the stop callback reads the same
 * counter. Counter and watch are created anew for each row, so rows do not affect each other. The
 * last test checks that a stop set by a timer event is noticed during the wait.
 */
#include "qzatserialreplugwatch.h"

#include <QTimer>
#include <QtTest>

// The port lists are counted in looks, not in time: a loaded machine looks late.
class tst_SerialReplugWatch : public QObject
{
    Q_OBJECT
private slots:
    void outcome_data();
    void outcome();
    void stopSeesEventsOfTheWait();
};

namespace {

// The rows differ by port name alone; the other fields of an entry stay empty or zero.
QList<QzatSerialPortEntry> entries(const QStringList &names)
{
    QList<QzatSerialPortEntry> list;
    for (const QString &name : names)
        list.append(QzatSerialPortEntry(name, QString(), 0, 0));
    return list;
}

} // namespace

void tst_SerialReplugWatch::outcome_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("first"); // the first look
    QTest::addColumn<QStringList>("during"); // looks 2 to 4
    QTest::addColumn<QStringList>("later"); // every look after them
    QTest::addColumn<int>("stopAfterLooks"); // 0: never
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("minLooks"); // looks taken at least

    const QStringList none;
    const QStringList com7{"ttyS0", "COM7"};
    QTest::newRow("gone then back")
            << "COM7" << com7 << none << com7 << 0 << int(QzatSerialReplugWatch::Back) << 5;
    QTest::newRow("gone at the first look")
            << "COM7" << none << none << com7 << 0 << int(QzatSerialReplugWatch::Back) << 5;
    // A listed name that ends with the wanted one counts as the port: "ttyUSB0" ends with "USB0".
    // The next row shows the limit, as "COM15" does not end with "COM5".
    QTest::newRow("back under a name ending with it")
            << "USB0" << QStringList{"ttyUSB0"} << none << QStringList{"ttyUSB0"} << 0
            << int(QzatSerialReplugWatch::Back) << 5;
    QTest::newRow("COM15 is not COM5")
            << "COM5" << QStringList{"COM5"} << none << QStringList{"COM15"} << 0
            << int(QzatSerialReplugWatch::TimedOut) << 5;
    QTest::newRow("never gone") << "COM7" << com7 << com7 << com7 << 0
                                << int(QzatSerialReplugWatch::TimedOut) << 2;
    QTest::newRow("case matters") << "COM7" << com7 << none << QStringList{"com7"} << 0
                                  << int(QzatSerialReplugWatch::TimedOut) << 5;
    QTest::newRow("gone, never back")
            << "COM7" << com7 << none << none << 0 << int(QzatSerialReplugWatch::TimedOut) << 5;
    // Some port is listed at every look, so with an empty name the port is never seen as gone and
    // the wait runs out.
    QTest::newRow("empty name matches any port")
            << "" << com7 << com7 << com7 << 0 << int(QzatSerialReplugWatch::TimedOut) << 2;
    QTest::newRow("stopped while gone")
            << "COM7" << com7 << none << none << 3 << int(QzatSerialReplugWatch::Stopped) << 3;
}

void tst_SerialReplugWatch::outcome()
{
    QFETCH(QString, port);
    QFETCH(QStringList, first);
    QFETCH(QStringList, during);
    QFETCH(QStringList, later);
    QFETCH(int, stopAfterLooks);
    QFETCH(int, outcome);
    QFETCH(int, minLooks);

    int looks = 0;
    const QzatSerialReplugWatch watch([&] {
        // Numbered from 0: look 0 gets first, looks 1 to 3 get during, look 4 and later get later.
        // A port that returns in later is thus found when looks has reached 5.
        const int look = looks++;
        return entries(look == 0 ? first : look <= 3 ? during : later);
    });
    // The limit ends the cases without a way back; the others end long before it.
    const bool timesOut = outcome == QzatSerialReplugWatch::TimedOut;
    const qint64 limit = timesOut ? 300 : 60000;
    const auto result = watch.wait(port, limit, 2,
                                   [&] { return stopAfterLooks > 0 && looks >= stopAfterLooks; });
    QCOMPARE(int(result), outcome);
    // A timeout means something only if the last list was looked at, hence the minimum of 5 in the
    // rows where later matters.
    QVERIFY2(looks >= minLooks, qPrintable(QString::number(looks)));
    if (outcome == QzatSerialReplugWatch::Back)
        QCOMPARE(looks, 5); // back at the first look after the gap
    if (outcome == QzatSerialReplugWatch::Stopped)
        QCOMPARE(looks, stopAfterLooks);
}

void tst_SerialReplugWatch::stopSeesEventsOfTheWait()
{
    // The operator's stop arrives as an event: the wait must process events to see it.
    bool stopped = false;
    QTimer::singleShot(0, [&] { stopped = true; });
    // The port is never listed, so only the stop or the long limit can end this wait. Without
    // event processing the timer would not fire and the result would be TimedOut.
    const QzatSerialReplugWatch watch([] { return QList<QzatSerialPortEntry>(); });
    QCOMPARE(int(watch.wait("COM7", 600000, 10, [&] { return stopped; })),
             int(QzatSerialReplugWatch::Stopped));
}

QTEST_GUILESS_MAIN(tst_SerialReplugWatch)
#include "tst_serialreplugwatch.moc"
