// The configuration and flashing steps as one graph of the application object: created,
// saved, opened again and run with Start All against the simulated reader (TCP, then a pty
// after the connection change), the program stand-in, a reader end on a pty for Clear EEPROM
// and the real bossac, ending in the report file.
#include "controller.h"
#include "graphrunfixture.h"
#include "ptypair.h"
#include "scriptedquestions.h"
#include "simreader.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTimer>
#include <QtTest>

namespace {

// The helper program that plays the flashing tools and the configuration program. TOOLS_BIN_DIR is
// a string literal set by the build and joined to the name at compile time.
const QString standin = QStringLiteral(TOOLS_BIN_DIR "/standin");

// The reader's side of the Clear EEPROM cable: answers the "C" with the confirmation.
class EepromEnd : public QObject
{
public:
    // Serial data may arrive in pieces, so the bytes are collected and the answer goes out once
    // the last one is a C. The handler is connected before open, so no early byte is missed.
    explicit EepromEnd(const QString &portName)
        : port(portName)
    {
        port.setBaudRate(QSerialPort::Baud115200);
        connect(&port, &QSerialPort::readyRead, this, [this] {
            received += port.readAll();
            if (received.endsWith('C')) {
                port.write("Cleared the EEPROM\r\n");
                // Pushes the answer out at once instead of leaving it to the next turn of the
                // event loop.
                port.flush();
            }
        });
    }
    bool open() { return port.open(QIODevice::ReadWrite); }

    QSerialPort port;
    // Never cleared, so that the test can prove that the whole run sent exactly one C.
    QByteArray received;
};

// Lets the generator write an image of the given size and returns its bytes. The result is empty
// when the tool does not start, runs longer than 30 seconds, crashes or reports an error, so
// callers check for an empty array. The exit code only means something after a normal exit, so the
// exit status is asked first.
QByteArray writeImage(const QString &path, int size)
{
    QProcess tool;
    tool.start(QStringLiteral(TOOLS_BIN_DIR "/pvngen"), {path, QString::number(size), "7"});
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0)
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the whole content was accepted. The file is closed when the function returns, so
// the steps can read it right after.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// "name=type:text" of every value of a task, in file order.
QStringList values(const ReportTask &task)
{
    // A value named Cycles of type 10 with the text 9 becomes "Cycles=10:9". The order is kept, so
    // comparing such lists also checks the order in the report.
    QStringList list;
    for (const ReportValue &value : task.value.children)
        list << QStringLiteral("%1=%2:%3").arg(value.name).arg(value.type).arg(value.text);
    return list;
}

class StandinEnvironment
{
public:
    explicit StandinEnvironment(const QString &record)
    {
        qputenv("STANDIN_RECORD", QFile::encodeName(record));
        qunsetenv("STANDIN_EXIT");
    }
    ~StandinEnvironment() { qunsetenv("STANDIN_RECORD"); }
};

} // namespace

// The first test takes thirteen steps to a complete report, the second lets the middle one of
// three steps fail. Each makes its own simulated readers and its own graph folder, so neither
// depends on the other.
class tst_SetupGraph : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyStepInOneRun();
    void bossaWithoutDeviceStopsTheRun();
};

