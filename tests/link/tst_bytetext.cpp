#include "qzatglobal.h"
#include "qzatsleeper.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

class TstByteText : public QObject
{
    Q_OBJECT

private slots:
    void bytesToString_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << "<zero>";
        QTest::newRow("one") << QByteArray::fromHex("05") << "05";
        QTest::newRow("three") << QByteArray::fromHex("0aff12") << "0A-FF-12";
    }
    void bytesToString()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(QzatGlobal::bytesToString(bytes), text);
        bool ok = false;
        QCOMPARE(QzatGlobal::stringToBytes(text, &ok), bytes);
        QVERIFY(ok);
    }

    void stringToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::newRow("zero") << "<zero>" << QByteArray() << true;
        QTest::newRow("zero is case-sensitive") << "<ZERO>" << QByteArray() << false;
        QTest::newRow("empty text") << "" << QByteArray() << false;
        QTest::newRow("not hex") << "1G" << QByteArray() << false;
        QTest::newRow("empty part") << "0A--0B" << QByteArray() << false;
        QTest::newRow("trailing dash") << "0A-" << QByteArray() << false;
        QTest::newRow("above FF keeps low byte") << "1FF" << QByteArray::fromHex("ff") << true;
        QTest::newRow("lower case") << "0a-bc" << QByteArray::fromHex("0abc") << true;
        QTest::newRow("above 16 bits") << "10000" << QByteArray() << false;
    }
    void stringToBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        bool result = !ok;
        QCOMPARE(QzatGlobal::stringToBytes(text, &result), bytes);
        QCOMPARE(result, ok);
        QzatGlobal::stringToBytes(text, nullptr); // ok may be null
    }

    void xorChecksum_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("sum");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("frame start") << QByteArray::fromHex("5a415401") << 0x4e;
        QTest::newRow("self cancels") << QByteArray::fromHex("a5a5") << 0;
    }
    void xorChecksum()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, sum);
        QCOMPARE(int(QzatGlobal::xorChecksum(bytes)), sum);
    }

    void sleepProcessesEvents()
    {
        bool fired = false;
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        QElapsedTimer watch;
        watch.start();
        QzatSleeper::sleepProcessingEvents(0); // one slice, events processed once
        QVERIFY(fired);
        QVERIFY(watch.elapsed() >= 1);

        watch.restart();
        QzatSleeper::sleepProcessingEvents(30);
        QVERIFY(watch.elapsed() >= 30);
    }
};

QTEST_GUILESS_MAIN(TstByteText)
#include "tst_bytetext.moc"
