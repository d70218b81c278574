/*
 * Runs the step that switches a reader to its USART interface against a simulated reader, over TCP
 * and over a pseudo terminal, and checks both what the step reports and which frames reach the
 * simulator. Both tests connect, add the step, check the graph, drop the recordings and run, in
 * that order, and only then read the recording. A switch that succeeds has to stay in force, while
 * a refused or unanswered one has to be followed at once by the restore command.
 */
#include "simresponse.h"
#include "stepfixture.h"

#include <QtTest>

namespace {

const QByteArray usartSwitch = StepFixture::frame(0x03, 0xFD, QByteArray(1, '\x01'));
const QByteArray restore = StepFixture::frame(0x03, 0x20);

bool connectTo(StepFixture &f, const QString &transport)
{
    return transport == QLatin1String("tcp") ? f.connectTcp() : f.connectPty();
}

// The frames the program sent from the interface switch on.
QList<QByteArray> fromSwitch(const StepFixture &f)
{
    // Whole frames are compared, payload included, so a switch sent with another payload counts as
    // not found. The result is then empty, and since count(restore) is 0 for an empty list too,
    // the callers also check its size.
    const QList<QByteArray> all = f.requests();
    const int at = all.indexOf(usartSwitch);
    return at < 0 ? QList<QByteArray>() : all.mid(at);
}

} // namespace

class TstSwitchToUsartController : public QObject
{
    Q_OBJECT

private slots:
    void transports_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("tcp") << "tcp";
        QTest::newRow("pty") << "pty";
    }

    // Qt Test looks up a test's rows by the _data suffix, so the shared transport rows need this
    // forwarder under the test's own name.
    void switchIsKeptWithoutRestore_data() { transports_data(); }
    void switchIsKeptWithoutRestore()
    {
        QFETCH(QString, transport);
        StepFixture f;
        QVERIFY2(connectTo(f, transport), qPrintable(f.errorString()));
        Controller *step = f.addStep("Switch To USART");
        QVERIFY(f.initGraph());
        // Dropped after the graph check, so that the errors, messages and finish signals compared
        // below come from the run alone.
        f.clearRecordings();
        f.startReport();

        QVERIFY(f.runStep(step));
        const StepRecording &r = f.recording(step);
        QCOMPARE(r.errors, QStringList());
        QVERIFY(r.messages.contains("Switching To USART \n"));
        QCOMPARE(r.messages.last(), QString("\nSwitch To USART ended with SUCCESS"));
        QCOMPARE(r.finished.size(), 1);
        // The switch is not undone: no restore command follows it (the reader object's own
        // farewell, RF off, may).
        QCOMPARE(fromSwitch(f).size() >= 1, true);
        QCOMPARE(fromSwitch(f).count(restore), 0);
        QCOMPARE(f.requestCount(0x03, 0xFD), 1);
        QCOMPARE(f.sim().state().commInterface, quint8(1));
        QCOMPARE(f.sim().state().settingsRestored, 0);
        QVERIFY(step->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());

        // No keys of its own in the graph file.
        step->saveSettings(f.graphDir());
        QVERIFY(!f.graph().childGroups().contains("SwitchToUsart_0"));

        const ReportFile report = f.finishReport();
        QVERIFY2(report.valid, qPrintable(report.error));
        QVERIFY(report.task("SwitchToUsart"));
        QVERIFY(report.task("SwitchToUsart")->result);
        QCOMPARE(report.reader.value("readerID"), QString("00123456"));
    }

    void refusedOrUnansweredSwitchRestores_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<bool>("silent");
        QTest::newRow("tcp failure status") << "tcp" << false;
        QTest::newRow("pty failure status") << "pty" << false;
        QTest::newRow("tcp no answer") << "tcp" << true;
        QTest::newRow("pty no answer") << "pty" << true;
    }
    void refusedOrUnansweredSwitchRestores()
    {
        QFETCH(QString, transport);
        QFETCH(bool, silent);
        StepFixture f;
        QVERIFY2(connectTo(f, transport), qPrintable(f.errorString()));
        // Has to be in place before the run and holds for one switch command only; the restore
        // command after it is not covered by this script.
        f.sim().scriptOnce(0x03, 0xFD,
                           silent ? SimResponse::silence() : SimResponse::failure(0x05));
        Controller *step = f.addStep("Switch To USART");
        QVERIFY(f.initGraph());
        f.clearRecordings();

        QVERIFY(!f.runStep(step));
        const StepRecording &r = f.recording(step);
        QCOMPARE(r.errors, QStringList{"\nERROR: Could not switch to USART."});
        QCOMPARE(r.messages.last(), QString("\nSwitch To USART ended with ERROR"));
        QCOMPARE(r.finished, (QList<QPair<uint, bool>>{{0u, false}}));
        QCOMPARE(step->state, Controller::Failed);
        // The restore command follows the failed switch at once, then the reader is gone.
        const QList<QByteArray> after = fromSwitch(f);
        QVERIFY(after.size() >= 2);
        // Index 0 is the switch itself, so index 1 proves that no other frame came between it and
        // the restore.
        QCOMPARE(after.at(1), restore);
        QCOMPARE(after.count(restore), 1);
        QVERIFY(step->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    }
};

QTEST_MAIN(TstSwitchToUsartController)
#include "tst_switchtousartcontroller.moc"
