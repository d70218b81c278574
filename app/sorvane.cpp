#include "sorvane.h"

#include "controller.h"
#include "documentationcontroller.h"
#include "documentationwidget.h"
#include "graphfilereader.h"
#include "qzatsettingscache.h"
#include "resource.h"
#include "sorvanedialogs.h"
#include "sorvanesettings.h"
#include "soundmanager.h"

#include <QCoreApplication>
#include <QSettings>

// The wiring and the slots that stay small; the graph file operations are in sorvanegraph.cpp,
// the run with its waits and the power control in sorvanerun.cpp.

namespace {

const QString GraphGroup = QStringLiteral("Graph");

uint readUInt(QSettings *file, const QString &key, uint defaultValue)
{
    return GraphFileReader::readUInt(file, key, defaultValue);
}

bool readBool(QSettings *file, const QString &key, bool defaultValue)
{
    return GraphFileReader::readBool(file, key, defaultValue);
}

} // namespace

Sorvane::Sorvane(QObject *parent)
    : QObject(parent)
    , QzatTraceModule(QStringLiteral("Sorvane"))
    , dialogs(new SorvaneDialogs)
    , portList(&QzatSerialPortEntry::availablePorts)
{
    QzatSettingsCache::init(QStringLiteral("Sorvane"));
    // Owned by this object, so that they go with it (and its player thread with them).
    Resource::create(this);
    SoundManager::create(this);
    DocumentationController::instance()->setDefaultReportPath();

    settingsDialog = new SorvaneSettings(&window);

    connect(qApp, &QCoreApplication::aboutToQuit, this, &Sorvane::checkForSave);
    connect(&window, &SorvaneWindow::aboutToClose, this, &Sorvane::checkForSave);
    connect(&window, &SorvaneWindow::createGraphRequest, this, &Sorvane::createGraphRequest);
    connect(&window, &SorvaneWindow::loadGraphRequest, this, &Sorvane::loadGraphRequest);
    connect(&window, &SorvaneWindow::editGraphRequest, this, &Sorvane::editGraphRequest);
    connect(&window, &SorvaneWindow::saveGraphRequest, this, &Sorvane::saveGraphRequest);
    connect(&window, &SorvaneWindow::settingsRequest, this, &Sorvane::settingsRequest);
    connect(&window, &SorvaneWindow::startAllRequest, this, &Sorvane::startAllRequest);
    connect(&window, &SorvaneWindow::startFromHereRequest, this, &Sorvane::startFromHereRequest);
    connect(&window, &SorvaneWindow::startOnlyRequest, this, &Sorvane::startOnlyRequest);

    window.setStartAllEnabled(allStepsPassed());
    window.setSaveEnabled(false);
    window.setEditEnabled(false);
    window.setSettingsEnabled(false);

    auto *dock = new DocumentationWidget(&window);
    window.addDock(QStringLiteral("Report"), dock);
    DocumentationController *report = DocumentationController::instance();
    connect(report, &DocumentationController::recordStarted, dock,
            &DocumentationWidget::recordStarted);
    connect(report, &DocumentationController::newHumanKeyInformation, dock,
            &DocumentationWidget::newHumanKeyInformation);
    connect(report, &DocumentationController::newTaskResult, dock,
            &DocumentationWidget::newTaskResult);
    connect(report, &DocumentationController::recordFinished, dock,
            &DocumentationWidget::recordFinished);

    window.show();
}

Sorvane::~Sorvane()
{
    clearGraph();
    delete settingsDialog;
}

void Sorvane::setDialogs(SorvaneDialogs *replacement)
{
    dialogs.reset(replacement ? replacement : new SorvaneDialogs);
}

void Sorvane::setPortListProvider(const QzatSerialPortListProvider &provider)
{
    portList = provider ? provider
                        : QzatSerialPortListProvider(&QzatSerialPortEntry::availablePorts);
}

QString Sorvane::graphFileName() const
{
    return graphSettings ? graphSettings->fileName() : QString();
}

void Sorvane::settingsRequest()
{
    if (!graphOperationAllowed(false) || !graphSettings)
        return;
    if (dialogs->editSettings(settingsDialog, &settings)) {
        recheckAllSteps();
        controllerSettingsChanged();
    }
}

void Sorvane::checkForSave()
{
    if (modified
        && dialogs->question(&window, tr("Save Changes"),
                             tr("Settings changed. Do you want to save changes?")))
        saveGraphRequest();
}

void Sorvane::controllerSettingsChanged()
{
    if (settings.reportPath.isEmpty()) {
        dialogs->critical(&window, QStringLiteral("Missing Report Path"),
                          QStringLiteral("The report path is missing. \nPlease specify the "
                                         "report path in the global settings."));
    } else {
        recheckAllSteps();
        for (int i = 0; i < steps.size(); ++i)
            stepInitOk[i] = steps.at(i)->initOk;
    }
    window.setStartAllEnabled(allStepsPassed() && !running);
    window.setSaveEnabled(true);
    modified = true;
}

