/*
 * Runs the reboot step against the simulated reader and checks both outcomes: the command goes out
 * over TCP or a pseudo terminal, or the connection is lost first and the step reports an error.
 * Either way the step must end up without a reader interface, because each run creates a new one.
 */
#include "qzatreaderinterface.h"
#include "stepfixture.h"

#include <QtTest>

namespace {

const QByteArray reboot = StepFixture::frame(0x03, 0x01);

bool connectTo(StepFixture &f, const QString &transport)
{
    return transport == QLatin1String("tcp") ? f.connectTcp() : f.connectPty();
}

} // namespace

class TstRebootController : public QObject
{
    Q_OBJECT

private slots:
    void rebootReleasesTheReader_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("tcp") << "tcp";
        QTest::newRow("pty") << "pty";
    }
    void rebootReleasesTheReader()
    {
        QFETCH(QString, transport);
        StepFixture f;
        QVERIFY2(connectTo(f, transport), qPrintable(f.errorString()));
        Controller *step = f.addStep("Reboot Reader");
        QVERIFY(f.initGraph());
        f.clearRecordings();
        f.startReport();

        QVERIFY(f.runStep(step));
        const StepRecording &r = f.recording(step);
        QCOMPARE(r.errors, QStringList());
        QVERIFY(r.messages.contains("Rebooting Reader \n"));
        QCOMPARE(r.messages.last(), QString("\nReboot Reader ended with SUCCESS"));
        QCOMPARE(r.finished.size(), 1);

        // The released reader is freed from the event loop and says nothing more on the way.
        QTRY_VERIFY(step->findChildren<QzatReaderInterface *>().isEmpty());
        if (transport == QLatin1String("tcp"))
            QVERIFY(f.sim().waitForNoClient(5000));
        // Allows 100 ms for a stray command to arrive; only then does it mean something that the
        // reboot is the last request and that no 0x03 0x20 was sent.
        QTest::qWait(100);
        QCOMPARE(f.requests().last(), reboot);
        QCOMPARE(f.requestCount(0x03, 0x01), 1);
        QCOMPARE(f.requestCount(0x03, 0x20), 0);
        QCOMPARE(f.sim().state().restarts, 1);

        // A second run gets a reader of its own; none piles up.
        QVERIFY(f.runStep(step));
        QTRY_VERIFY(step->findChildren<QzatReaderInterface *>().isEmpty());
        // Requests add up over both runs: 1 + 1 = 2.
        QCOMPARE(f.requestCount(0x03, 0x01), 2);

        const ReportFile report = f.finishReport();
        QVERIFY2(report.valid, qPrintable(report.error));
        QVERIFY(report.task("Reboot"));
        QVERIFY(report.task("Reboot")->result);
    }

    void rebootThatCannotBeSentFails()
    {
        StepFixture f;
        QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
        Controller *step = f.addStep("Reboot Reader");
        QVERIFY(f.initGraph());
        f.clearRecordings();
        // The connection goes away between identification and the command.
        QObject::connect(step, &Controller::message, step, [step](const QString &text) {
            // The step's own message serves as the hook. Sender and receiver are the same object,
            // so this runs directly while the step is still emitting, and the reader is gone
            // before the step tries to send.
            if (text == QLatin1String("Created reader object"))
                step->findChild<QzatReaderInterface *>()->destroy();
        });

        QVERIFY(!f.runStep(step));
        const StepRecording &r = f.recording(step);
        QCOMPARE(r.errors, QStringList{"\nERROR: Could not reboot reader."});
        QCOMPARE(r.messages.last(), QString("\nReboot Reader ended with ERROR"));
        QCOMPARE(r.finished.size(), 1);
        QCOMPARE(f.requestCount(0x03, 0x01), 0);
        // Checked without waiting, since destroy has already taken the reader away during the run.
        QVERIFY(step->findChildren<QzatReaderInterface *>().isEmpty());
    }
};

QTEST_MAIN(TstRebootController)
#include "tst_rebootcontroller.moc"
