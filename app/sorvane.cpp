#include "sorvane.h"

#include "controller.h"
#include "documentationcontroller.h"
#include "documentationwidget.h"
#include "graphfilereader.h"
#include "qzatprogressdialog.h"
#include "qzatreaderfactory.h"
#include "qzatsettingscache.h"
#include "qzatsettingsfilecheck.h"
#include "qzatzatreader.h"
#include "resource.h"
#include "sorvanedialogs.h"
#include "sorvanesettings.h"
#include "soundmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSerialPort>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString GraphPathKey = QStringLiteral("Main - GRAPH_PATH");
const QString GraphGroup = QStringLiteral("Graph");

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

// --- Graph operations -------------------------------------------------------------------

bool Sorvane::graphOperationAllowed(bool askToSave)
{
    if (running) {
        // The run list holds the graph's steps; changing the graph now would pull them away
        // from under the run.
        dialogs->information(&window, tr("Run in Progress"),
                             tr("The graph cannot be changed while a run is under way."));
        return false;
    }
    if (askToSave && modified && graphSettings
        && dialogs->question(&window, tr("Save Changes"),
                             tr("Settings changed. Do you want to save changes?")))
        saveGraphRequest();
    return true;
}

QString Sorvane::startFolder() const
{
    const QString remembered = QzatSettingsCache::value(GraphPathKey).toString();
    if (!remembered.isEmpty())
        return remembered;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

bool Sorvane::allStepsPassed() const
{
    return !stepInitOk.contains(false);
}

void Sorvane::recheckAllSteps()
{
    // A running step is never checked: a passed check would set it back to Idle.
    for (Controller *step : qAsConst(steps)) {
        if (step->state != Controller::Running)
            step->recheckSettings();
    }
}

void Sorvane::createGraphRequest()
{
    if (!graphOperationAllowed(true))
        return;
    const QString fileName = dialogs->saveFileName(&window, tr("Create New Graph"), startFolder(),
                                                   tr("GraphSettings (*.ini)"));
    if (fileName.isEmpty())
        return;
    if (QFileInfo::exists(fileName) && QzatSettingsFileCheck::hasSerializedValue(fileName)) {
        dialogs->critical(&window, tr("Create Graph"),
                          tr("The file holds a value that the program never writes. "
                             "Graph could not be created."));
        return;
    }
    QStringList selection;
    if (!dialogs->selectTasks(&window, Controller::taskTypeNames(), QStringList(), &selection))
        return;
    if (selection.isEmpty()) {
        dialogs->critical(&window, tr("Create Graph"),
                          tr("No tasks selected for graph. Graph could not be created."));
        return;
    }

    clearGraph();
    const QFileInfo file(fileName);
    graphDir = QDir(file.absolutePath());
    graphSettings = new QSettings(file.absoluteFilePath(), QSettings::IniFormat);
    graphSettings->setValue(GraphGroup + QStringLiteral("/Tasks"),
                            selection.join(QLatin1Char(',')));
    graphSettings->sync();

    const uint count = uint(selection.size());
    for (uint i = 0; i < count; ++i) {
        if (Controller *step
            = Controller::createController(selection.at(int(i)), i, count, &window, this))
            addController(step);
    }

    loadGlobalSettings(graphDir);
    window.setSettingsEnabled(true);
    window.setEditEnabled(true);
    window.setWindowTitle(file.fileName());
    QzatSettingsCache::setValue(GraphPathKey, file.absolutePath());
    initGraph();

    if (dialogs->editSettings(settingsDialog, &settings)) {
        recheckAllSteps();
        controllerSettingsChanged();
    }
}

void Sorvane::loadGraphRequest()
{
    if (!graphOperationAllowed(true))
        return;
    const QString fileName = dialogs->openFileName(&window, tr("Load Graph"), startFolder(),
                                                   tr("GraphSettings (*.ini)"));
    if (fileName.isEmpty())
        return;
    loadGraph(fileName);
}

bool Sorvane::loadGraph(const QString &fileName)
{
    if (running)
        return false;
    const QFileInfo file(fileName);
    // Not a readable file (gone, a folder, a pipe): nothing is read from it, and it loads as a
    // graph without tasks.
    const bool readable = file.isFile() && file.isReadable();
    // The settings reader turns such values back into objects without any check, which can
    // crash on broken bytes; the program itself never writes one.
    if (readable && !GraphFileReader::isSafeToRead(file.absoluteFilePath())) {
        dialogs->critical(&window, tr("Load Graph"),
                          tr("The graph file holds a value that the program never writes. "
                             "Graph could not be loaded."));
        return false;
    }

    clearGraph();
    QStringList names;
    if (readable) {
        graphDir = QDir(file.absolutePath());
        graphSettings = new QSettings(file.absoluteFilePath(), QSettings::IniFormat);
        names = GraphFileReader::taskNames(graphSettings);
    }
    if (names.isEmpty() || names.size() > MaxTasks) {
        // Keep no file object: a later save must not empty a file that was never loaded.
        delete graphSettings;
        graphSettings = nullptr;
        graphDir = QDir();
        window.setSettingsEnabled(false);
        window.setEditEnabled(false);
        window.setSaveEnabled(false);
        if (names.isEmpty())
            dialogs->critical(&window, tr("Create Graph"),
                              tr("No tasks stored for graph. Graph could not be created."));
        else
            dialogs->critical(&window, tr("Create Graph"),
                              tr("The graph names more than %1 tasks. Graph could not be "
                                 "created.")
                                      .arg(MaxTasks));
        return false;
    }

    const uint count = uint(names.size());
    for (uint i = 0; i < count; ++i) {
        if (Controller *step
            = Controller::createController(names.at(int(i)), i, count, &window, this))
            addController(step);
    }

    window.setSettingsEnabled(true);
    window.setEditEnabled(true);
    window.setWindowTitle(file.fileName());
    QzatSettingsCache::setValue(GraphPathKey, file.absolutePath());
    initGraph();
    return true;
}

void Sorvane::editGraphRequest()
{
    if (running) {
        graphOperationAllowed(false);
        return;
    }
    if (!graphSettings)
        return;
    if (modified
        && dialogs->question(&window, tr("Save Changes"),
                             tr("Do want to save the current changes before creating an edited "
                                "version?")))
        saveGraphRequest();

    const QString fileName = dialogs->saveFileName(&window, tr("Create Edited Graph"),
                                                   startFolder(), tr("GraphSettings (*.ini)"));
    if (fileName.isEmpty())
        return;
    const QFileInfo file(fileName);
    const QString oldFile = QFileInfo(graphSettings->fileName()).absoluteFilePath();
    if (file.absoluteFilePath() == oldFile) {
        dialogs->critical(&window, tr("Create Graph"),
                          tr("Overwritting the old graph file is not permitted."));
        return;
    }

    QStringList preselection;
    for (Controller *step : qAsConst(steps))
        preselection.append(QStringLiteral("> ") + Controller::taskTypeName(step)
                            + QStringLiteral(" #") + QString::number(step->index));
    QStringList selection;
    if (!dialogs->selectTasks(&window, Controller::taskTypeNames(), preselection, &selection))
        return;
    if (selection.isEmpty()) {
        dialogs->critical(&window, tr("Create Graph"),
                          tr("No tasks selected for graph. Graph could not be created."));
        return;
    }

    const QList<Controller *> oldSteps = steps;
    steps.clear();
    stepInitOk.clear();
    window.clearTasks();

    QSet<int> taken;
    QList<Controller *> reused;
    const uint count = uint(selection.size());
    for (uint i = 0; i < count; ++i) {
        const QString &entry = selection.at(int(i));
        if (entry.startsWith(QLatin1String("> "))) {
            bool ok = false;
            const int k = entry.mid(entry.lastIndexOf(QLatin1Char('#')) + 1).toInt(&ok);
            if (!ok || k < 0 || k >= oldSteps.size() || taken.contains(k))
                continue;
            taken.insert(k);
            Controller *step = oldSteps.at(k);
            step->setIndex(uint(steps.size()), count);
            steps.append(step);
            stepInitOk.append(true);
            reused.append(step);
        } else if (Controller *step
                   = Controller::createController(entry, i, count, &window, this)) {
            addController(step);
        }
    }
    for (int k = 0; k < oldSteps.size(); ++k) {
        if (!taken.contains(k)) {
            disconnect(oldSteps.at(k), nullptr, this, nullptr);
            delete oldSteps.at(k);
        }
    }

    // The new file starts as a copy of the old one; a file already there is replaced, so the
    // edited graph never takes over another graph's settings.
    graphSettings->sync();
    delete graphSettings;
    graphSettings = nullptr;
    if (QFileInfo::exists(file.absoluteFilePath()))
        QFile::remove(file.absoluteFilePath());
    QFile::copy(oldFile, file.absoluteFilePath());
    graphSettings = new QSettings(file.absoluteFilePath(), QSettings::IniFormat);
    // Paths in the new file are relative to its own folder: the folder it is read against.
    graphDir = QDir(file.absolutePath());
    for (Controller *step : qAsConst(reused)) {
        step->graphSettings = graphSettings;
        step->saveSettings(graphDir);
    }
    saveGlobalSettings(graphDir);
    graphSettings->sync();

    QzatSettingsCache::setValue(GraphPathKey, file.absolutePath());
    window.setSettingsEnabled(true);
    window.setEditEnabled(true);
    window.setWindowTitle(file.fileName());
    initGraph();
    modified = false;
    window.setSaveEnabled(false);
    saveGraphRequest();
}

void Sorvane::saveGraphRequest()
{
    if (!graphSettings)
        return;
    // After a load with unknown names the steps keep the positions of the stored list; the
    // saved list has no gaps, so the steps move to their places first or their groups would
    // not be found again.
    bool renumbered = false;
    const uint count = uint(steps.size());
    if (!running) {
        for (uint i = 0; i < count; ++i) {
            Controller *step = steps.at(int(i));
            if (step->index != i || step->count != count) {
                disconnect(step, &Controller::settingsChanged, this,
                           &Sorvane::controllerSettingsChanged);
                step->setIndex(i, count);
                connect(step, &Controller::settingsChanged, this,
                        &Sorvane::controllerSettingsChanged);
                renumbered = true;
            }
        }
    }

    graphSettings->clear();
    QStringList names;
    for (Controller *step : qAsConst(steps))
        names.append(Controller::taskTypeName(step));
    graphSettings->setValue(GraphGroup + QStringLiteral("/Tasks"), names.join(QLatin1Char(',')));
    for (Controller *step : qAsConst(steps))
        step->saveSettings(graphDir);
    saveGlobalSettings(graphDir);
    graphSettings->sync();
    modified = false;
    window.setSaveEnabled(false);
    if (renumbered)
        initGraph();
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

void Sorvane::initGraph()
{
    finishedCount = 0;
    // An open record keeps the button in its "Stop Report" form: that is what it does.
    window.setStartAllMode(!DocumentationController::instance()->isRecording());
    modified = false;
    window.setSaveEnabled(false);
    // The rows appear once their steps have written their first check into them.
    window.holdRows(true);
    window.setTasks(steps);
    loadGlobalSettings(graphDir);
    settings.globals.resize(uint(steps.size()));
    for (int i = 0; i < steps.size(); ++i)
        stepInitOk[i] = steps.at(i)->init(graphDir, graphSettings, &settings.globals);
    for (Controller *step : qAsConst(steps))
        step->recheckSettings();
    window.holdRows(false);
    window.setStartAllEnabled(allStepsPassed());
    running = false;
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

void Sorvane::addController(Controller *step)
{
    steps.append(step);
    stepInitOk.append(false);
    connect(step, &Controller::settingsChanged, this, &Sorvane::controllerSettingsChanged);
    connect(step, &Controller::finished, this, &Sorvane::controllerFinished);
}

void Sorvane::clearGraph()
{
    // A run ends with its graph: nothing a dying step emits may start another one.
    ++graphGeneration;
    running = false;
    runList.clear();
    releasePowerReader();

    window.clearTasks();
    const QList<Controller *> dying = steps;
    steps.clear();
    stepInitOk.clear();
    for (Controller *step : dying) {
        disconnect(step, nullptr, this, nullptr);
        delete step;
    }
    delete graphSettings;
    graphSettings = nullptr;
}

const GraphFields<Sorvane::Settings> &Sorvane::graphFields()
{
    using Fields = GraphFields<Settings>;
    using Rule = GraphFileReader::BadValue;
    const auto text = [](QSettings *file, const QString &key) {
        return QVariant(GraphFileReader::readText(file, key));
    };
    static const Fields fields{
            // Absolute in memory; an empty or missing one is the graph folder itself.
            Fields::custom(
                    QStringLiteral("ReportPath"), text,
                    [](const QVariant &value, const QDir &dir, Settings &s) {
                        const QString path = value.toString();
                        s.reportPath
                                = path.isEmpty() ? dir.absolutePath() : dir.absoluteFilePath(path);
                    },
                    [](const QDir &dir, const Settings &s) {
                        return QVariant(s.reportPath.isEmpty()
                                                ? QString()
                                                : dir.relativeFilePath(s.reportPath));
                    }),
            Fields::number(QStringLiteral("LongWaitTime"), &Settings::longWaitTime, Rule::Default),
            Fields::number(QStringLiteral("ShortWaitTime"), &Settings::shortWaitTime,
                           Rule::Default),
            Fields::flag(QStringLiteral("DetectSerialReplugAutomatically"),
                         &Settings::detectSerialReplugAutomatically),
            // The base connection goes through the setters so that the steps' records follow.
            Fields::custom(
                    QStringLiteral("ReaderInterface"),
                    [](QSettings *file, const QString &key) {
                        return QVariant(GraphFileReader::readUInt(file, key, 0));
                    },
                    [](const QVariant &value, const QDir &, Settings &s) {
                        s.globals.setReaderInterface(value.toUInt());
                    },
                    [](const QDir &, const Settings &s) {
                        return QVariant(int(s.globals.baseInterface));
                    }),
            Fields::custom(
                    QStringLiteral("ReaderPort"), text,
                    [](const QVariant &value, const QDir &, Settings &s) {
                        s.globals.setReaderPort(value.toString());
                    },
                    [](const QDir &, const Settings &s) { return QVariant(s.globals.basePort); }),
            Fields::custom(
                    QStringLiteral("ReaderAddress"), text,
                    [](const QVariant &value, const QDir &, Settings &s) {
                        s.globals.setReaderAddress(value.toString());
                    },
                    [](const QDir &, const Settings &s) {
                        return QVariant(s.globals.baseAddress);
                    }),
            Fields::flag(QStringLiteral("HardwarePowerControlEnabled"),
                         &Settings::hardwarePowerControlEnabled),
            Fields::number(QStringLiteral("HardwarePowerOffTime"), &Settings::hardwarePowerOffTime,
                           Rule::Default),
            Fields::flag(QStringLiteral("UseZatReaderGpo"), &Settings::useZatReaderGpo),
            Fields::text(QStringLiteral("ZatReaderGpoPort"), &Settings::zatReaderGpoPort,
                         GraphFileReader::Empty::Written),
            // A pin number keeps its low 8 bits.
            Fields::number(QStringLiteral("ZatReaderGpoPowerPin"), &Settings::zatReaderGpoPowerPin,
                           UINT_MAX, Rule::Default),
            Fields::flag(QStringLiteral("ZatReaderGpoPowerInverse"),
                         &Settings::zatReaderGpoPowerInverse),
            Fields::flag(QStringLiteral("ZatReaderGpoUseTst"), &Settings::zatReaderGpoUseTst),
            Fields::number(QStringLiteral("ZatReaderGpoTstPin"), &Settings::zatReaderGpoTstPin,
                           UINT_MAX, Rule::Default),
            Fields::flag(QStringLiteral("ZatReaderGpoTstInverse"),
                         &Settings::zatReaderGpoTstInverse),
    };
    return fields;
}

void Sorvane::loadGlobalSettings(QDir dir)
{
    if (graphSettings)
        graphFields().load(graphSettings, GraphGroup, dir, settings);
}

void Sorvane::saveGlobalSettings(QDir dir)
{
    graphFields().save(graphSettings, GraphGroup, dir, settings);
}

// --- The run ----------------------------------------------------------------------------

bool Sorvane::reportPathMissing()
{
    if (!settings.reportPath.isEmpty())
        return false;
    // An empty folder would put the report into the root of the file system.
    dialogs->critical(&window, QStringLiteral("Missing Report Path"),
                      QStringLiteral("The report path is missing. \nPlease specify the report "
                                     "path in the global settings."));
    return true;
}

void Sorvane::startAllRequest()
{
    if (running)
        return;
    DocumentationController *report = DocumentationController::instance();
    if (report->isRecording()) {
        if (report->finishRecord())
            window.setStartAllMode(true);
        return;
    }
    if (!allStepsPassed() || reportPathMissing())
        return;
    report->reportPath = settings.reportPath;
    runList = steps;
    firstIndex = 0;
    startRun();
}

void Sorvane::startFromHereRequest(uint index)
{
    // An index of the number of steps makes an empty run, which startRun() shows as refused.
    if (!allStepsPassed() || running || index > uint(steps.size()) || reportPathMissing())
        return;
    DocumentationController::instance()->reportPath = settings.reportPath;
    runList = steps.mid(int(index));
    firstIndex = index;
    startRun();
}

void Sorvane::startOnlyRequest(uint index)
{
    if (!allStepsPassed() || running || index > uint(steps.size()))
        return;
    runList = steps.mid(int(index), 1);
    firstIndex = index;
    startRun();
}

void Sorvane::startRun()
{
    if (runList.isEmpty() || !initHardwarePowerControl()) {
        runList.clear();
        window.setGraphStopped(false);
        running = false;
        window.setStartAllEnabled(true);
        return;
    }
    for (Controller *step : qAsConst(runList))
        step->clear();
    DocumentationController::instance()->startRecord();
    finishedCount = 0;
    running = true;
    window.setStartAllEnabled(false);
    window.setStartAllMode(false);
    window.setGraphStarted();
    runList.first()->start();
}

void Sorvane::stopRun(bool ok)
{
    releasePowerReader();
    window.setGraphStopped(ok);
    running = false;
    runList.clear();
    window.setStartAllEnabled(true);
}

void Sorvane::controllerFinished(uint index, bool result)
{
    // Outside a run (a step torn down with its graph, a step started by other means) nothing
    // is carried forward.
    if (!running || int(finishedCount) >= runList.size())
        return;
    if (!result) {
        stopRun(false);
        return;
    }
    if (index != firstIndex + finishedCount) {
        trace(0, QStringLiteral("Index error"));
        stopRun(false);
        return;
    }

    Controller *step = runList.at(int(finishedCount));
    // Every wait below processes events: the operator (or a test) may tear the graph down or
    // delete this object meanwhile, and then nothing of it may be touched any more.
    QPointer<Sorvane> alive(this);
    const quint64 generation = graphGeneration;
    const auto goOn = [&] { return alive && generation == graphGeneration && running; };
    bool replugWaited = false;
    if (step->replugAfter) {
        powerCycle();
        if (!goOn())
            return;
        if (settings.globals.baseInterface == 0 && settings.detectSerialReplugAutomatically) {
            waitForReplug();
            replugWaited = true;
        } else {
            dialogs->information(&window, tr("Replug"), tr("Please replug the reader now..."));
        }
        if (!goOn())
            return;
    }
    if (!replugWaited)
        pause(step->longWaitAfter ? settings.longWaitTime : settings.shortWaitTime);
    if (!goOn())
        return;

    ++finishedCount;
    if (int(finishedCount) == runList.size()) {
        DocumentationController *report = DocumentationController::instance();
        report->finishRecord();
        stopRun(true);
        window.setStartAllMode(!report->isRecording());
        return;
    }
    runList.at(int(finishedCount))->start();
}

bool Sorvane::pause(uint msecs)
{
    QPointer<Sorvane> alive(this);
    const quint64 generation = graphGeneration;
    QElapsedTimer watch;
    watch.start();
    do {
        QThread::msleep(1);
        QCoreApplication::processEvents();
        // Torn down meanwhile: stop waiting at once, touching nothing of this object.
        if (!alive || generation != graphGeneration)
            return false;
    } while (quint64(watch.elapsed()) < quint64(msecs));
    return true;
}

void Sorvane::waitForReplug()
{
    const QString port = settings.globals.basePort;
    // A child of the window, which goes with this object: never on the stack.
    QPointer<QzatProgressDialog> owned(new QzatProgressDialog(
            tr("Waiting for replugged port ") + port, QzatProgressDialog::BusyMode, &window));
    QzatProgressDialog &progress = *owned;
    progress.setSelfIncrement(true);
    progress.setStopButtonVisible(true);
    progress.setVisible(true);

    const quint64 generation = graphGeneration;
    const qint64 limit = qint64(5) * qint64(settings.longWaitTime);
    QElapsedTimer timer;
    timer.start();
    bool gone = false;
    forever {
        bool present = false;
        const QList<QzatSerialPortEntry> ports = portList();
        for (const QzatSerialPortEntry &entry : ports) {
            if (entry.portName().endsWith(port)) {
                present = true;
                break;
            }
        }
        if (gone && present)
            break;
        if (!gone && !present)
            gone = true;
        if (timer.elapsed() > limit) {
            dialogs->information(&window, tr("Timeout"),
                                 tr("Timeout while waiting for replugged reader."));
            break;
        }
        if (progress.wasStopped() || generation != graphGeneration)
            break;
        if (!pause(10)) {
            if (owned) // the graph went, not this object
                delete owned;
            return;
        }
    }
    delete owned;
}

ulong Sorvane::powerBit() const
{
    return 1ul << (settings.zatReaderGpoPowerPin % 32);
}

ulong Sorvane::tstBit() const
{
    return 1ul << (settings.zatReaderGpoTstPin % 32);
}

bool Sorvane::powerCritical(const QString &text)
{
    delete powerReader;
    powerReader = nullptr;
    dialogs->critical(&window, QStringLiteral("Hardware Power Control"), text);
    return false;
}

bool Sorvane::initHardwarePowerControl()
{
    if (!settings.hardwarePowerControlEnabled)
        return true;
    if (!settings.useZatReaderGpo)
        return false;
    // One power-switch reader at a time; a leftover would keep the port busy.
    releasePowerReader();

    auto *port = new QSerialPort(settings.zatReaderGpoPort);
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->setParity(QSerialPort::NoParity);
    port->setDataBits(QSerialPort::Data8);
    port->setStopBits(QSerialPort::OneStop);
    port->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    if (!port->open(QIODevice::ReadWrite)) {
        trace(1, QStringLiteral("Could not open ") + port->portName() + QStringLiteral("."));
        port->deleteLater();
        dialogs->critical(&window, QStringLiteral("Hardware Power Control"),
                          QStringLiteral("Could not open the specified port."));
        return false;
    }
    trace(1, port->portName() + QStringLiteral(" opened."));

    powerReader = QzatReaderFactory::getReader(port, 0, this);
    auto *zat = qobject_cast<QzatZatReader *>(powerReader);
    ulong mask = 0, output = 0, input = 0;
    if (!zat || zat->getGPIOCaps(mask, output, input) != 0)
        return powerCritical(
                QStringLiteral("Could not communicate with the selected reader. (getGPIOCaps)"));
    if (!(output & powerBit()))
        return powerCritical(QStringLiteral("GPO Caps of the selected reader do not match the "
                                            "selected GPOs. (zatReaderGpoPower)"));
    if (settings.zatReaderGpoUseTst && !(output & tstBit()))
        return powerCritical(QStringLiteral("GPO Caps of the selected reader do not match the "
                                            "selected GPOs. (zatReaderGpoUseTst)"));
    ulong direction = 0;
    if (zat->getGPIODirection(direction) != 0)
        return powerCritical(QStringLiteral(
                "Could not communicate with the selected reader. (getGPIODirection)"));
    direction |= powerBit();
    if (settings.zatReaderGpoUseTst)
        direction |= tstBit();
    if (zat->setGPIODirection(direction) != 0)
        return powerCritical(QStringLiteral(
                "Could not communicate with the selected reader. (setGPIODirection)"));
    if (!setPower(true))
        return powerCritical(
                QStringLiteral("Could not communicate with the selected reader. (setGPIO)"));
    return true;
}

bool Sorvane::setPower(bool on)
{
    auto *zat = qobject_cast<QzatZatReader *>(powerReader);
    if (!zat)
        return false;
    // Inverse: the reader under test is powered while the output is cleared.
    const bool set = on != settings.zatReaderGpoPowerInverse;
    return (set ? zat->setGPIO(powerBit()) : zat->clearGPIO(powerBit())) == 0;
}

bool Sorvane::powerCycle()
{
    if (!settings.hardwarePowerControlEnabled)
        return true;
    if (!powerReader)
        return false;
    // A child of the window, which goes with this object: never on the stack.
    QPointer<QzatProgressDialog> progress(new QzatProgressDialog(
            tr("Setting Power OFF and ON"), QzatProgressDialog::BusyMode, &window));
    progress->setSelfIncrement(true);
    if (settings.hardwarePowerOffTime > 200)
        progress->setVisible(true);

    const QString failure
            = QStringLiteral("Could not communicate with the selected reader. (setGPIO)");
    if (!setPower(false)) {
        delete progress;
        dialogs->critical(&window, QStringLiteral("Hardware Power Control"), failure);
        return false;
    }
    QPointer<Sorvane> alive(this);
    pause(settings.hardwarePowerOffTime);
    if (!alive)
        return false;
    delete progress;
    if (!powerReader)
        return false;
    if (!setPower(true)) {
        dialogs->critical(&window, QStringLiteral("Hardware Power Control"), failure);
        return false;
    }
    return true;
}

void Sorvane::releasePowerReader()
{
    // Whenever one is held, also when power control was switched off during the run.
    if (!powerReader)
        return;
    if (auto *zat = qobject_cast<QzatZatReader *>(powerReader))
        zat->setGPIO(0);
    delete powerReader;
    powerReader = nullptr;
}
