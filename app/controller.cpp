/*
 * Carries a step through its life: init stores the graph connections and checks the settings,
 * start hands over to the subclass's run, and setResult closes the run with a report entry, an end
 * line and finished(). The state is set through setState and the row is told by signal each time.
 * runUnderWay marks the span from start to setResult, which is how takeStop and a second setResult
 * after a stop tell a live run from an ended one. The stop token is only read here, and mostly
 * right after pending events were let in, because those events may be what sets it.
 */
#include "controller.h"

#include "globalsettings.h"
#include "qzatsleeper.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace {

// The token of a step that was handed none.
const StopToken neverStopped;

} // namespace

Controller::Controller(QString key, QString name, bool replugAfter, bool longWaitAfter,
                       bool hasSettings, uint index, uint count, QWidget *parentWidget,
                       QObject *parent)
    : QObject(parent)
    , parentWidget(parentWidget)
    , index(index)
    , count(count)
    , key(std::move(key))
    , name(std::move(name))
    , replugAfter(replugAfter)
    , longWaitAfter(longWaitAfter)
    , hasSettings(hasSettings)
    , stopToken(&neverStopped)
{
    // For signal spies and queued connections by name.
    qRegisterMetaType<Controller::STATE>("Controller::STATE");
    qRegisterMetaType<DocumentationController::KeyInformationType>(
            "DocumentationController::KeyInformationType");
}

bool Controller::init(QDir graphDir, QSettings *graphSettings, GlobalSettings *globals)
{
    // loadSettings is handed only the folder, so the graph file has to be in graphSettings before
    // that call.
    this->graphSettings = graphSettings;
    this->globals = globals;
    loadSettings(graphDir);
    // Emitted before the check, because the check writes its listing or its error to the row that
    // this signal empties.
    emit cleared();
    setInitState(checkSettings());
    return initOk;
}

bool Controller::recheckSettings()
{
    // A succeeded step is left alone because a passed check would put it back to Idle. A null
    // globals stands for a step that init has not reached.
    if (state == Succeeded || !globals)
        return true;
    emit cleared();
    setInitState(checkSettings());
    return initOk;
}

void Controller::setIndex(uint index, uint count)
{
    this->index = index;
    this->count = count;
    emitSettingsChanged();
}

void Controller::clear()
{
    if (busy)
        return;
    setState(Idle);
    emit cleared();
}

void Controller::start()
{
    if (busy || (oneRunAtATime && runUnderWay))
        return;
    // Set before run(), since a run may end inside it: setResult would clear the flag first and a
    // later assignment would leave it standing.
    runUnderWay = true;
    documentation.clear();
    run();
}

void Controller::setStopToken(const StopToken *token)
{
    stopToken = token ? token : &neverStopped;
}

StopAnswer Controller::takeStop()
{
    // Both are needed: with no run there is nothing for answerStop to end, and with the token set
    // a setResult inside answerStop takes the branch that files nothing.
    if (!runUnderWay || !stopRequested())
        return {};
    return answerStop();
}

StopAnswer Controller::answerStop()
{
    return {};
}

