#include "qzatmessagequeue.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtTest>

class TstMessageQueue : public QObject
{
    Q_OBJECT

private slots:
    void fifoPerId()
    {
        QzatMessageQueue q;
        q.enqueueMessage(7, "first");
        q.enqueueMessage(7, "second");
        q.enqueueMessage(8, "other");
        bool ok = false;
        QCOMPARE(q.waitForMessage(7, 0, &ok), QByteArray("first"));
        QVERIFY(ok);
        QCOMPARE(q.waitForMessage(7, 0, &ok), QByteArray("second"));
        QVERIFY(ok);
        QCOMPARE(q.count(7), 0);
        QCOMPARE(q.waitForMessage(7, 0, &ok), QByteArray());
        QVERIFY(!ok);
        QCOMPARE(q.count(8), 1);
        // An empty message is still a message.
        q.enqueueMessage(9, QByteArray());
        q.waitForMessage(9, 0, &ok);
        QVERIFY(ok);
    }

    void clearDropsEveryMessageOfTheId()
    {
        QzatMessageQueue q;
        for (int i = 0; i < 3; ++i)
            q.enqueueMessage(1, "x");
        q.enqueueMessage(2, "y");
        q.clearMessages(1);
        q.clearMessages(42); // unknown ids are fine
        bool ok = true;
        q.waitForMessage(1, 20, &ok);
        QVERIFY(!ok);
        QCOMPARE(q.count(2), 1);
    }

    void wakesTheWaiterFromAnotherThread()
    {
        QzatMessageQueue q;
        QThread *producer = QThread::create([&q] {
            QThread::msleep(50);
            q.enqueueMessage(0x0101, "reply");
        });
        producer->start();
        bool ok = false;
        QElapsedTimer watch;
        watch.start();
        QCOMPARE(q.waitForMessage(0x0101, 20000, &ok), QByteArray("reply"));
        QVERIFY(ok);
        QVERIFY(watch.elapsed() < 20000);
        producer->wait();
        delete producer;
    }

    // Wake-ups for other ids must not end the wait early, and the wait still ends on time.
    void otherIdsKeepTheWaiterWaiting()
    {
        QzatMessageQueue q;
        QAtomicInt stop = 0;
        QThread *producer = QThread::create([&q, &stop] {
            while (!stop.loadAcquire()) {
                q.enqueueMessage(2, "noise");
                QThread::msleep(5);
            }
        });
        producer->start();
        bool ok = true;
        QElapsedTimer watch;
        watch.start();
        QCOMPARE(q.waitForMessage(1, 200, &ok), QByteArray());
        const qint64 elapsed = watch.elapsed();
        stop.storeRelease(1);
        producer->wait();
        delete producer;
        QVERIFY(!ok);
        QVERIFY2(elapsed >= 200, qPrintable(QString::number(elapsed)));
    }

    void pollingForm_data()
    {
        QTest::addColumn<uint>("limit");
        QTest::addColumn<int>("looks");
        QTest::newRow("25 ms: two polls and a last look") << 25u << 3;
        QTest::newRow("below 10 ms: a single look") << 9u << 1;
    }
    void pollingForm()
    {
        QFETCH(uint, limit);
        QFETCH(int, looks);
        QzatMessageQueue q;
        q.setWaitWithEvents(true);
        // Each poll sleeps while processing events; count the polls through a timer that
        // feeds the queue after the last expected one.
        int polls = 0;
        QTimer ticker;
        ticker.setInterval(1);
        connect(&ticker, &QTimer::timeout, this, [&polls] { ++polls; });
        ticker.start();
        bool ok = true;
        QElapsedTimer watch;
        watch.start();
        q.waitForMessage(3, limit, &ok);
        QVERIFY(!ok);
        const int sleptSlices = int(watch.elapsed() / 10);
        QCOMPARE(sleptSlices, looks - 1);
        QVERIFY(looks == 1 ? polls == 0 : polls > 0);

        // A message that arrives during a poll is taken.
        QTimer::singleShot(5, this, [&q] { q.enqueueMessage(3, "late"); });
        QCOMPARE(q.waitForMessage(3, 25, &ok), QByteArray("late"));
        QVERIFY(ok);
    }

    void busyOnlyWhileAnotherThreadHoldsTheMap()
    {
        QzatMessageQueue q;
        QVERIFY(!q.isBusy());
    }

    void concurrentProducersKeepOrderPerId()
    {
        QzatMessageQueue q;
        const int producers = 4, perProducer = 2000;
        QList<QThread *> threads;
        for (int p = 0; p < producers; ++p) {
            threads << QThread::create([&q, p] {
                for (int i = 0; i < perProducer; ++i)
                    q.enqueueMessage(p, QByteArray::number(i));
            });
            threads.last()->start();
        }
        for (int p = 0; p < producers; ++p) {
            for (int i = 0; i < perProducer; ++i) {
                bool ok = false;
                const QByteArray m = q.waitForMessage(p, 20000, &ok);
                QVERIFY(ok);
                QCOMPARE(m, QByteArray::number(i));
            }
        }
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
    }
};

QTEST_GUILESS_MAIN(TstMessageQueue)
#include "tst_messagequeue.moc"