void tst_SetupGraph::initTestCase()
{
    // Qt derives the place of default settings from these two names, so they are set before the
    // first application object exists.
    QCoreApplication::setOrganizationName(QStringLiteral("Parvion GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QVERIFY(QFileInfo(standin).isExecutable());
}

void tst_SetupGraph::everyStepInOneRun()
{
    // The reader before the connection change listens on TCP, the one after it on a pty.
    SimReader tcpReader;
    const quint16 tcpPort = tcpReader.listenTcp();
    QVERIFY(tcpPort != 0);
    const QString tcpAddress = QStringLiteral("127.0.0.1:%1").arg(tcpPort);
    // The simulated reader holds one end of the pair. The other end goes into the graph as the
    // port of the connection change.
    PtyPair readerLine;
    QVERIFY2(readerLine.start(), qPrintable(readerLine.errorString()));
    SimReader serialReader;
    QVERIFY(serialReader.openSerial(readerLine.first()));
    // Its largest antenna count (a MOX parameter).
    serialReader.updateState([](SimReaderState &s) { s.params.insert(0xFF05, QByteArray(1, 4)); });
    PtyPair eepromLine;
    QVERIFY2(eepromLine.start(), qPrintable(eepromLine.errorString()));
    EepromEnd eeprom(eepromLine.first());
    QVERIFY(eeprom.open());

    // The position in this list is the index in the stored keys and in the report, as in SamBa_0.
    // Steps 0 to 6 work with the TCP reader, steps 8 to 12 with the one behind the change at 7.
    const QStringList tasks{
            "Flash with SamBa", // 0
            "Flash with Bossa", // 1
            "Clear EEPROM", // 2
            "Update with Firmware", // 3
            "Switch To USART", // 4
            "Set Settings Permanent", // 5
            "Set Hidden Settings (MOX)", // 6
            "Change Reader Connection", // 7
            "Set Antenna Count Settings (MOX)", // 8
            "Set Reflected Power Settings (MOX)", // 9
            "Open in Quillon", // 10
            "Switch Current System", // 11
            "Reboot Reader", // 12
    };
    GraphRunFixture g;
    StandinEnvironment environment(g.dir() + "/standin-args.txt");
    QVERIFY2(g.create(tasks,
                      [&](Sorvane::Settings *s) {
                          s->baseConnection.interface = 1;
                          s->baseConnection.address = tcpAddress;
                          s->longWaitTime = 20;
                          s->shortWaitTime = 0;
                      }),
             qPrintable(g.errorString()));

    // What the steps' dialogs would store: paths beside the graph, relative to it.
    QVERIFY(writeFile(g.dir() + "/boot.bin", QByteArray(512, '\x5a')));
    const QByteArray image = writeImage(g.dir() + "/fw.pvn", 65 + 240 * 3 + 11);
    QVERIFY(!image.isEmpty());
    // The simulated bootloader gets the same bytes that the update step reads from fw.pvn. It is
    // the TCP reader's, since step 3 runs before the connection change.
    tcpReader.updateState([&](SimReaderState &s) { s.bootloader.load(image); });
    // The flashing tools are stored relative to the program's folder.
    const QString tool = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(standin);
    // Each key is a step's group with its index, then the value's name. 4294967286 is 2^32 - 10,
    // the unsigned 32-bit form of -10, and the report shows it as -10 again.
    const QMap<QString, QVariant> stored{
            {"SamBa_0/Path", tool},
            {"SamBa_0/Connection", "\\USBserial\\COM7"},
            {"SamBa_0/Type", "at91sam7s256-ek"},
            {"SamBa_0/Bootloader", "boot.bin"},
            // bossac needs a board on its port; the stand-in plays a flash that worked.
            {"BOSSA_1/Path", tool},
            {"BOSSA_1/Connection", "COM7"},
            {"BOSSA_1/Bootloader", "boot.bin"},
            {"BOSSA_1/Verify", true},
            {"ClearEeprom_2/ReaderPort", eepromLine.second()},
            {"Update_3/UpdateFile", "fw.pvn"},
            {"Update_3/UpdatingBootloader", false},
            {"SetSettingsPerm_5/SetAttenuation", true},
            {"SetSettingsPerm_5/Attenuation", 7u},
            {"SetSettingsPerm_5/SetLinkFreuqency", true},
            {"SetSettingsPerm_5/LinkFrequency", 3},
            {"SetSettingsPerm_5/SetEPCsize", true},
            {"SetSettingsPerm_5/EPCsize", 12},
            {"HiddenSettings_6/MinAttenuation", 3u},
            {"HiddenSettings_6/FrequencyOffset", 4294967286u}, // -10 kHz
            {"HiddenSettings_6/FrequencyList", 1},
            {"HiddenSettings_6/SetDefaultModulatorSettings", true},
            {"HiddenSettings_6/PR-ASK-Modulation", true},
            {"HiddenSettings_6/LowPassFilterEnabled", false},
            {"ChangeReaderConnection_7/ReaderInterface", 0u},
            {"ChangeReaderConnection_7/ReaderPort", readerLine.second()},
            {"ChangeReaderConnection_7/ReaderAddress", QString()},
            {"AntennaCountSettings_8/AntennaCount", 2},
            {"ReflectedPowerSettings_9/Time", 120},
            {"ReflectedPowerSettings_9/Cycles", 9},
            {"ReflectedPowerSettings_9/Threshold", -12.5},
            {"Quillon_10/Quillon", standin},
            {"Quillon_10/QuerySuccess", true},
    };
    QVERIFY(g.fillSteps(stored));

    // Opened and saved by the steps themselves, every value comes back as it was stored.
    QVERIFY2(g.reload(), qPrintable(g.errorString()));
    g.save();
    // Compared as text, because an INI file holds text: the number 7 and the stored "7" count as
    // equal.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        QCOMPARE(g.storedValue(it.key()), it.value().toString());
    QCOMPARE(g.storedValue("Graph/Tasks"), tasks.join(","));

    QVERIFY2(g.reload(), qPrintable(g.errorString()));
    // One answer is enough, as the run is expected to ask a single question. It has to be in place
    // before the run starts, because the question comes up in the middle of it.
    ScriptedQuestions questions({true});
    QVERIFY2(g.runAll(120000), qPrintable(g.errorString()));
    QList<Controller::STATE> succeeded;
    for (int i = 0; i < tasks.size(); ++i)
        succeeded << Controller::Succeeded;
    // Not a plain comparison, so that a failure prints the steps' own error messages.
    QVERIFY2(g.states() == succeeded, qPrintable(g.stepErrors().join('\n')));
    // The flashing steps ask for a replug; on a TCP reader the operator is asked.
    QCOMPARE(g.boxes(),
             QStringList({"Replug: Please replug the reader now...",
                          "Replug: Please replug the reader now..."}));
    QCOMPARE(questions.asked().size(), 1);
    QCOMPARE(questions.asked().first().title + ": " + questions.asked().first().text,
             QStringLiteral("Result: Has the test been successful?"));
    QCOMPARE(eeprom.received, QByteArray("C"));

    // The steps after the change talked to the reader on the pty.
    const SimReaderState after = serialReader.state();
    QCOMPARE(after.restarts, 2); // system switch and reboot
    // The reader's raw bytes are compared: the count 2 is one byte. In the next check 120 / 10 =
    // 12 is 0c, 9 is 09, and -12.5 * 100 = -1250 is fb1e as a 16-bit two's complement.
    QCOMPARE(after.params.value(0xFF05), QByteArray(1, 2)); // the antenna count
    // Reflected power settings: 120 us in tens, 9 cycles, -12.5 dBm in hundredths.
    QCOMPARE(after.params.value(0xFF06), QByteArray::fromHex("0c09fb1e"));
    // Asked of the TCP reader, because step 5 runs before the connection change.
    QVERIFY(tcpReader.state().settingsSaved >= 1); // the permanent settings
    QVERIFY(!serialReader.receivedFrames().isEmpty());

    // The configuration program got the connection of its position and no password.
    QFile record(g.dir() + "/standin-args.txt");
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(record.readAll(),
             QByteArray("-addCom:" + readerLine.second().toUtf8() + "\n-pass:\n"));

    const ReportFile report = g.report();
    QVERIFY2(report.valid, qPrintable(report.error));
    // Only the first 11 characters are fixed: the eight digits of the reader id and " - ". The
    // rest differs from run to run.
    QCOMPARE(report.fileName.left(11), QStringLiteral("00123456 - "));
    QCOMPARE(report.reader.value("readerID"), QStringLiteral("00123456"));
    QCOMPARE(report.reader.value("readerType"), QStringLiteral("82000001"));
    QStringList names;
    for (const ReportTask &task : report.tasks) {
        names << task.name + QString::number(task.index);
        QVERIFY2(task.result, qPrintable(task.name));
    }
    QCOMPARE(names,
             QStringList({"SamBa0", "BOSSA1", "ClearEeprom2", "Update3", "SwitchToUsart4",
                          "SetSettingsPerm5", "HiddenSettings6", "ChangeReaderConnection7",
                          "AntennaCountSettings8", "ReflectedPowerSettings9", "Quillon10",
                          "SwitchSystem11", "Reboot12"}));
    // The graph stores the bare name boot.bin, the report the path in the graph's folder.
    const QString boot = QDir(g.dir()).filePath("boot.bin");
    QCOMPARE(values(report.tasks.at(0)), QStringList{"bootloaderFile=10:" + boot});
    QCOMPARE(values(report.tasks.at(1)), QStringList{"bootloaderFile=10:" + boot});
    QCOMPARE(values(report.tasks.at(2)), QStringList());
    QCOMPARE(values(report.tasks.at(3)),
             QStringList{"firmwareFile=10:" + QDir(g.dir()).filePath("fw.pvn")});
    QCOMPARE(values(report.tasks.at(4)), QStringList());
    // The report lists a step's values sorted by name, whatever order they were stored in.
    QCOMPARE(values(report.tasks.at(5)),
             QStringList({"Attenuation=10:7", "EpcSize=10:12", "LinkFrequency=10:3"}));
    // Switches appear as 0 and 1: the low pass filter was stored as false and the modulation as
    // true.
    QCOMPARE(values(report.tasks.at(6)),
             QStringList({"Frequency List=10:1", "Frequency Offset=10:-10",
                          "Low Pass Filter Enabled=10:0", "Minimum Attenuation=10:3",
                          "PR-ASK-Modulation=10:1"}));
    QCOMPARE(values(report.tasks.at(7)), QStringList());
    QCOMPARE(values(report.tasks.at(8)), QStringList{"Antenna Count=10:2"});
    QCOMPARE(values(report.tasks.at(9)),
             QStringList({"Cycles=10:9", "Threshold=10:-12.5", "Time=10:120"}));
    QCOMPARE(values(report.tasks.at(10)), QStringList());
    QCOMPARE(values(report.tasks.at(11)), QStringList());
    QCOMPARE(values(report.tasks.at(12)), QStringList());

    g.app()->mainWindow()->grab().save(QStringLiteral("setupgraph.png"));
}

// Step 0 succeeds, step 1 runs the real bossac against a line where nobody answers, and step 2
// must stay untouched. The second half checks that the report waits for the operator after such a
// failure.
void tst_SetupGraph::bossaWithoutDeviceStopsTheRun()
{
    SimReader reader;
    const quint16 port = reader.listenTcp();
    QVERIFY(port != 0);
    PtyPair line; // no board behind it
    QVERIFY2(line.start(), qPrintable(line.errorString()));

    GraphRunFixture g;
    QVERIFY(g.create({"Switch To USART", "Flash with Bossa", "Reboot Reader"},
                     [&](Sorvane::Settings *s) {
                         s->baseConnection.interface = 1;
                         s->baseConnection.address = QStringLiteral("127.0.0.1:%1").arg(port);
                         s->shortWaitTime = 0;
                     }));
    QVERIFY(writeFile(g.dir() + "/boot.bin", QByteArray(256, '\x11')));
    // Only the flashing step has stored values here, the other two run without them.
    QVERIFY(g.fillSteps({{"BOSSA_1/Path", "/usr/bin/bossac"},
                         {"BOSSA_1/Connection", line.second()},
                         {"BOSSA_1/Bootloader", "boot.bin"}}));
    QVERIFY2(g.reload(), qPrintable(g.errorString()));
    QVERIFY2(g.runAll(60000), qPrintable(g.errorString()));
    // Idle for the last step shows that the run ended at the failure and did not skip over it.
    QCOMPARE(g.states(),
             (QList<Controller::STATE>{Controller::Succeeded, Controller::Failed,
                                       Controller::Idle}));
    QCOMPARE(reader.state().restarts, 0); // the reboot never ran
    auto *startAll = g.app()->mainWindow()->findChild<QPushButton *>("startAllPushButton");
    QVERIFY(startAll);
    // The button's text tells whether a report is still open: a failed run leaves it at Stop
    // Report.
    QCOMPARE(startAll->text(), QStringLiteral("Stop Report"));
    // No file may exist yet, and the fixture reports the number of files it found as its error.
    QVERIFY(g.report().error == QLatin1String("0 report files"));

    // Stop Report writes what the reader got so far.
    g.app()->startAllRequest();
    const ReportFile report = g.report();
    QVERIFY2(report.valid, qPrintable(report.error));
    // The step that succeeded and the one that failed are listed, the one that never ran is not.
    QCOMPARE(report.tasks.size(), 2);
    QCOMPARE(report.tasks.at(0).name, QStringLiteral("SwitchToUsart"));
    QVERIFY(report.tasks.at(0).result);
    QCOMPARE(report.tasks.at(1).name, QStringLiteral("BOSSA"));
    QVERIFY(!report.tasks.at(1).result);
    // A failed step still reports the file it was given, so the report shows what was tried.
    QCOMPARE(values(report.tasks.at(1)),
             QStringList{"bootloaderFile=10:" + QDir(g.dir()).filePath("boot.bin")});
    QCOMPARE(startAll->text(), QStringLiteral("Start All"));
}

QTEST_MAIN(tst_SetupGraph)
#include "tst_setupgraph.moc"