bool Controller::goesOnAfterPendingEvents(PendingTimers timers)
{
    if (timers == PendingTimers::Held) {
        // Until nothing is left, with a bound: a run's interrupts never stop coming.
        // (X11ExcludeTimers is honoured on every platform's dispatcher here.)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers, 50);
    } else {
        // One pass: with the timers in, a zero-delay one leaves nothing ever drained, and
        // waiting out the bound at every point would slow a measurement.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return !stopRequested();
}

void Controller::startWork(const std::function<bool()> &current, const std::function<void()> &work,
                           const std::function<void()> &stopped)
{
    // The step is the timer's context, so the call is dropped if the step is deleted first. The
    // three functions are captured as copies and outlive this call.
    QTimer::singleShot(0, this, [this, current, work, stopped] {
        if (!current())
            return;
        // The events let in next can delete the step or end the run, so both are tested again, the
        // pointer first.
        const QPointer<Controller> self(this);
        const bool goOn = goesOnAfterPendingEvents();
        if (!self || !current())
            return;
        (goOn ? work : stopped)();
    });
}

bool Controller::waitUnlessStopped(uint msecs)
{
    return QzatSleeper::sleepProcessingEventsUntil(msecs, [this] { return stopRequested(); });
}

void Controller::documentKeyInfo(DocumentationController::KeyInformationType type, uint value)
{
    DocumentationController::instance()->setKeyInformation(type, value);
}

void Controller::document(QString key, QVariant value)
{
    documentation.insert(key, value);
}

void Controller::setInitState(bool initOk)
{
    // A failed check sets no state here, as showErrorMsg has already set Failed; a passed one
    // replaces an earlier Failed with Idle.
    this->initOk = initOk;
    emit initStateChanged(initOk);
    if (initOk)
        setState(Idle);
}

void Controller::emitSettingsChanged()
{
    emit settingsChanged();
}

// For example, 1 of 3 gives 33, and 7 of 5 gives 140, which is clamped to 100.
void Controller::emitProgressExact(int done, int overall)
{
    // Nothing to divide by: no progress rather than a bogus figure.
    const int percent = overall > 0 ? int(double(done) / double(overall) * 100.0) : 0;
    emit progressExact(qBound(0, percent, 100));
}

QString Controller::groupName() const
{
    return key + QLatin1Char('_') + QString::number(index);
}

bool Controller::checkSettings()
{
    if (!passesCheck(problems()))
        return false;
    showMessage(tr("Settings:"));
    showLines(settingsListing());
    return true;
}

QStringList Controller::settingsListing() const
{
    return {};
}

QStringList Controller::problems() const
{
    return {};
}

void Controller::showLines(const QStringList &lines)
{
    for (const QString &line : lines)
        showMessage(line);
}

void Controller::settingsAccepted()
{
    // The check comes first, so that whoever reacts to settingsChanged() reads the new initOk.
    setInitState(checkSettings());
    emitSettingsChanged();
}

bool Controller::passesCheck(const QStringList &problems)
{
    if (problems.isEmpty())
        return true;
    showErrorMsg(tr("Settings invalid or missing\n") + problems.join(QString()));
    return false;
}

bool Controller::passesRunCheck(const QStringList &problems)
{
    if (passesCheck(problems))
        return true;
    setResult(false);
    return false;
}

bool Controller::fail(const QString &text)
{
    showErrorMsg(text);
    setResult(false);
    return false;
}

void Controller::showErrorMsg(QString msg)
{
    emit errorMsg(QStringLiteral("\nERROR: ") + msg);
    setState(Failed);
}

void Controller::showMessage(QString msg)
{
    emit message(msg);
}

void Controller::setState(Controller::STATE state)
{
    this->state = state;
    emit stateChanged(state);
}

void Controller::setResult(bool result)
{
    if (stopRequested()) {
        // No verdict: the record holds the steps that had ended when the stop came. A second
        // end of the same run (an outside program ending after all) says nothing more.
        if (!runUnderWay)
            return;
        // Cleared before the signals go out, so a slot that reacts to them finds the run over.
        runUnderWay = false;
        showMessage(QStringLiteral("\n") + name + tr(" stopped"));
        setState(Idle);
        emit finished(index, false);
        return;
    }
    runUnderWay = false;
    // Filed before finished() is emitted, so a listener that closes the report then still gets
    // this task. The map goes in as one variant, which writeValue later unfolds into nested
    // elements.
    DocumentationController::instance()->taskResult(key, index, QVariant(documentation), result);
    showMessage(QStringLiteral("\n") + name + QStringLiteral(" ended with ")
                + (result ? QStringLiteral("SUCCESS") : QStringLiteral("ERROR")));
    setState(result ? Succeeded : Failed);
    emit finished(index, result);
}
