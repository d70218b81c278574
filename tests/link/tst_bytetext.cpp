/*
 * Checks helpers that turn numbers and byte arrays into bytes or text and back, compute an XOR
 * checksum, and wait while events are processed. Most tests are pairs: the slot ending in _data
 * fills a table, and Qt Test runs the slot of the same name once for each row. The conversions are
 * tested in both directions where a value has one, and refused input has to give an empty or zero
 * result together with a false flag. The waiting tests queue their work first, so that only the
 * wait itself can deliver it.
 */
#include "qzatbytefield.h"
#include "qzatglobal.h"
#include "qzatsleeper.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

class TstByteText : public QObject
{
    Q_OBJECT

private slots:
    // Big-endian fields: what is written reads back, and a field past the end reads as 0.
    void byteFields_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::addColumn<quint64>("value");
        QTest::addColumn<bool>("ok");
        const QByteArray nine = QByteArray::fromHex("0102030405060708ff");
        QTest::newRow("16 at 0") << nine << 0 << 2 << quint64(0x0102) << true;
        QTest::newRow("24 at 6") << nine << 6 << 3 << quint64(0x0708ff) << true;
        QTest::newRow("32 at 5") << nine << 5 << 4 << quint64(0x060708ff) << true;
        // The last offset that fits: 1 + 8 is 9, the size of the array. The row below asks for 6 +
        // 4 = 10 and is refused whole, without a partial value.
        QTest::newRow("64 at 1") << nine << 1 << 8 << quint64(0x02030405060708ffULL) << true;
        QTest::newRow("32 one short") << nine << 6 << 4 << quint64(0) << false;
        QTest::newRow("negative offset") << nine << -1 << 2 << quint64(0) << false;
        QTest::newRow("empty") << QByteArray() << 0 << 2 << quint64(0) << false;
        // 0x7fffffff + 2 does not fit an int, so a bounds check that adds offset and size as ints
        // would overflow here instead of refusing.
        QTest::newRow("offset near int max") << nine << 0x7fffffff << 2 << quint64(0) << false;
    }
    void byteFields()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, offset);
        QFETCH(int, size);
        QFETCH(quint64, value);
        QFETCH(bool, ok);
        // Starts as the opposite of the expected flag, so a read that leaves it untouched fails
        // the comparison below.
        bool read = !ok;
        QCOMPARE(QzatByteField::read(bytes, offset, size, &read), value);
        QCOMPARE(read, ok);
        // A refused field has no bytes to compare with. For a good one the way back must match:
        // 0x0708ff in 3 bytes gives 07 08 ff, the same as mid(6, 3).
        if (ok)
            QCOMPARE(QzatByteField::bytes(value, size), bytes.mid(offset, size));
    }

    void byteFieldTexts()
    {
        // The array starts with one byte, 0x78, to show that the append functions add to what is
        // there.
        QByteArray out("x");
        QzatByteField::append16(out, 0xa1b2);
        // Wider than 24 bits on purpose: the top byte ff is dropped and c3 d4 e5 is appended.
        QzatByteField::append24(out, 0xffc3d4e5);
        QzatByteField::append32(out, 0x01020304);
        QCOMPARE(QzatByteField::hex(out), QStringLiteral("78a1b2c3d4e501020304"));
        // The second argument is the number of digits: four digits of value are filled up with
        // zeros to eight.
        QCOMPARE(QzatByteField::hex(0xbeefu, 8), QStringLiteral("0000beef"));
        QCOMPARE(QzatByteField::hex(quint64(0x1122334455667788ULL), 16),
                 QStringLiteral("1122334455667788"));
    }

    void bytesToString_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // No bytes have a text of their own, which stringToBytes() has to turn back into an empty
        // array with ok set.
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
        // Success with an empty array: only the flag tells this row from the refused ones, so a
        // caller that has to know the difference must look at it.
        QTest::newRow("zero") << "<zero>" << QByteArray() << true;
        QTest::newRow("zero is case-sensitive") << "<ZERO>" << QByteArray() << false;
        QTest::newRow("empty text") << "" << QByteArray() << false;
        QTest::newRow("not hex") << "1G" << QByteArray() << false;
        QTest::newRow("empty part") << "0A--0B" << QByteArray() << false;
        QTest::newRow("trailing dash") << "0A-" << QByteArray() << false;
        // A part may be larger than a byte: 0x1FF is accepted and cut to 0xFF. The row for 10000
        // shows that this leniency ends above 16 bits.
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
        // 5a ^ 41 is 1b, ^ 54 is 4f, ^ 01 is 4e.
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
        // A zero timer fires only when events are processed, so the flag proves that the wait did
        // so.
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        QElapsedTimer watch;
        watch.start();
        QzatSleeper::sleepProcessingEvents(0); // one slice, events processed once
        QVERIFY(fired);
        QVERIFY(watch.elapsed() >= 1);

        // Started anew, so that the time of the first wait does not count towards the 30 ms.
        watch.restart();
        QzatSleeper::sleepProcessingEvents(30);
        QVERIFY(watch.elapsed() >= 30);
    }

    // The stop is asked before the first slice, which then lets no event in, and after every
    // slice. (A wait that missed it would run out: false is the stop's answer.)
    void sleepEndsOnTheStop_data()
    {
        QTest::addColumn<bool>("stoppedBefore");
        QTest::newRow("stopped before the wait") << true;
        QTest::newRow("stopped by an event of the wait") << false;
    }
    void sleepEndsOnTheStop()
    {
        QFETCH(bool, stoppedBefore);
        bool stopped = stoppedBefore;
        // Both flags are declared before context and so outlive it: a call still pending is
        // discarded with context before the variables it refers to are gone.
        bool eventSeen = false;
        // Goes with the call when the wait never lets it in.
        QObject context;
        QMetaObject::invokeMethod(
                &context,
                [&] {
                    eventSeen = true;
                    stopped = true;
                },
                Qt::QueuedConnection);
        // When stopped before, the first question ends the wait and the queued call stays
        // undelivered. Otherwise the first slice delivers that call, which sets the stop, and the
        // next question ends the wait long before the 10000 ms are over.
        QCOMPARE(QzatSleeper::sleepProcessingEventsUntil(10000, [&] { return stopped; }), false);
        QCOMPARE(eventSeen, !stoppedBefore);
    }
};

QTEST_GUILESS_MAIN(TstByteText)
#include "tst_bytetext.moc"
