/*
 * Runs graphs with a simulated reader on a pseudo terminal acting as the power switch, and judges
 * the run by the GPIO frames that reader received. The simulator has to exist before the graph is
 * loaded, because its port name goes into the graph file, and it must outlive the run. Frames are
 * compared as "command:payload" strings, which fixes both the order and the affected pins. Timers
 * and dialog hooks look at or change the state while a run is in progress.
 */
#include "controller.h"
#include "qzatprogressdialog.h"
#include "sorvanetestcase.h"

#include <QTimer>
#include <QtTest>

#include <algorithm>

// The GPIO frames the power-switch reader received, in order.
static QList<SimFrame> gpioFrames(SimReader &reader)
{
    QList<SimFrame> frames;
    for (const QByteArray &wire : reader.receivedFrames()) {
        SimFrame frame;
        // Frames that do not decode are skipped, as are other command groups. 0x05 is the group
        // that powerControlFailures scripts to fail.
        if (SimFrame::decode(wire, &frame) && frame.cmd1 == 0x05)
            frames.append(frame);
    }
    return frames;
}

// The power-off window is up: it shows only during a power cycle's pause.
static bool powerOffWindowShown(Sorvane *app)
{
    // A progress window may exist while hidden, so finding one is not enough and its visibility is
    // checked. With no window at all the result is false.
    const auto windows = app->mainWindow()->findChildren<QzatProgressDialog *>();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QzatProgressDialog *p) { return p->isVisible(); });
}

// Hardware power control of the application object: the power-switch reader switched on at
// the start of a run, cycled after a replug step and released at the end.
class tst_SorvanePower : public SorvaneTestCase
{
    Q_OBJECT

private slots:
    void powerControl_data();
    void powerControl();
    void powerControlFailures_data();
    void powerControlFailures();
    void powerOffWindowRule_data();
    void powerOffWindowRule();
    void powerReaderReleasedWhenControlSwitchedOff();
    void deletedWhilePowerIsOff();

private:
    // Loads a graph of one flashing step, which cycles the power through the switch on port
    // with offTime ms off.
    bool loadFlashGraph(const QString &port, int offTime);
};

bool tst_SorvanePower::loadFlashGraph(const QString &port, int offTime)
{
    // Creates the application object itself, so a test using this helper does not call makeApp.
    // The result of loadGraph is passed on for the test to verify.
    makeApp();
    return app->loadGraph(writeGraph("window.ini", "Flash with SamBa",
                                     {{"ReaderInterface", 1},
                                      {"ReaderAddress", tcp(simPort)},
                                      {"LongWaitTime", 0},
                                      {"HardwarePowerControlEnabled", true},
                                      {"HardwarePowerOffTime", offTime},
                                      {"ZatReaderGpoPort", port},
                                      {"ZatReaderGpoPowerPin", 2}},
                                     sambaKeys(dir, 0)));
}

void tst_SorvanePower::powerControl_data()
{
    QTest::addColumn<bool>("inverse");
    QTest::addColumn<bool>("tst");
    QTest::newRow("plain") << false << false;
    QTest::newRow("inverse with TST") << true << true;
}

// The full sequence of a good run: the power goes on, is cycled once around the flash step, and
// the switch is let go at the end. The frames are checked for order, and the output level both
// during the run and after it.
void tst_SorvanePower::powerControl()
{
    QFETCH(bool, inverse);
    QFETCH(bool, tst);
    SimReader power;
    const QString port = power.openPty();
    QVERIFY(!port.isEmpty());

    EepromEnd eeprom;
    QVERIFY(eeprom.open());
    const QMap<QString, QVariant> keys = flashThenClearKeys(dir, eeprom);
    makeApp();
    // Power on output 2, TST on output 3 (the simulated reader's outputs are 2 and 3).
    QVERIFY(app->loadGraph(writeGraph("power.ini", "Flash with SamBa,Clear EEPROM",
                                      {{"ReaderInterface", 1},
                                       {"ReaderAddress", tcp(simPort)},
                                       {"LongWaitTime", 0},
                                       {"ShortWaitTime", 0},
                                       {"HardwarePowerControlEnabled", true},
                                       {"HardwarePowerOffTime", 20},
                                       {"ZatReaderGpoPort", port},
                                       {"ZatReaderGpoPowerPin", 2},
                                       {"ZatReaderGpoPowerInverse", inverse},
                                       {"ZatReaderGpoUseTst", tst},
                                       {"ZatReaderGpoTstPin", 3}},
                                      keys)));
    quint32 valuesAtReplug = 0xFFFF;
    // Samples the simulated outputs at the moment the information box is up, when the run itself
    // is held by the dialog.
    dialogs->onInformation = [&](const QString &) { valuesAtReplug = power.state().gpioValues; };
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
    QVERIFY(!app->holdsPowerReader());

    QStringList seen;
    for (const SimFrame &f : gpioFrames(power))
        seen << QString("%1:%2").arg(f.cmd2).arg(QString(f.payload.toHex()));
    // The payload is a 32-bit pin mask, so power output 2 is 1 << 2 = 4, or 00000004 in hex.
    const QString bit = "00000004";
    // Command 5 sets the masked outputs and command 6 clears them. With inverse logic a low pin
    // means power on, so the two commands swap roles.
    const QString on = inverse ? "6:" + bit : "5:" + bit;
    const QString off = inverse ? "5:" + bit : "6:" + bit;
    // Capabilities and direction are read first, then the direction is written, then come on, off,
    // on and the release. The direction mask is 0000000c in both rows: output 2 gives 4 and output
    // 3 gives 8, together 12. The closing set command has an empty mask and so raises no output.
    QCOMPARE(seen,
             QStringList({"1:", "2:", QString("3:%1").arg(tst ? "0000000c" : "0000000c"), on, off,
                          on, "5:00000000"}));
    // After the power cycle the reader under test is powered, and stays so after release.
    const quint32 poweredValue = inverse ? 0u : 4u;
    // Only bit 2 is compared, which keeps the TST output out of the result. Powered means 4 in the
    // plain row and 0 in the inverse one.
    QCOMPARE(valuesAtReplug & 4u, poweredValue);
    QCOMPARE(power.state().gpioValues & 4u, poweredValue);
}

