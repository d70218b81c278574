/*
 * Gives tests of the application object their surroundings: settings kept in a temporary folder, a
 * simulated reader on TCP, and helpers that write graph files and read the main window.
 * initTestCase() sets up what the whole test shares; init() and cleanup() run around each test
 * function, or each of its data rows. A test typically writes a graph, calls makeApp(), starts a
 * run and waits in waitForRunEnd().
 */
#include "sorvanetestcase.h"

#include "documentationcontroller.h"
#include "qzatsettingscache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

bool EepromEnd::open()
{
    if (!pair.start())
        return false;
    port.setPortName(pair.second());
    port.setBaudRate(QSerialPort::Baud115200);
    connect(&port, &QSerialPort::readyRead, this, [this] {
        // Looks for the letter in whatever has arrived, so a chunk gets one answer however many it
        // holds.
        if (port.readAll().contains('C'))
            port.write("Cleared the EEPROM");
    });
    return port.open(QIODevice::ReadWrite);
}

QMap<QString, QVariant> sambaKeys(const QString &graphFolder, int index)
{
    const QString group = QString("SamBa_%1/").arg(index);
    QFile image(graphFolder + "/boot.bin");
    if (image.open(QIODevice::WriteOnly))
        image.write("image");
    image.close();
    return {{group + "Path",
             QDir(QCoreApplication::applicationDirPath())
                     .relativeFilePath(TOOLS_BIN_DIR "/standin")},
            {group + "Type", "at91sam7s256-ek"},
            {group + "Bootloader", "boot.bin"}};
}

QMap<QString, QVariant> flashThenClearKeys(const QString &graphFolder, const EepromEnd &eeprom)
{
    QMap<QString, QVariant> keys = sambaKeys(graphFolder, 0);
    // The index is the step's place in the graph: flashing is 0, clearing 1.
    keys["ClearEeprom_1/ReaderPort"] = eeprom.stepPort();
    return keys;
}

QString tcp(quint16 port)
{
    return QString("127.0.0.1:%1").arg(port);
}

void SorvaneTestCase::initTestCase()
{
    QVERIFY(tmp.isValid());
    // Must precede the first QSettings object that relies on it, as existing ones keep their path.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.filePath("config"));
    QCoreApplication::setApplicationName("Sorvane");
    simPort = sim.listenTcp();
    QVERIFY(simPort != 0);
}

// The settings cache makes its final save into the test's folder while the folder still exists;
// left to the application's end, it would make the removed folder anew.
void SorvaneTestCase::cleanupTestCase()
{
    QzatSettingsCache::shutdown();
}

void SorvaneTestCase::init()
{
    // Static, so the folders run on as case1, case2 and no test finds files of an earlier one.
    static int round = 0;
    dir = tmp.filePath(QString("case%1").arg(++round));
    reports = dir + "/reports";
    QVERIFY(QDir().mkpath(reports));
    sim.clearRecording();
    sim.clearScripts();
}

void SorvaneTestCase::cleanup()
{
    delete app;
    app = nullptr;
    dialogs = nullptr;
    DocumentationController *report = DocumentationController::instance();
    // The controller outlives the test, so a record left open would run on into the next one. It
    // is finished into tmp, outside the reports folder.
    if (report->isRecording()) {
        report->setReportPath(tmp.path());
        report->finishRecord();
    }
}

Sorvane *SorvaneTestCase::makeApp()
{
    app = new Sorvane;
    dialogs = new AnsweringDialogs;
    app->setDialogs(dialogs);
    return app;
}

QString SorvaneTestCase::writeGraph(const QString &name, const QString &tasks,
                                    const QMap<QString, QVariant> &graph,
                                    const QMap<QString, QVariant> &extra)
{
    const QString path = dir + "/" + name;
    QSettings file(path, QSettings::IniFormat);
    file.clear();
    // A null string leaves the key out, while an empty one writes it with an empty value.
    if (!tasks.isNull())
        file.setValue("Graph/Tasks", tasks);
    for (auto it = graph.begin(); it != graph.end(); ++it)
        file.setValue("Graph/" + it.key(), it.value());
    // These keys carry their own group and are written last, so "Graph/Tasks" here would override
    // tasks.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        file.setValue(it.key(), it.value());
    file.sync();
    return path;
}

bool SorvaneTestCase::waitForRunEnd(Sorvane *a, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // qWait() processes events, which lets the run go on in this thread.
    while (a->isRunning() && timer.elapsed() < timeoutMs)
        QTest::qWait(5);
    return !a->isRunning();
}

QStringList SorvaneTestCase::reportFiles() const
{
    return QDir(reports).entryList({"*.xml"}, QDir::Files, QDir::Name);
}

QColor SorvaneTestCase::stripColour(Sorvane *a) const
{
    auto *strip = a->mainWindow()->findChild<QLabel *>("statusLabel");
    // Without the label the colour is an invalid QColor, which no real strip colour equals.
    return strip ? strip->palette().color(QPalette::Active, QPalette::Window) : QColor();
}

QString SorvaneTestCase::startAllText(Sorvane *a) const
{
    auto *button = a->mainWindow()->findChild<QPushButton *>("startAllPushButton");
    return button ? button->text() : QString();
}
