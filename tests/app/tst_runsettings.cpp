/*
 * Feeds scripted dialog answers into the application object and follows the accepted run settings
 * to three places: the [Graph] group of the INI file, a second application object that loads this
 * file, and the connections object reached through a step. The base class supplies the folders,
 * the dialogs, makeApp and writeGraph. A test sets the dialog answers first and then calls the
 * request, because the request takes its answers while it runs.
 */
#include "controller.h"
#include "globalsettings.h"
#include "sorvanetestcase.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// The run settings of a graph through the application object: stored in the [Graph] group,
// read back, and handed to the steps' reader connections.
class tst_RunSettings : public SorvaneTestCase
{
    Q_OBJECT

private slots:
    void createSaveAndReload();
    void acceptedSettingsReachTheSteps();
};

void tst_RunSettings::createSaveAndReload()
{
    makeApp();
    const QString file = dir + "/line.ini";
    dialogs->files = QStringList{file};
    dialogs->selection = QStringList{"Check Status Register", "Change Reader Connection",
                                     "Test Reading", "Flash with SamBa"};
    dialogs->onSettings = [&](Sorvane::Settings *s) {
        s->reportPath = reports;
        s->longWaitTime = 3000;
        s->shortWaitTime = 0;
        s->detectSerialReplugAutomatically = true;
        s->hardwarePowerControlEnabled = false;
        s->hardwarePowerOffTime = 450;
        s->zatReaderGpoPort = "COM12";
        s->zatReaderGpoPowerPin = 3;
        s->zatReaderGpoPowerInverse = true;
        s->zatReaderGpoUseTst = true;
        s->zatReaderGpoTstPin = 6;
        s->zatReaderGpoTstInverse = true;
        // Interface 1 uses the address and 0 the serial port. Both are stored whichever is chosen,
        // so COM100 has to survive beside the address.
        s->baseConnection.interface = 1;
        s->baseConnection.port = "COM100";
        s->baseConnection.address = tcp(simPort);
        return true;
    };
    app->createGraphRequest();
    QCOMPARE(app->graphSteps().size(), 4);
    QVERIFY(app->isModified());
    // The accepted base connection reaches the steps before the change step.
    const GlobalSettings *connections = app->graphSteps().first()->globals;
    QCOMPARE(connections->readerAddress(0), tcp(simPort));
    QCOMPARE(connections->readerPort(0), QString("COM100"));
    // Position 3 lies behind the change step at position 1. That step is new and has no address
    // yet, so the result is empty and not the base address.
    QCOMPARE(connections->readerAddress(3), QString());
    app->saveGraphRequest();
    QVERIFY(!app->isModified());

    {
        QSettings ini(file, QSettings::IniFormat);
        ini.beginGroup("Graph");
        QCOMPARE(ini.value("Tasks").toString(), dialogs->selection.join(","));
        // The accepted folder is stored relative to the folder of the graph file.
        QCOMPARE(ini.value("ReportPath").toString(), QString("reports"));
        QCOMPARE(ini.value("LongWaitTime").toString(), QString("3000"));
        QCOMPARE(ini.value("ShortWaitTime").toString(), QString("0"));
        QCOMPARE(ini.value("DetectSerialReplugAutomatically").toString(), QString("true"));
        QCOMPARE(ini.value("ReaderInterface").toString(), QString("1"));
        QCOMPARE(ini.value("ReaderPort").toString(), QString("COM100"));
        QCOMPARE(ini.value("ReaderAddress").toString(), tcp(simPort));
        QCOMPARE(ini.value("HardwarePowerControlEnabled").toString(), QString("false"));
        QCOMPARE(ini.value("HardwarePowerOffTime").toString(), QString("450"));
        // The callback leaves this switch alone, so the expected true is the value the settings
        // start with.
        QCOMPARE(ini.value("UseZatReaderGpo").toString(), QString("true"));
        QCOMPARE(ini.value("ZatReaderGpoPort").toString(), QString("COM12"));
        QCOMPARE(ini.value("ZatReaderGpoPowerPin").toString(), QString("3"));
        QCOMPARE(ini.value("ZatReaderGpoPowerInverse").toString(), QString("true"));
        QCOMPARE(ini.value("ZatReaderGpoUseTst").toString(), QString("true"));
        QCOMPARE(ini.value("ZatReaderGpoTstPin").toString(), QString("6"));
        QCOMPARE(ini.value("ZatReaderGpoTstInverse").toString(), QString("true"));
        ini.endGroup();
        // The number in a step's group name is its position in Tasks: the second name has index 1.
        QVERIFY(ini.childGroups().contains("ChangeReaderConnection_1"));
    }
    // The bytes on disk are checked, because QSettings would turn an encoded value back into its
    // type and hide the encoding.
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(!raw.readAll().contains("@Variant("));

    // A second application object reads back the same graph.
    delete app;
    makeApp();
    QVERIFY(app->loadGraph(file));
    QStringList keys;
    for (Controller *step : app->graphSteps())
        keys << step->key + QString::number(step->index);
    QCOMPARE(keys,
             QStringList({"CheckStatusReg0", "ChangeReaderConnection1", "ReadTest2", "SamBa3"}));
    Sorvane::Settings &s = app->runSettings();
    // Compared as QDir, since the loaded path may be spelled differently from the one entered.
    QCOMPARE(QDir(s.reportPath), QDir(reports));
    QCOMPARE(s.longWaitTime, 3000u);
    QCOMPARE(s.shortWaitTime, 0u);
    QVERIFY(s.detectSerialReplugAutomatically);
    QCOMPARE(s.hardwarePowerOffTime, 450u);
    QCOMPARE(s.zatReaderGpoPort, QString("COM12"));
    // QCOMPARE needs the same type on both sides, hence the conversion to int.
    QCOMPARE(int(s.zatReaderGpoPowerPin), 3);
    QVERIFY(s.zatReaderGpoPowerInverse);
    QVERIFY(s.zatReaderGpoUseTst);
    QCOMPARE(int(s.zatReaderGpoTstPin), 6);
    QVERIFY(s.zatReaderGpoTstInverse);
    QCOMPARE(s.baseConnection.interface, 1u);
    QCOMPARE(s.baseConnection.port, QString("COM100"));
    QCOMPARE(s.baseConnection.address, tcp(simPort));
    QCOMPARE(app->graphSteps().first()->globals->readerInterface(0), 1u);
    QCOMPARE(app->graphSteps().first()->globals->readerAddress(0), tcp(simPort));
    QVERIFY(!app->isModified());
}

