#ifndef CONTROLLER_H
#define CONTROLLER_H

#include "documentationcontroller.h"
#include "stoptoken.h"

#include <QDir>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class GlobalSettings;
class QSettings;
class QWidget;

// A settings dialog or operator window of a step, made by Controller::madeOnce as a child of
// the step's parent widget. It goes with the step (a graph closed while the main window stays),
// and it is guarded: a parent widget that goes first deletes it and leaves it null here, never
// dangling. A step that holds one defines its destructor in its .cpp: the delete needs the
// complete Window.
template<class Window>
class StepWindow
{
public:
    StepWindow() = default;
    StepWindow(const StepWindow &) = delete;
    StepWindow &operator=(const StepWindow &) = delete;
    ~StepWindow() { delete window; }

    StepWindow &operator=(Window *made)
    {
        window = made;
        return *this;
    }
    operator Window *() const { return window; }
    Window *operator->() const { return window; }

private:
    QPointer<Window> window;
};

// A step's answer to the stop of its run (Controller::takeStop): what the step first finishes
// before its run ends, for the operator to see meanwhile. Empty when there is nothing to
// finish: the run ended inside the answer or before it, or ends where the step next reads the
// token (a wait, a check before a window).
struct StopAnswer
{
    QString finishing;

    bool finishesFirst() const { return !finishing.isEmpty(); }
};

// Base of every production step. A step is created by the factory (createController) with
// its position in the graph, initialised against the graph file (init), started by the run
// loop (start) and ends every run in exactly one setResult, which files its task record with
// the report and emits finished(index, ok). It talks to its row and to the application only
// through its signals. GUI thread only; every connection is direct.
class Controller : public QObject
{
    Q_OBJECT
public:
    enum STATE { Idle = 0, Running = 1, Succeeded = 2, Failed = 3 };
    Q_ENUM(STATE)

    Controller(QString key, QString name, bool replugAfter, bool longWaitAfter, bool hasSettings,
               uint index, uint count, QWidget *parentWidget, QObject *parent);

    // Stores the graph and the connections, loads the settings, empties the row and sets the
    // check state from a new check. Returns initOk.
    bool init(QDir graphDir, QSettings *graphSettings, GlobalSettings *globals);
    // Checks again, unless the step succeeded or was never initialised (then true, no signal).
    bool recheckSettings();
    // A new position in an edited graph; emits settingsChanged().
    void setIndex(uint index, uint count);
    // The file that holds the step's group from now on (an edited graph's copy); reads nothing.
    void setGraphSettings(QSettings *file) { graphSettings = file; }

    // The step's own keys in the group key + "_" + index of graphSettings; paths relative to
    // graphDir.
    virtual void loadSettings(QDir graphDir) = 0;
    // Reports the settings through showMessage/showErrorMsg and says whether they are
    // complete; does not set the check state itself. Here: the problems, or else "Settings:"
    // and the listing.
    virtual bool checkSettings();
    virtual void saveSettings(QDir graphDir) = 0;
    // Idle, then cleared(). Ignored while busy.
    virtual void clear();
    // Empties the documentation, then run(). Ignored while busy, and while the run of a step
    // that runs one at a time is under way.
    virtual void start();

    // The token that this step's runs read for a stop; the application hands its run token to
    // every step of its graph. Without one (null) nothing stops the step's runs.
    void setStopToken(const StopToken *token);
    // The run's token says stop (the operator closed the window): from then on the step puts no
    // question, files nothing and ends its run at the first point it can, with
    // finished(index, false), which only ends the run.
    bool stopRequested() const { return stopToken->stopRequested(); }
    // Called once by the token's owner, right after it set the token, on the step that was
    // running: the step's answer (answerStop) while its run is under way; nothing to finish
    // when no run of the step is under way (or the token says nothing).
    StopAnswer takeStop();

    // The step catalogue: its catalogue names in menu order.
    static QStringList taskTypeNames();
    // A new step for an exact catalogue name; null for any other name.
    static Controller *createController(const QString &typeName, uint index, uint count,
                                        QWidget *parentWidget, QObject *parent);
    // The catalogue name of a step's class; empty for anything else.
    static QString taskTypeName(QObject *step);