void Sorvane::loadGlobalSettings(QDir dir)
{
    if (!graphSettings)
        return;
    QSettings *file = graphSettings;
    file->beginGroup(GraphGroup);
    const QString reportPath = GraphFileReader::readText(file, QStringLiteral("ReportPath"));
    settings.longWaitTime = readUInt(file, QStringLiteral("LongWaitTime"), 2500);
    settings.shortWaitTime = readUInt(file, QStringLiteral("ShortWaitTime"), 100);
    settings.detectSerialReplugAutomatically
            = readBool(file, QStringLiteral("DetectSerialReplugAutomatically"), false);
    const uint readerInterface = readUInt(file, QStringLiteral("ReaderInterface"), 0);
    const QString readerPort = GraphFileReader::readText(file, QStringLiteral("ReaderPort"));
    const QString readerAddress = GraphFileReader::readText(file, QStringLiteral("ReaderAddress"));
    settings.hardwarePowerControlEnabled
            = readBool(file, QStringLiteral("HardwarePowerControlEnabled"), false);
    settings.hardwarePowerOffTime = readUInt(file, QStringLiteral("HardwarePowerOffTime"), 100);
    settings.useZatReaderGpo = readBool(file, QStringLiteral("UseZatReaderGpo"), true);
    settings.zatReaderGpoPort = GraphFileReader::readText(file, QStringLiteral("ZatReaderGpoPort"));
    settings.zatReaderGpoPowerPin
            = quint8(readUInt(file, QStringLiteral("ZatReaderGpoPowerPin"), 0));
    settings.zatReaderGpoPowerInverse
            = readBool(file, QStringLiteral("ZatReaderGpoPowerInverse"), false);
    settings.zatReaderGpoUseTst = readBool(file, QStringLiteral("ZatReaderGpoUseTst"), false);
    settings.zatReaderGpoTstPin = quint8(readUInt(file, QStringLiteral("ZatReaderGpoTstPin"), 1));
    settings.zatReaderGpoTstInverse
            = readBool(file, QStringLiteral("ZatReaderGpoTstInverse"), false);
    file->endGroup();

    settings.globals.setReaderInterface(readerInterface);
    settings.globals.setReaderPort(readerPort);
    settings.globals.setReaderAddress(readerAddress);
    settings.reportPath
            = reportPath.isEmpty() ? dir.absolutePath() : dir.absoluteFilePath(reportPath);
}

void Sorvane::saveGlobalSettings(QDir dir)
{
    if (!graphSettings)
        return;
    QSettings *file = graphSettings;
    file->beginGroup(GraphGroup);
    file->setValue(QStringLiteral("ReportPath"),
                   settings.reportPath.isEmpty() ? QString()
                                                 : dir.relativeFilePath(settings.reportPath));
    file->setValue(QStringLiteral("LongWaitTime"), settings.longWaitTime);
    file->setValue(QStringLiteral("ShortWaitTime"), settings.shortWaitTime);
    file->setValue(QStringLiteral("DetectSerialReplugAutomatically"),
                   settings.detectSerialReplugAutomatically);
    file->setValue(QStringLiteral("ReaderInterface"), int(settings.globals.baseInterface));
    file->setValue(QStringLiteral("ReaderPort"), settings.globals.basePort);
    file->setValue(QStringLiteral("ReaderAddress"), settings.globals.baseAddress);
    file->setValue(QStringLiteral("HardwarePowerControlEnabled"),
                   settings.hardwarePowerControlEnabled);
    file->setValue(QStringLiteral("HardwarePowerOffTime"), settings.hardwarePowerOffTime);
    file->setValue(QStringLiteral("UseZatReaderGpo"), settings.useZatReaderGpo);
    file->setValue(QStringLiteral("ZatReaderGpoPort"), settings.zatReaderGpoPort);
    file->setValue(QStringLiteral("ZatReaderGpoPowerPin"), int(settings.zatReaderGpoPowerPin));
    file->setValue(QStringLiteral("ZatReaderGpoPowerInverse"), settings.zatReaderGpoPowerInverse);
    file->setValue(QStringLiteral("ZatReaderGpoUseTst"), settings.zatReaderGpoUseTst);
    file->setValue(QStringLiteral("ZatReaderGpoTstPin"), int(settings.zatReaderGpoTstPin));
    file->setValue(QStringLiteral("ZatReaderGpoTstInverse"), settings.zatReaderGpoTstInverse);
    file->endGroup();
}
