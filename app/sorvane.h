#ifndef SORVANE_H
#define SORVANE_H

#include "controller.h"
#include "globalsettings.h"
#include "qzatserialportentry.h"
#include "qzattracemodule.h"
#include "runsettings.h"
#include "sorvanewindow.h"
#include "stoptoken.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class PowerSwitch;
class QFileInfo;
class QzatProgressDialog;
class QzatReaderInterface;
class QzatSettings;
class SorvaneDialogs;
class SorvaneSettings;

// The application object: owns the main window, the global settings dialog, the report dock
// and the open graph (its INI file and its steps), and runs the graph step after step on one
// reader with replug waits, pauses and hardware power control. GUI thread only.
//
// The run loop starts the next step inside the previous step's finished() signal and waits
// while processing events, so anything the operator does meanwhile re-enters this object:
// every graph operation is refused while a run is under way. Closing the window during a run
// stops it (windowClosing): the run's stop token says so to every wait of the run, and the
// program ends once the run has ended, after its record is written and the question to save
// (asked once per close) is answered.
class Sorvane : public QObject, public QzatTraceModule
{
    Q_OBJECT
public:
    // The run settings of the open graph (group "Graph" of the graph file); the name every
    // user of the record writes.
    using Settings = RunSettings;

    // A graph file of more stored task names than this is refused.
    static const int MaxTasks = 1000;

    explicit Sorvane(QObject *parent = nullptr);
    ~Sorvane() override;

    // Replaces the operator's dialogs; takes ownership.
    void setDialogs(SorvaneDialogs *dialogs);
    // The list of present serial ports that the replug wait watches.
    void setPortListProvider(const QzatSerialPortListProvider &provider);

    SorvaneWindow *mainWindow() { return &window; }
    Settings &runSettings() { return settings; }
    QList<Controller *> graphSteps() const { return steps; }
    // The open graph file; empty when none is open.
    QString graphFileName() const;
    bool isModified() const { return modified; }
    bool isRunning() const { return running; }
    bool holdsPowerReader() const { return powerReader != nullptr; }

public slots:
    void createGraphRequest();
    void loadGraphRequest();
    void editGraphRequest();
    void saveGraphRequest();
    void settingsRequest();
    void checkForSave();
    void initGraph();
    void startAllRequest();
    void startFromHereRequest(uint index);
    void startOnlyRequest(uint index);
    void controllerSettingsChanged();
    void controllerFinished(uint index, bool result);

    // Opens the graph file without a file dialog (what Open does after its dialog).
    bool loadGraph(const QString &fileName);

private:
    // What a close of the window means: outside a run the program ends; during a run the run
    // stops, and the program ends when it has.
    void windowClosing();
    // After a run that a close stopped, from the event loop: the record, the question to save,
    // then the end.
    void endAfterClose();
    // What a close does before the program ends, once: writes the open record, then asks to
    // save unsaved changes. The answer holds for the quit that follows (checkForSave).
    void finishAtClose();
    // The question to save; true for Yes.
    bool wantsToSave();
    // The step of the run that has not ended yet; null between the last step and the run's end.
    Controller *runningStep() const;
    // Says on screen what the stopped run still finishes before the program can end.
    void showFinishing(const QString &text);
    void openGraphFile(const QFileInfo &file);
    void closeGraphFile();
    void forgetGraphFile();
    void refuseGraphFile(const QString &reason);
    bool syncGraphFile();
    void addSteps(const QStringList &names);
    void graphOpened(const QFileInfo &file);
    void addController(Controller *step);
    void clearGraph();
    QList<Controller *> rebuildSteps(const QStringList &selection);
    void copyGraphFile(const QFileInfo &file, const QList<Controller *> &reused);
    // Runs the global settings dialog; an accepted one reaches the steps and their checks.
    void editRunSettings();
    void loadGlobalSettings(QDir graphDir);
    void saveGlobalSettings(QDir graphDir);
    // Asks to save unsaved changes; false when a graph operation must not go on now.
    bool graphOperationAllowed(bool askToSave);
    QString startFolder() const;
    bool allStepsPassed() const;
    bool reportPathMissing();
    // At close: writes the open record as Stop Report does.
    void writeOpenReport();
    // Writes a complete record whose file was refused before a run could add to it; false
    // when it stays unwritten.
    bool refusedReportWritten();
    void recheckAllSteps();

    // The run.
    void startRun();
    void stopRun(bool ok);
    // The run has ended (or its graph went): the quit of the last window's close is no longer
    // held, and after a close during the run the program ends (endAfterClose).
    void releaseQuit();
    void waitForReplug();
    // Waits processing events; false, and at once, when the graph or this object went
    // meanwhile (then nothing of this object may be touched).
    bool pause(uint msecs);
    bool initHardwarePowerControl();
    bool powerCycle();
    void releasePowerReader();
    // The power-switch outputs the settings name.
    PowerSwitch powerSwitch() const;

    Settings settings;
    // The base connection of settings and, from it, every step's connection.
    GlobalSettings globals;
    // Made when first opened, a child of the window; owned as a step owns its windows.
    StepWindow<SorvaneSettings> settingsDialog;
    QDir graphDir;
    QzatSettings *graphSettings = nullptr;
    bool modified = false;
    SorvaneWindow window;
    QList<Controller *> steps;
    QList<bool> stepInitOk;

    uint finishedCount = 0;
    QList<Controller *> runList;
    uint firstIndex = 0;
    bool running = false;
    QzatReaderInterface *powerReader = nullptr;
    // The run's stop token, fresh for every run; the steps of the graph read it too.
    StopToken stopToken;
    // The window was closed during the run: the program ends once the run has ended.
    bool closing = false;
    // The close has asked to save (finishAtClose): the quit asks no more.
    bool closeAsked = false;
    // What a stopped run still finishes, on screen while it does.
    QPointer<QzatProgressDialog> finishing;

    std::unique_ptr<SorvaneDialogs> dialogs;
    QzatSerialPortListProvider portList;
    // Counts graph tear-downs, so that a wait inside the run notices one.
    quint64 graphGeneration = 0;
};

#endif // SORVANE_H