    // What the application, the row and the steps read (set by the constructor, setIndex,
    // init and the run; treat as read-only from outside).
    QWidget *parentWidget; // not owned: parent of the step's dialogs
    QSettings *graphSettings = nullptr; // not owned; null until init
    uint index;
    uint count;
    GlobalSettings *globals = nullptr; // not owned; null until init
    QString key;
    QString name;
    bool replugAfter;
    bool longWaitAfter;
    bool hasSettings;
    bool initOk = false;
    STATE state = Idle;
    QMap<QString, QVariant> documentation; // the values documented during the current run

signals:
    void initStateChanged(bool initOk);
    void settingsChanged();
    void cleared();
    void errorMsg(QString msg);
    void message(QString msg);
    void stateChanged(Controller::STATE state);
    void progressExact(int percent);
    void progressFloating();
    void finished(uint index, bool ok);

public slots:
    // Opens the step's settings dialog; an accepted dialog sets the check state from a new
    // check and emits settingsChanged(). Steps without settings do nothing.
    virtual void showSettings() = 0;

protected:
    // Set while an operator window or question of the current run is open: the run is still
    // going, and a start or clear that reaches the step through that window's event loop (the
    // run loop, a button) is ignored.
    bool busy = false;
    // Set by a step whose whole run processes events (a sweep or a measurement on the one
    // connection): from its start to its result a further start is ignored, while a clear
    // still goes through.
    bool oneRunAtATime = false;

    // The step's group in the graph file: key + "_" + index.
    QString groupName() const;
    // The lines that list the step's settings in its check (label and value); none here.
    virtual QStringList settingsListing() const;
    // What the check refuses in the step's settings, one line ("...\n") each; none here.
    virtual QStringList problems() const;
    // Shows each line as a message of its own.
    void showLines(const QStringList &lines);
    // A step's dialog, made the first time it is needed as a child of parentWidget with the
    // given title: a graph of many steps opens without building every step's windows.
    template<class Dialog>
    Dialog *madeOnce(StepWindow<Dialog> &dialog, const QString &title)
    {
        if (!dialog) {
            dialog = new Dialog(parentWidget);
            dialog->setWindowTitle(title);
        }
        return dialog;
    }
    // After the step's settings dialog was accepted: checks again and says the settings
    // changed.
    void settingsAccepted();
    // The end of a settings check: true when there are no problems; otherwise "Settings invalid
    // or missing\n" and the problems (one line "...\n" each) as the step's error, and false.
    bool passesCheck(const QStringList &problems);
    // The same at the start of a run, whose settings may not have passed a check (started
    // without one, or changed since): false once the run has failed for the problems.
    bool passesRunCheck(const QStringList &problems);
    // Shows text as the run's error and ends the run as failed. Returns false, the answer of a
    // phase of the run that failed.
    bool fail(const QString &text);
    // The step's work: setState(Running) first, then exactly one setResult, now or later.
    virtual void run() = 0;

    // The step's part of takeStop(): a step that only waits for an outside event (a reply on
    // its port, a program's end) ends its run here; one that must first finish what it started
    // says what. Here: the run ends at the step's next look at the token.
    virtual StopAnswer answerStop();
    // What goesOnAfterPendingEvents lets in besides the events from outside (the window
    // system, the reader, queued calls): the timers too, or not yet.
    enum class PendingTimers {
        // Held for the event loop of the window that shows next: a tick of the window's own
        // (or of whoever answers it) must not come before the window is up.
        Held,
        // Let in as well, between the points of a measurement.
        Run,
    };
    // Lets in the events that waited behind the step's blocking reader calls, then reads the
    // token: false once the run is to stop. A close of the main window among those events would
    // be dropped once a window of the step blocks the main one, so a step calls this right
    // before a question or an operator window, and between the points of a measurement. On
    // false nothing may be asked any more, and the step ends its run (setResult, which files
    // nothing after a stop).
    bool goesOnAfterPendingEvents(PendingTimers timers = PendingTimers::Held);
    // Waits msecs processing events; false, and at once, once the run is to stop (the run is
    // still under way: the step ends it).
    bool waitUnlessStopped(uint msecs);
    // Starts the step's work from the event loop once its blocking start (the reader's
    // identification) is done, only while current() holds: a close that waited behind that
    // start is taken first (goesOnAfterPendingEvents), and a run to stop then calls stopped(),
    // which ends it, in place of the work.
    void startWork(const std::function<bool()> &current, const std::function<void()> &work,
                   const std::function<void()> &stopped);

protected slots:
    // Hands the item to the report record (kept only while a record is open).
    virtual void documentKeyInfo(DocumentationController::KeyInformationType type, uint value);
    // The value keeps its variant type: it becomes the type in the report.
    virtual void document(QString key, QVariant value);
    virtual void setInitState(bool initOk);
    virtual void emitSettingsChanged();
    // done / overall in percent, truncated, clamped to 0..100; 0 when overall is not positive.
    virtual void emitProgressExact(int done, int overall);
    // "\nERROR: " + msg on the row and state Failed; does not end the run.
    virtual void showErrorMsg(QString msg);
    virtual void showMessage(QString msg);
    virtual void setState(Controller::STATE state);
    // Files the task record, writes the end line, sets the state and emits finished(). After a
    // stop it files nothing, whatever the result: the run ends with finished(index, false).
    virtual void setResult(bool result);

private:
    bool runUnderWay = false; // from start() to setResult()
    const StopToken *stopToken; // never null
};

#endif // CONTROLLER_H
