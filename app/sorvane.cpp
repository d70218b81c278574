#include "sorvane.h"

#include "documentationcontroller.h"
#include "documentationwidget.h"
#include "graphfields.h"
#include "qzatprogressdialog.h"
#include "qzatsettings.h"
#include "qzatsettingscache.h"
#include "resource.h"
#include "sorvanedialogs.h"
#include "sorvanesettings.h"
#include "soundmanager.h"

#include <QCoreApplication>
#include <QGuiApplication>

// The wiring and the slots that stay small; the graph file operations are in sorvanegraph.cpp,
// the run with its waits and the power control in sorvanerun.cpp.

namespace {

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
    DocumentationController::instance()->setQuestions(dialogs.get());

    // The record first: a kill while the question is open must not lose it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Sorvane::writeOpenReport);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Sorvane::checkForSave);
    connect(&window, &SorvaneWindow::aboutToClose, this, &Sorvane::windowClosing);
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
    // The record outlives this object: it must not ask through dialogs that are gone.
    DocumentationController *report = DocumentationController::instance();
    if (report->questions() == dialogs.get())
        report->setQuestions(nullptr);
    delete finishing;
    // Gone during a run: nothing is left to end after it.
    closing = false;
    clearGraph();
}

void Sorvane::setDialogs(SorvaneDialogs *replacement)
{
    DocumentationController *report = DocumentationController::instance();
    const bool asking = report->questions() == dialogs.get();
    dialogs.reset(replacement ? replacement : new SorvaneDialogs);
    if (asking)
        report->setQuestions(dialogs.get());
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
    editRunSettings();
}

void Sorvane::editRunSettings()
{
    // Made when first opened: most starts never open it.
    if (!settingsDialog)
        settingsDialog = new SorvaneSettings(&window);
    if (!dialogs->editSettings(settingsDialog, &settings))
        return;
    globals.setBaseConnection(settings.baseConnection);
    recheckAllSteps();
    controllerSettingsChanged();
}

void Sorvane::checkForSave()
{
    // After a close the quit asks nothing: the answer given at the close holds.
    if (modified && !closeAsked && wantsToSave())
        saveGraphRequest();
}

bool Sorvane::wantsToSave()
{
    return dialogs->question(&window, tr("Save Changes"),
                             tr("Settings changed. Do you want to save changes?"));
}

void Sorvane::finishAtClose()
{
    // Once: a second close (one that reaches the window while the question is open) asks
    // nothing more.
    if (closeAsked)
        return;
    closeAsked = true;
    // The record before the question: the program may be killed while the question is open.
    writeOpenReport();
    if (modified && wantsToSave())
        saveGraphRequest();
}

void Sorvane::windowClosing()
{
    if (!running) {
        finishAtClose();
        return;
    }
    // During a run the close is a stop: the step that runs ends at the first point it can,
    // puts no question and files nothing; a close between two steps ends the run in the wait
    // there. The window goes at once, the program once the run has ended (the run holds the
    // quit of the last window's close): the record, written as soon as nothing of the run is
    // left on the stack, holds the steps that had ended when the close came, and the question
    // to save follows it.
    closing = true;
    if (stopToken.stopRequested())
        return;
    stopToken.requestStop();
    if (Controller *step = runningStep()) {
        const StopAnswer answer = step->takeStop();
        if (running && answer.finishesFirst())
            showFinishing(answer.finishing);
    }
}

void Sorvane::endAfterClose()
{
    // Before the quit: while the application quits, a question would return at once, as if
    // answered.
    finishAtClose();
    QGuiApplication::setQuitOnLastWindowClosed(true);
    QCoreApplication::quit();
}

void Sorvane::writeOpenReport()
{
    // A failed run leaves its record open for Stop Report; closing must not drop the failed
    // reader's documentation. The window's close writes it (finishAtClose): outside a run at
    // once, after a run that it stopped once nothing of the run is left on the stack, so the
    // record holds all the run did until it stopped. The quit writes what is still open, a run
    // under way included, which is carried no further: a step finishing while the file's
    // questions are open starts nothing.
    if (running) {
        // The program ends already: nothing is left to do after the run.
        closing = false;
        stopRun(false);
    }
    DocumentationController *report = DocumentationController::instance();
    // Nothing can write the record later: a cancelled folder choice asks again.
    while (!report->finishRecord() && report->questions()) { }
}

void Sorvane::controllerSettingsChanged()
{
    if (!reportPathMissing()) {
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
    Settings::graphFields().load(graphSettings, GraphGroup, dir, settings);
    globals.setBaseConnection(settings.baseConnection);
}

void Sorvane::saveGlobalSettings(QDir dir)
{
    Settings::graphFields().save(graphSettings, GraphGroup, dir, settings);
}
