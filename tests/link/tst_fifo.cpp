/*
 * Checks an in-memory device that other threads may write to while the thread owning it reads. A
 * write stores its bytes at once, but readyRead comes later through the owner's event loop, so the
 * tests have to let events run before they expect data from a signal. The device must be opened
 * before use.
 */
#include "qzatfifo.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

class TstFifo : public QObject
{
    Q_OBJECT

private slots:
    void readyReadArrivesInTheOwnerThreadOncePerWrite()
    {
        QzatFifo fifo;
        QVERIFY(fifo.open(QIODevice::ReadWrite));
        // open() was asked for ReadWrite alone, so the fifo adds this flag itself. Without it
        // QIODevice would keep a read buffer of its own beside the fifo's data.
        QVERIFY(fifo.openMode() & QIODevice::Unbuffered);
        QByteArray received;
        int signals_ = 0;
        bool wrongThread = false;
        // The direct connection runs the lambda in whichever thread emits, which is what the
        // thread check needs; a queued one would hide a wrong thread.
        connect(
                &fifo, &QIODevice::readyRead, this,
                [&] {
                    ++signals_;
                    wrongThread |= QThread::currentThread() != thread();
                    // Both writes are done before the first signal arrives, so the first call
                    // takes all five bytes and the second finds none, yet still counts.
                    received += fifo.readAll();
                },
                Qt::DirectConnection);
        QThread *writer = QThread::create([&fifo] {
            fifo.write(QByteArray::fromHex("010203"));
            fifo.write(QByteArray::fromHex("0405"));
        });
        writer->start();
        // Blocks without processing events, so the notifications stay queued.
        writer->wait();
        delete writer;
        QCOMPARE(signals_, 0); // nothing is emitted in the writer's thread
        QTRY_COMPARE_WITH_TIMEOUT(signals_, 2, 30000);
        QVERIFY(!wrongThread);
        QCOMPARE(received, QByteArray::fromHex("0102030405"));
    }

    void partialReadsAndReset()
    {
        QzatFifo fifo;
        QVERIFY(fifo.open(QIODevice::ReadWrite));
        fifo.write("abcde");
        QCOMPARE(fifo.bytesAvailable(), qint64(5));
        QCOMPARE(fifo.read(2), QByteArray("ab"));
        QCOMPARE(fifo.bytesAvailable(), qint64(3));
        // Drops the unread "cde" instead of going back to the start.
        QVERIFY(fifo.reset());
        QCOMPARE(fifo.bytesAvailable(), qint64(0));
        QCOMPARE(fifo.read(10), QByteArray());
        QVERIFY(!fifo.isSequential());
    }

    void closedFifoRefusesWrites()
    {
        QzatFifo fifo;
        // Has to come before the write that warns; the test also fails if the warning does not
        // appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("device not open"));
        QCOMPARE(fifo.write("x"), qint64(-1));
        QCOMPARE(fifo.bytesAvailable(), qint64(0));
    }

    void manyWritersOneReaderLoseNothing()
    {
        QzatFifo fifo;
        QVERIFY(fifo.open(QIODevice::ReadWrite));
        const int writers = 4, frames = 5000;
        QByteArray received;
        connect(&fifo, &QIODevice::readyRead, this, [&] { received += fifo.readAll(); });
        QList<QThread *> threads;
        for (int w = 0; w < writers; ++w) {
            threads << QThread::create([&fifo, w] {
                for (int i = 0; i < frames; ++i) {
                    // A record: writer id, then a big-endian sequence number.
                    const char rec[3] = {char(w), char(i >> 8), char(i & 0xff)};
                    // One write per record: the check below relies on its three bytes staying
                    // together among those of other writers.
                    fifo.write(rec, 3);
                }
            });
            threads.last()->start();
        }
        // Waits in steps of 1 ms and processes events in between, so reading overlaps with the
        // writing.
        for (QThread *t : threads) {
            while (!t->wait(1))
                QCoreApplication::processEvents();
            delete t;
        }
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), writers * frames * 3, 30000);
        int next[writers] = {};
        for (int i = 0; i < received.size(); i += 3) {
            const int w = received.at(i);
            QVERIFY(w >= 0 && w < writers);
            // char may be signed: without the casts a low byte of 0xC8 would count as -56, not
            // 200.
            const int seq = (quint8(received.at(i + 1)) << 8) | quint8(received.at(i + 2));
            // Writers may interleave freely, but each one's numbers must run on from 0 without a
            // gap or repeat.
            QCOMPARE(seq, next[w]++);
        }
    }
};

QTEST_GUILESS_MAIN(TstFifo)
#include "tst_fifo.moc"
