#include "sorvane.h"

#include "documentationcontroller.h"
#include "graphfilevalues.h"
#include "qzatsettings.h"
#include "qzatsettingscache.h"
#include "sorvanedialogs.h"

#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

// The graph file operations of the application object: create, load, edit, save, and the
// step list that they build and tear down.

namespace {

const QString GraphPathKey = QStringLiteral("Main - GRAPH_PATH");
const QString TasksKey = QStringLiteral("Graph/Tasks");

} // namespace

bool Sorvane::graphOperationAllowed(bool askToSave)
{
    if (running) {
        // The run list holds the graph's steps; changing the graph now would pull them away
        // from under the run.
        dialogs->information(&window, tr("Run in Progress"),
                             tr("The graph cannot be changed while a run is under way."));
        return false;
    }
    if (askToSave && graphSettings)
        checkForSave();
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

// The graph file from now on, and its folder, which the file's paths are relative to. A file
// refused when it is opened or saved is set aside under this object's name.
void Sorvane::openGraphFile(const QFileInfo &file)
{
    graphDir = QDir(file.absolutePath());
    graphSettings = new QzatSettings(file.absoluteFilePath(), QSettings::IniFormat,
                                     QzatSettings::TextOnly, moduleName());
}

// No graph file from now on; a change that was not saved yet is saved first.
void Sorvane::closeGraphFile()
{
    delete graphSettings;
    graphSettings = nullptr;
}

// Saves the graph file. The operator is told when the file had been changed elsewhere into one
// the program does not read (it is set aside and the graph written whole) and when it could not
// be written, and why; false then.
bool Sorvane::syncGraphFile()
{
    graphSettings->sync();
    if (graphSettings->lastSaveSetAside())
        dialogs->critical(&window, tr("Save Graph"),
                          tr("The graph file had been changed elsewhere into one that the program "
                             "does not read. It was set aside, and the graph was written whole "
                             "as the station holds it."));
    if (graphSettings->status() != QSettings::AccessError)
        return true;
    dialogs->critical(&window, tr("Save Graph"),
                      tr("The graph file could not be written (%1). The changes are not saved.")
                              .arg(graphSettings->problem()));
    return false;
}

// A step for each name at its position in the list; a name that is no catalogue name makes
// none, and the steps after it keep their positions.
void Sorvane::addSteps(const QStringList &names)
{
    const uint count = uint(names.size());
    for (uint i = 0; i < count; ++i) {
        if (Controller *step
            = Controller::createController(names.at(int(i)), i, count, &window, this))
            addController(step);
    }
}

// The end of every create, load and edit: the graph's buttons and title, the folder the file
// dialogs start in next time, then the steps' first check.
void Sorvane::graphOpened(const QFileInfo &file)
{
    window.setSettingsEnabled(true);
    window.setEditEnabled(true);
    window.setWindowTitle(file.fileName());
    QzatSettingsCache::setValue(GraphPathKey, file.absolutePath());
    initGraph();
}

void Sorvane::createGraphRequest()
{
    if (!graphOperationAllowed(true))
        return;
    const QString fileName = dialogs->saveFileName(&window, tr("Create New Graph"), startFolder(),
                                                   tr("GraphSettings (*.ini)"));
    if (fileName.isEmpty())
        return;
    QString reason;
    const QzatSettings::Verdict verdict
            = QzatSettings::inspect(fileName, QzatSettings::TextOnly, &reason);
    if (verdict != QzatSettings::Absent && verdict != QzatSettings::Sound) {
        // The reason ends a sentence on the file: "holds a value that the program never writes".
        dialogs->critical(&window, tr("Create Graph"),
                          tr("The file %1. Graph could not be created.").arg(reason));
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
    openGraphFile(file);
    graphSettings->setValue(TasksKey, selection.join(QLatin1Char(',')));
    syncGraphFile();
    addSteps(selection);
    graphOpened(file);
    editRunSettings();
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
    // The settings reader turns serialised values back into objects without any check, which
    // can crash on broken bytes; the program itself never writes one.
    QString reason;
    QzatSettings::Verdict verdict
            = QzatSettings::inspect(file.absoluteFilePath(), QzatSettings::TextOnly, &reason);
    if (verdict == QzatSettings::Damaged) {
        refuseGraphFile(reason);
        return false;
    }

    clearGraph();
    QStringList names;
    // A file gone meanwhile loads as a graph without tasks.
    if (verdict == QzatSettings::Sound) {
        openGraphFile(file);
        // Read again as it is opened: it may have changed, or have no room for its copy.
        verdict = graphSettings->verdict();
        if (verdict == QzatSettings::Sound)
            names = GraphFileValues::taskNames(graphSettings);
    }
    if (verdict != QzatSettings::Absent && verdict != QzatSettings::Sound) {
        if (graphSettings)
            reason = graphSettings->problem();
        forgetGraphFile();
        refuseGraphFile(reason);
        return false;
    }
    if (names.isEmpty() || names.size() > MaxTasks) {
        forgetGraphFile();
        dialogs->critical(&window, tr("Create Graph"),
                          names.isEmpty()
                                  ? tr("No tasks stored for graph. Graph could not be created.")
                                  : tr("The graph names more than %1 tasks. Graph could not be "
                                       "created.")
                                            .arg(MaxTasks));
        return false;
    }

    addSteps(names);
    graphOpened(file);
    return true;
}

// A load that found no graph keeps no file object: a later save must not empty a file that was
// never loaded.
void Sorvane::forgetGraphFile()
{
    closeGraphFile();
    graphDir = QDir();
    window.setSettingsEnabled(false);
    window.setEditEnabled(false);
    window.setSaveEnabled(false);
}

// The reason ends a sentence on the file: "cannot be read (Permission denied)".
void Sorvane::refuseGraphFile(const QString &reason)
{
    dialogs->critical(&window, tr("Load Graph"),
                      tr("The graph file %1. Graph could not be loaded.").arg(reason));
}

void Sorvane::editGraphRequest()
{
    if (!graphOperationAllowed(false) || !graphSettings)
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

    const QList<Controller *> reused = rebuildSteps(selection);
    copyGraphFile(file, reused);
    graphOpened(file);
    modified = false;
    window.setSaveEnabled(false);
    saveGraphRequest();
}

// The steps of an edited selection: entries "> <type> #<k>" keep old step k (once), any other
// entry is a new step of that type. Old steps left out are deleted. Returns the kept ones.
QList<Controller *> Sorvane::rebuildSteps(const QStringList &selection)
{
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
    return reused;
}

// The new file starts as a copy of the old one as saved; an entry already there is replaced,
// so the edited graph never takes over another graph's settings. The kept steps and the [Graph]
// group are saved into it.
void Sorvane::copyGraphFile(const QFileInfo &file, const QList<Controller *> &reused)
{
    syncGraphFile();
    graphSettings->saveCopy(file.absoluteFilePath());
    closeGraphFile();
    // Paths in the new file are relative to its own folder: the folder it is read against.
    openGraphFile(file);
    for (Controller *step : reused) {
        step->setGraphSettings(graphSettings);
        step->saveSettings(graphDir);
    }
    saveGlobalSettings(graphDir);
    syncGraphFile();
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
    graphSettings->setValue(TasksKey, names.join(QLatin1Char(',')));
    for (Controller *step : qAsConst(steps))
        step->saveSettings(graphDir);
    saveGlobalSettings(graphDir);
    const bool saved = syncGraphFile();
    if (renumbered)
        initGraph();
    // A graph that could not be written stays unsaved: Save writes it again.
    modified = !saved;
    window.setSaveEnabled(!saved);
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
    globals.resize(uint(steps.size()));
    for (int i = 0; i < steps.size(); ++i)
        stepInitOk[i] = steps.at(i)->init(graphDir, graphSettings, &globals);
    for (Controller *step : qAsConst(steps))
        step->recheckSettings();
    window.holdRows(false);
    window.setStartAllEnabled(allStepsPassed());
    running = false;
}

void Sorvane::addController(Controller *step)
{
    steps.append(step);
    stepInitOk.append(false);
    connect(step, &Controller::settingsChanged, this, &Sorvane::controllerSettingsChanged);
    connect(step, &Controller::finished, this, &Sorvane::controllerFinished);
    step->setStopToken(&stopToken);
}

void Sorvane::clearGraph()
{
    // A run ends with its graph: nothing a dying step emits may start another one.
    ++graphGeneration;
    if (running)
        releaseQuit();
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
    closeGraphFile();
}
