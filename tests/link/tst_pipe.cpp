/*
 * Tests a pipe whose two ends are QIODevices in the same process, and a dispatcher that turns a
 * call from another thread into a signal. Joining and parting take effect on both ends at once,
 * but written bytes travel through the event loop, so a test has to let events run before it looks
 * for them. Spies are set up before the step they watch.
 */
#include "qzatjobdispatcher.h"
#include "qzatpipe.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

class TstPipe : public QObject
{
    Q_OBJECT

private slots:
    void joinedEndsCarryBytesBothWays()
    {
        QzatPipe a;
        QzatPipe b;
        QSignalSpy aConnected(&a, &QzatPipe::connected);
        QSignalSpy bConnected(&b, &QzatPipe::connected);
        QVERIFY(!a.isOpen());
        QVERIFY(a.connectTo(&b));
        QVERIFY(a.isOpen() && b.isOpen());
        QCOMPARE(a.remote(), &b);
        QCOMPARE(b.remote(), &a);
        QCOMPARE(aConnected.count(), 1);
        QCOMPARE(bConnected.count(), 1);
        QVERIFY(!a.connectTo(&b));

        QSignalSpy bReady(&b, &QIODevice::readyRead);
        QCOMPARE(a.write("abc"), qint64(3));
        QCOMPARE(a.write("de"), qint64(2));
        // Two writes give two readyRead signals, but the bytes run together: the 5 bytes are read
        // as "ab" and "cde", across the border between the writes.
        QTRY_COMPARE_WITH_TIMEOUT(bReady.count(), 2, 30000);
        QCOMPARE(b.bytesAvailable(), qint64(5));
        QCOMPARE(b.read(2), QByteArray("ab"));
        QCOMPARE(b.readAll(), QByteArray("cde"));

        QCOMPARE(b.write("x"), qint64(1));
        QTRY_COMPARE_WITH_TIMEOUT(a.bytesAvailable(), qint64(1), 30000);
        QCOMPARE(a.readAll(), QByteArray("x"));
    }

    void partingClosesBothEnds()
    {
        QzatPipe a;
        QzatPipe b;
        QVERIFY(a.connectTo(&b));
        QSignalSpy aGone(&a, &QzatPipe::disconnected);
        QSignalSpy bGone(&b, &QzatPipe::disconnected);
        // No events run between this write and the parting, so the bytes are still on their way
        // when both ends close.
        a.write("late");
        a.disconnectFromRemote();
        QVERIFY(!a.isOpen() && !b.isOpen());
        QCOMPARE(a.remote(), nullptr);
        QCOMPARE(b.remote(), nullptr);
        QCOMPARE(aGone.count(), 1);
        QCOMPARE(bGone.count(), 1);
        QCoreApplication::processEvents(); // the queued delivery finds a closed end
        QCOMPARE(b.bytesAvailable(), qint64(0));

        QVERIFY(a.connectTo(&b)); // ends can be joined again
    }

    void remoteSlotsOnlyActOnAChange()
    {
        QzatPipe a;
        QzatPipe b;
        QVERIFY(a.connectTo(&b));
        QSignalSpy connected(&a, &QzatPipe::connected);
        // Called by name within the object's own thread, so the slot runs directly and its effect
        // can be checked on the next line.
        QVERIFY(QMetaObject::invokeMethod(&a, "remoteConnect"));
        QCOMPARE(connected.count(), 0); // already open

        QzatPipe closedEnd;
        QzatPipe other;
        QVERIFY(closedEnd.connectTo(&other));
        closedEnd.close();
        // Created after close(), so a signal sent by closing itself would not be counted.
        QSignalSpy disconnected(&closedEnd, &QzatPipe::disconnected);
        QVERIFY(QMetaObject::invokeMethod(&closedEnd, "remoteDisconnect"));
        QCOMPARE(disconnected.count(), 0);
        QCOMPARE(closedEnd.remote(), nullptr);
    }

    void deletedRemoteEndIsForgotten()
    {
        QzatPipe a;
        QSignalSpy gone(&a, &QzatPipe::disconnected);
        {
            QzatPipe b;
            QVERIFY(a.connectTo(&b));
            a.write("lost"); // delivery to an end that is deleted before it runs
        }
        // b is destroyed at the end of the block, and a has to learn of it right there, before any
        // events run, or its remote pointer would be left dangling.
        QCOMPARE(gone.count(), 1);
        QCOMPARE(a.remote(), nullptr);
        // Gives a delivery still queued for b the chance to run; it must not touch the deleted
        // end.
        QCoreApplication::processEvents();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("device not open"));
        QCOMPARE(a.write("x"), qint64(-1));
    }

    void jobDispatcherSignalsInItsOwnThread()
    {
        QzatJobDispatcher dispatcher;
        QSignalSpy inserted(&dispatcher, &QzatJobDispatcher::jobInserted);
        bool wrongThread = false;
        // A direct connection runs the lambda in the thread that emits, which is what the test
        // wants to know. A queued one would move the call into the test's thread and hide a wrong
        // emitter.
        connect(
                &dispatcher, &QzatJobDispatcher::jobInserted, this,
                [&] { wrongThread |= QThread::currentThread() != thread(); }, Qt::DirectConnection);
        QThread *worker = QThread::create([&dispatcher] { dispatcher.dispatch(4711ul); });
        worker->start();
        // The test thread runs no events during this wait, so dispatch() has to return without
        // waiting for the signal, which is then delivered in the next step.
        QVERIFY(worker->wait(10000));
        delete worker;
        QTRY_COMPARE_WITH_TIMEOUT(inserted.count(), 1, 30000);
        QVERIFY(!wrongThread);
        QCOMPARE(inserted.first().first().value<ulong>(), 4711ul);
    }
};

QTEST_GUILESS_MAIN(TstPipe)
#include "tst_pipe.moc"