// The rows follow the start-up sequence, and each breaks one stage: opening the port, reading the
// capabilities, matching the pins, reading and writing the direction, and switching on. The box
// text tells which stage gave up.
void tst_SorvanePower::powerControlFailures_data()
{
    QTest::addColumn<int>("powerPin");
    QTest::addColumn<bool>("useTst");
    QTest::addColumn<int>("tstPin");
    QTest::addColumn<int>("brokenCommand"); // GPIO command id that fails, 0 none
    QTest::addColumn<bool>("badPort");
    QTest::addColumn<QString>("box");

    const QString comm = "Hardware Power Control: Could not communicate with the selected "
                         "reader. (%1)";
    QTest::newRow("port") << 2 << false << 3 << 0 << true
                          << "Hardware Power Control: Could not open the specified port.";
    QTest::newRow("caps fail") << 2 << false << 3 << 1 << false << comm.arg("getGPIOCaps");
    // Output pins are 2 and 3, so pin 0 fails the capability check although communication works.
    QTest::newRow("power pin not an output")
            << 0 << false << 3 << 0 << false
            << "Hardware Power Control: GPO Caps of the selected reader do not match the "
               "selected GPOs. (zatReaderGpoPower)";
    // The power pin is valid here, so the check gets as far as the TST pin. That pin matters
    // because useTst is on.
    QTest::newRow("tst pin not an output")
            << 2 << true << 1 << 0 << false
            << "Hardware Power Control: GPO Caps of the selected reader do not match the "
               "selected GPOs. (zatReaderGpoUseTst)";
    QTest::newRow("direction read")
            << 2 << false << 3 << 2 << false << comm.arg("getGPIODirection");
    QTest::newRow("direction write")
            << 2 << false << 3 << 3 << false << comm.arg("setGPIODirection");
    QTest::newRow("power on") << 2 << false << 3 << 5 << false << comm.arg("setGPIO");
}

void tst_SorvanePower::powerControlFailures()
{
    QFETCH(int, powerPin);
    QFETCH(bool, useTst);
    QFETCH(int, tstPin);
    QFETCH(int, brokenCommand);
    QFETCH(bool, badPort);
    QFETCH(QString, box);

    SimReader power;
    const QString port = badPort ? dir + "/no-such-port" : power.openPty();
    // The failure is scripted for one GPIO command id, so the stages before it still succeed. With
    // 0 nothing is scripted.
    if (brokenCommand)
        power.scriptAlways(0x05, quint8(brokenCommand), SimResponse::failure(0x01));
    makeApp();
    // The step gets a port that does not exist. The run has to stop before reaching it, so a
    // second box about this port would make the test fail.
    QVERIFY(app->loadGraph(writeGraph("powerfail.ini", "Clear EEPROM",
                                      {{"HardwarePowerControlEnabled", true},
                                       {"ZatReaderGpoPort", port},
                                       {"ZatReaderGpoPowerPin", powerPin},
                                       {"ZatReaderGpoUseTst", useTst},
                                       {"ZatReaderGpoTstPin", tstPin}},
                                      {{"ClearEeprom_0/ReaderPort", dir + "/no-eeprom-port"}})));
    // The failure is reported before the call returns, which is why the checks follow at once
    // without waiting for a run to end.
    app->startAllRequest();
    QVERIFY(!app->isRunning());
    QCOMPARE(dialogs->boxes, QStringList(box));
    QCOMPARE(stripColour(app), QColor(Qt::red).lighter(150));
    // The run was refused before any step began, so the step must still be idle and not marked as
    // failed.
    QCOMPARE(app->graphSteps().first()->state, Controller::Idle);
    // The reader must be let go even when start-up fails after its port was opened, as in the rows
    // with a broken command.
    QVERIFY(!app->holdsPowerReader());

    // Without the power-switch kind no run starts, and nothing is said.
    dialogs->boxes.clear();
    app->runSettings().useZatReaderGpo = false;
    app->startAllRequest();
    QVERIFY(!app->isRunning());
    QVERIFY(dialogs->boxes.isEmpty());
}

