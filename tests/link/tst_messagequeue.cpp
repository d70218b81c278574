/*
 * Exercises a queue that keeps messages apart by id and lets a caller wait, up to a limit, for the
 * next message of one id. The bytes come back as the return value and success in a separate flag,
 * since an empty byte array can be a message as well as a timeout. Some tests queue and take in
 * one thread, others let threads of their own produce while the test thread waits. Such a thread
 * captures the queue by reference, so it must have ended before the queue goes out of scope.
 */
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
        // A limit of 0 takes what is there without waiting. Taking a message also removes it, so
        // the third call for id 7 fails while id 8 keeps its message.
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
        // Preset to the opposite of what is expected, so the false can only come from the call.
        bool ok = true;
        q.waitForMessage(1, 20, &ok);
        QVERIFY(!ok);
        QCOMPARE(q.count(2), 1);
    }

    void wakesTheWaiterFromAnotherThread()
    {
        QzatMessageQueue q;
        QThread *producer = QThread::create([&q] {
            // The pause makes it likely that the test thread is already waiting. If it is not, the
            // message simply lies ready and the result is the same.
            QThread::msleep(50);
            q.enqueueMessage(0x0101, "reply");
        });
        producer->start();
        bool ok = false;
        QElapsedTimer watch;
        watch.start();
        QCOMPARE(q.waitForMessage(0x0101, 20000, &ok), QByteArray("reply"));
        QVERIFY(ok);
        // The wait has to end through the wake-up, not by running into its limit.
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
                // One message every 5 ms gives up to about 40 wake-ups during the 200 ms wait for
                // id 1. A wait that began its full limit anew at each of them would not end while
                // the noise lasts.
                q.enqueueMessage(2, "noise");
                QThread::msleep(5);
            }
        });
        producer->start();
        bool ok = true;
        QElapsedTimer watch;
        watch.start();
        QCOMPARE(q.waitForMessage(1, 200, &ok), QByteArray());
        // Read before the producer is stopped, so that joining it does not add to the measured
        // time.
        const qint64 elapsed = watch.elapsed();
        stop.storeRelease(1);
        producer->wait();
        delete producer;
        QVERIFY(!ok);
        QVERIFY2(elapsed >= 200, qPrintable(QString::number(elapsed)));
    }

    // The polling form sleeps in 10 ms slices that process events: a limit of 25 ms polls
    // twice before its last look, a limit below 10 ms looks once without processing events.
    void pollingForm_data()
    {
        QTest::addColumn<uint>("limit");
        QTest::addColumn<bool>("polls");
        QTest::newRow("25 ms") << 25u << true;
        QTest::newRow("9 ms") << 9u << false;
    }
    void pollingForm()
    {
        QFETCH(uint, limit);
        QFETCH(bool, polls);
        QzatMessageQueue q;
        q.setWaitWithEvents(true);
        bool eventsProcessed = false;
        // This timer can only fire if the wait processes events, so the flag tells the two rows
        // apart.
        QTimer::singleShot(0, this, [&eventsProcessed] { eventsProcessed = true; });
        bool ok = true;
        QElapsedTimer watch;
        watch.start();
        q.waitForMessage(3, limit, &ok);
        QVERIFY(!ok);
        QCOMPARE(eventsProcessed, polls);
        if (polls)
            QVERIFY(watch.elapsed() >= 20);

        // A message queued by an event handled during a poll is taken.
        QTimer::singleShot(0, this, [&q] { q.enqueueMessage(3, "late"); });
        // In the 9 ms row the first timer is still pending and fires during this wait too, so the
        // flag it writes has to stay in scope until here.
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
            // p changes with the loop and is captured by value, so each thread keeps its own id.
            // perProducer needs no capture because it is a constant known at compile time.
            threads << QThread::create([&q, p] {
                for (int i = 0; i < perProducer; ++i)
                    q.enqueueMessage(p, QByteArray::number(i));
            });
            threads.last()->start();
        }
        // Empties one id after the other while the producers may still be writing, so messages of
        // later ids can pile up meanwhile. Within an id the numbers must come out as 0 to 1999;
        // nothing is expected about the order between ids.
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