// The steps before the first change step follow an accepted base connection, announced once;
// the change step keeps its own reach.
void tst_RunSettings::acceptedSettingsReachTheSteps()
{
    makeApp();
    QVERIFY(app->loadGraph(writeGraph("reach.ini",
                                      "Clear EEPROM,Change Reader Connection,Clear EEPROM",
                                      {{"ReportPath", "reports"}, {"ReaderPort", "COM1"}},
                                      {{"ChangeReaderConnection_1/ReaderPort", "COM12"}})));
    // One object answers for each position: position 0 gets the base port COM1, position 2 the
    // port COM12 set by the change step at 1.
    GlobalSettings *connections = app->graphSteps().first()->globals;
    QVERIFY(connections);
    QCOMPARE(connections->readerPort(0), QString("COM1"));
    QCOMPARE(connections->readerPort(2), QString("COM12"));

    // The spy starts after loading, so it counts only what the settings request announces.
    QSignalSpy changes(connections, &GlobalSettings::globalSettingsChanged);
    dialogs->onSettings = [](Sorvane::Settings *s) {
        s->baseConnection.port = "COM7";
        return true;
    };
    app->settingsRequest();
    // One accepted dialog gives one signal, however many connection values it may carry.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(connections->baseReaderPort(), QString("COM7"));
    QCOMPARE(connections->readerPort(0), QString("COM7"));
    // The change step's own position already answers with the new connection, so the base port
    // COM7 reaches position 0 only.
    QCOMPARE(connections->readerPort(1), QString("COM12"));
    QCOMPARE(connections->readerPort(2), QString("COM12"));
    QVERIFY(app->isModified());
}

QTEST_MAIN(tst_RunSettings)
#include "tst_runsettings.moc"