// The two rows enclose the limit: a pause of 200 ms passes without a window, one of 250 ms shows
// it.
void tst_SorvanePower::powerOffWindowRule_data()
{
    QTest::addColumn<int>("offTime");
    QTest::addColumn<bool>("shown");
    QTest::newRow("200 ms: no window") << 200 << false;
    QTest::newRow("250 ms: window") << 250 << true;
}

void tst_SorvanePower::powerOffWindowRule()
{
    QFETCH(int, offTime);
    QFETCH(bool, shown);
    SimReader power;
    QVERIFY(loadFlashGraph(power.openPty(), offTime));
    bool seen = false;
    QTimer probe;
    // The flag is only ever raised, so one sighting is remembered after the window has closed
    // again.
    connect(&probe, &QTimer::timeout, this, [&] { seen |= powerOffWindowShown(app); });
    // Looking every 10 ms gives up to about 25 chances within a pause of 250 ms. A much slower
    // probe could miss the window.
    probe.start(10);
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(seen, shown);
}

// Control is switched off in the settings in the middle of a run that already holds the power
// reader. The release must depend on the reader being held, not on the current setting.
void tst_SorvanePower::powerReaderReleasedWhenControlSwitchedOff()
{
    SimReader power;
    const QString port = power.openPty();
    EepromEnd eeprom;
    QVERIFY(eeprom.open());
    const QMap<QString, QVariant> keys = flashThenClearKeys(dir, eeprom);
    makeApp();
    QVERIFY(app->loadGraph(writeGraph("switchoff.ini", "Flash with SamBa,Clear EEPROM",
                                      {{"ReaderInterface", 1},
                                       {"ReaderAddress", tcp(simPort)},
                                       {"LongWaitTime", 0},
                                       {"HardwarePowerControlEnabled", true},
                                       {"HardwarePowerOffTime", 0},
                                       {"ZatReaderGpoPort", port},
                                       {"ZatReaderGpoPowerPin", 3}},
                                      keys)));
    // The hook runs when the information box appears, at which point the power reader is already
    // in use.
    dialogs->onInformation
            = [&](const QString &) { app->runSettings().hardwarePowerControlEnabled = false; };
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QVERIFY(!app->holdsPowerReader());
    const QList<SimFrame> frames = gpioFrames(power);
    QVERIFY(!frames.isEmpty());
    // The last frame must be the release: command 5 with four zero bytes, the same one that ends a
    // normal run.
    QCOMPARE(frames.last().cmd2, quint8(5));
    QCOMPARE(frames.last().payload, QByteArray(4, 0));
    // The port is free again for the next run.
    app->runSettings().hardwarePowerControlEnabled = true;
    // Without removing the hook the second run would switch power control off again, and would no
    // longer be a normal run with it enabled.
    dialogs->onInformation = nullptr;
    // Opening the same port once more and ending green shows that the first run gave it back.
    app->startAllRequest();
    QVERIFY(waitForRunEnd(app));
    QCOMPARE(stripColour(app), QColor(Qt::green).lighter(150));
}

void tst_SorvanePower::deletedWhilePowerIsOff()
{
    SimReader power;
    // A pause of 20 seconds leaves ample time for the probe to find the window and delete the
    // object before the power would come back on.
    QVERIFY(loadFlashGraph(power.openPty(), 20000));
    // The application object goes during the power cycle's pause.
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        if (!powerOffWindowShown(app))
            return;
        // The probe is stopped before the object goes, since another tick would look for windows
        // through a null pointer.
        probe.stop();
        delete app;
        // The null pointer is also the signal the wait below looks for.
        app = nullptr;
    });
    probe.start(10);
    app->startAllRequest();
    // This wait runs the event loop, which lets both the run and the probe proceed.
    QTRY_VERIFY_WITH_TIMEOUT(!app, 30000);

    // Released with its outputs cleared, and never switched on again after the off.
    const auto released = [&] {
        // The frames are fetched anew on each attempt, because the simulator may receive the last
        // one some time after the object was deleted. The check for an empty list comes first, as
        // last() requires an element.
        const QList<SimFrame> frames = gpioFrames(power);
        return !frames.isEmpty() && frames.last().cmd2 == 5
                && frames.last().payload == QByteArray(4, 0);
    };
    QTRY_VERIFY(released());
    QStringList seen;
    for (const SimFrame &f : gpioFrames(power))
        seen << QString("%1:%2").arg(f.cmd2).arg(QString(f.payload.toHex()));
    // On with 5, off with 6, then straight to the empty release. A completed cycle would show a
    // second "5:00000004" before the last entry, as in powerControl.
    QCOMPARE(seen,
             QStringList({"1:", "2:", "3:0000000c", "5:00000004", "6:00000004", "5:00000000"}));
}

QTEST_MAIN(tst_SorvanePower)
#include "tst_sorvanepower.moc"
