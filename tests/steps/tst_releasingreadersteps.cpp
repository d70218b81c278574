/*
 * Runs two reader steps against a simulated reader and checks that each sends its one command and
 * then lets go of the reader. A table holds what differs between the steps, and both data
 * functions turn it into rows, so one test body serves both. The success test runs the step twice
 * in one graph to show that a released reader is replaced. The failure test destroys the reader in
 * the middle of a run, so the command never leaves.
 */
#include "qzatreaderinterface.h"
#include "stepfixture.h"

#include <QtTest>

// Reboot Reader and Switch Current System: one command, after which the reader is gone, so
// both steps release their reader instead of restoring its settings.
namespace {

bool connectTo(StepFixture &f, const QString &transport)
{
    return transport == QLatin1String("tcp") ? f.connectTcp() : f.connectPty();
}

// Declares the columns both tests share. QtTest matches row values to columns by position and
// type, so the order here must stay that of the << chains, and a further column such as transport
// has to be added after this call.
void addSteps()
{
    QTest::addColumn<QString>("catalogueName");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("workMessage");
    QTest::addColumn<QString>("failure");
}

struct Step
{
    const char *tag;
    const char *catalogueName;
    const char *displayName;
    const char *key;
    // An int because the column is one; the tests narrow it to quint8 when they build or count
    // frames.
    int command;
    const char *workMessage;
    const char *failure;
};

// The work messages are compared as whole list entries, so the blank and line feed that end the
// reboot text count.
const Step steps[] = {
        {"reboot", "Reboot Reader", "Reboot Reader", "Reboot", 0x01, "Rebooting Reader \n",
         "Could not reboot reader."},
        {"switch", "Switch Current System", "Switch Current System", "SwitchSystem", 0xFE,
         "Switching System", "Could not switch system."},
};

} // namespace

class TstReleasingReaderSteps : public QObject
{
    Q_OBJECT

private slots:
    void successReleasesTheReader_data()
    {
        addSteps();
        QTest::addColumn<QString>("transport");
        for (const Step &s : steps)
            for (const char *transport : {"tcp", "pty"})
                QTest::addRow("%s-%s", s.tag, transport)
                        << s.catalogueName << s.displayName << s.key << s.command << s.workMessage
                        << s.failure << transport;
    }
    void successReleasesTheReader()
    {
        QFETCH(QString, catalogueName);
        QFETCH(QString, displayName);
        QFETCH(QString, key);
        QFETCH(int, command);
        QFETCH(QString, workMessage);
        QFETCH(QString, transport);
        StepFixture f;
        QVERIFY2(connectTo(f, transport), qPrintable(f.errorString()));
        Controller *step = f.addStep(catalogueName);
        QVERIFY(f.initGraph());
        // Drops what initGraph recorded, so the messages and errors checked below come from the
        // run alone.
        f.clearRecordings();
        f.startReport();

        QVERIFY(f.runStep(step));
        const StepRecording &r = f.recording(step);
        QCOMPARE(r.errors, QStringList());
        QVERIFY(r.messages.contains(workMessage));
        QCOMPARE(r.messages.last(), "\n" + displayName + " ended with SUCCESS");
        QCOMPARE(r.finished.size(), 1);

        // The released reader is freed from the event loop and says nothing more on the way.
        QTRY_VERIFY_WITH_TIMEOUT(step->findChildren<QzatReaderInterface *>().isEmpty(), 30000);
        if (transport == QLatin1String("tcp"))
            QVERIFY(f.sim().waitForNoClient(5000));
        // Leaves time for a late request to arrive; without the pause, the check that the command
        // was the last frame could pass too early.
        QTest::qWait(100);
        QCOMPARE(f.requests().last(), StepFixture::frame(0x03, quint8(command)));
        QCOMPARE(f.requestCount(0x03, quint8(command)), 1);
        // 0x03 0x20 restores the settings, which must not follow a command that takes the reader
        // away.
        QCOMPARE(f.requestCount(0x03, 0x20), 0);
        QCOMPARE(f.sim().state().restarts, 1);

        // A second run gets a reader of its own; none piles up.
        QVERIFY(f.runStep(step));
        QTRY_VERIFY_WITH_TIMEOUT(step->findChildren<QzatReaderInterface *>().isEmpty(), 30000);
        QCOMPARE(f.requestCount(0x03, quint8(command)), 2);

        const ReportFile report = f.finishReport();
        QVERIFY2(report.valid, qPrintable(report.error));
        QVERIFY(report.task(key));
        QVERIFY(report.task(key)->result);
    }

    void commandThatCannotBeSentFails_data()
    {
        addSteps();
        for (const Step &s : steps)
            QTest::newRow(s.tag) << s.catalogueName << s.displayName << s.key << s.command
                                 << s.workMessage << s.failure;
    }
    void commandThatCannotBeSentFails()
    {
        QFETCH(QString, catalogueName);
        QFETCH(QString, displayName);
        QFETCH(int, command);
        QFETCH(QString, failure);
        StepFixture f;
        QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
        Controller *step = f.addStep(catalogueName);
        QVERIFY(f.initGraph());
        f.clearRecordings();
        // The connection goes away between identification and the command.
        QObject::connect(step, &Controller::message, step, [step](const QString &text) {
            // The slot runs directly inside the emit, so the reader must already be a child of the
            // step when this message goes out, and it is gone before the step carries on.
            if (text == QLatin1String("Created reader object"))
                step->findChild<QzatReaderInterface *>()->destroy();
        });

        QVERIFY(!f.runStep(step));
        const StepRecording &r = f.recording(step);
        QCOMPARE(r.errors, QStringList{"\nERROR: " + failure});
        QCOMPARE(r.messages.last(), "\n" + displayName + " ended with ERROR");
        QCOMPARE(r.finished.size(), 1);
        QCOMPARE(f.requestCount(0x03, quint8(command)), 0);
        // Checked at once, without the waiting the success test needs.
        QVERIFY(step->findChildren<QzatReaderInterface *>().isEmpty());
    }
};

QTEST_MAIN(TstReleasingReaderSteps)
#include "tst_releasingreadersteps.moc"
