#include "sorvane.h"

#include "documentationcontroller.h"
#include "powerswitch.h"
#include "qzatprogressdialog.h"
#include "qzatserialreplugwatch.h"
#include "qzatsleeper.h"
#include "sorvanedialogs.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

// The run of the application object: the start requests, the step sequence with its pauses
// and replug waits, and the hardware power control through the power-switch reader.

namespace {

// Made before a wait that processes events, in which the operator (or a test) may tear the
// graph down or delete the application object: tells afterwards which of them happened.
class TearDownGuard
{
public:
    TearDownGuard(QObject *owner, const quint64 &generation)
        : owner(owner)
        , generation(&generation)
        , start(generation)
    { }

    // The object went: nothing of it may be touched any more.
    bool ownerGone() const { return owner.isNull(); }
    // The object went, or its graph was torn down since.
    bool tornDown() const { return owner.isNull() || *generation != start; }

private:
    QPointer<QObject> owner;
    const quint64 *generation; // the owner's count of tear-downs, read only while it lives
    quint64 start;
};

} // namespace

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

bool Sorvane::refusedReportWritten()
{
    DocumentationController *report = DocumentationController::instance();
    if (!report->isFinishRefused())
        return true;
    // A complete record whose file was refused: the next run would add another reader's steps
    // to it. It is written first, as Stop Report writes it, and the run starts only then.
    if (!report->finishRecord())
        return false;
    window.setStartAllMode(true);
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
    report->setReportPath(settings.reportPath);
    runList = steps;
    firstIndex = 0;
    startRun();
}

void Sorvane::startFromHereRequest(uint index)
{
    // An index of the number of steps makes an empty run, which startRun() shows as refused.
    if (!allStepsPassed() || running || index > uint(steps.size()) || reportPathMissing()
        || !refusedReportWritten())
        return;
    DocumentationController::instance()->setReportPath(settings.reportPath);
    runList = steps.mid(int(index));
    firstIndex = index;
    startRun();
}

void Sorvane::startOnlyRequest(uint index)
{
    if (!allStepsPassed() || running || index > uint(steps.size()) || !refusedReportWritten())
        return;
    runList = steps.mid(int(index), 1);
    firstIndex = index;
    startRun();
}

void Sorvane::startRun()
{
    if (runList.isEmpty() || !initHardwarePowerControl()) {
        stopRun(false);
        return;
    }
    for (Controller *step : qAsConst(runList))
        step->clear();
    DocumentationController::instance()->startRecord();
    finishedCount = 0;
    // Reset in place: every step of the graph holds a pointer to this member (addController),
    // so all of them read the new run's token. None still reads the last run's: a run starts
    // only once the last one has ended, and a stopped run ends the program.
    stopToken = StopToken();
    running = true;
    // A close during the run stops it; the program ends only once the run has ended.
    QGuiApplication::setQuitOnLastWindowClosed(false);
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
    delete finishing;
    releaseQuit();
}

void Sorvane::releaseQuit()
{
    if (closing) {
        // Queued: the ending step's stack unwinds first, and nothing of the run is left to ask
        // or answer anything.
        QMetaObject::invokeMethod(this, &Sorvane::endAfterClose, Qt::QueuedConnection);
    } else {
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }
}

Controller *Sorvane::runningStep() const
{
    return int(finishedCount) < runList.size() ? runList.at(int(finishedCount)) : nullptr;
}

void Sorvane::showFinishing(const QString &text)
{
    trace(1, text);
    // Without a parent, since the window hides now, and left out of the last-window count:
    // the program's end is the run's to decide.
    auto *progress = new QzatProgressDialog(text, QzatProgressDialog::BusyMode);
    progress->setAttribute(Qt::WA_QuitOnClose, false);
    progress->setSelfIncrement(true);
    progress->setVisible(true);
    finishing = progress;
}

void Sorvane::controllerFinished(uint index, bool result)
{
    // Outside a run (a step torn down with its graph, a step started by other means) nothing
    // is carried forward.
    if (!running || int(finishedCount) >= runList.size())
        return;
    // A failed step ends the run, and so does a result out of turn, which is traced.
    if (!result || index != firstIndex + finishedCount) {
        if (result)
            trace(0, QStringLiteral("Index error"));
        stopRun(false);
        return;
    }

    Controller *step = runList.at(int(finishedCount));
    // Every wait below processes events. After each: whether the run goes on. It may have
    // stopped meanwhile (a step's late failure); a stop taken meanwhile ends it here, so the
    // record, written at the program's end, holds the steps that had ended.
    const TearDownGuard guard(this, graphGeneration);
    const auto goOn = [&] {
        if (guard.tornDown())
            return false;
        if (running && stopToken.stopRequested())
            stopRun(false);
        return running;
    };
    bool replugWaited = false;
    if (step->replugAfter) {
        // A close that waited behind the step's end is taken before the power cycle and the
        // replug question, whose windows would block the main one and drop it.
        if (!pause(0) || !goOn())
            return;
        powerCycle();
        if (!goOn())
            return;
        if (settings.baseConnection.interface == 0 && settings.detectSerialReplugAutomatically) {
            waitForReplug();
            replugWaited = true;
        } else {
            dialogs->information(&window, tr("Replug"), tr("Please replug the reader now..."));
        }
        if (!goOn())
            return;
    }
    if (!replugWaited
        && !pause(step->longWaitAfter ? settings.longWaitTime : settings.shortWaitTime))
        return;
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
    // Torn down meanwhile: stop waiting at once, touching nothing of this object.
    const TearDownGuard guard(this, graphGeneration);
    if (msecs == 0) {
        // No pause asked for: the posted events get their turn, without a sleep.
        QCoreApplication::processEvents();
        return !guard.tornDown();
    }
    // A stop ends the wait at once; the caller ends the run.
    QzatSleeper::sleepProcessingEventsUntil(
            msecs, [&] { return guard.tornDown() || stopToken.stopRequested(); });
    return !guard.tornDown();
}

void Sorvane::waitForReplug()
{
    const QString port = settings.baseConnection.port;
    // A child of the window, which goes with this object: never on the stack.
    QPointer<QzatProgressDialog> owned(new QzatProgressDialog(
            tr("Waiting for replugged port ") + port, QzatProgressDialog::BusyMode, &window));
    owned->setSelfIncrement(true);
    owned->setStopButtonVisible(true);
    owned->setVisible(true);

    // Torn down meanwhile: stop at once, touching nothing of this object.
    const TearDownGuard guard(this, graphGeneration);
    const QzatSerialReplugWatch::Outcome outcome = QzatSerialReplugWatch(portList).wait(
            port, qint64(5) * qint64(settings.longWaitTime), 10, [&] {
                return guard.tornDown() || stopToken.stopRequested() || !owned
                        || owned->wasStopped();
            });
    if (guard.ownerGone())
        return;
    if (outcome == QzatSerialReplugWatch::TimedOut && !guard.tornDown()
        && !stopToken.stopRequested())
        dialogs->information(&window, tr("Timeout"),
                             tr("Timeout while waiting for replugged reader."));
    delete owned;
}

PowerSwitch Sorvane::powerSwitch() const
{
    PowerSwitch::Outputs outputs;
    outputs.powerPin = settings.zatReaderGpoPowerPin;
    outputs.powerInverse = settings.zatReaderGpoPowerInverse;
    outputs.useTst = settings.zatReaderGpoUseTst;
    outputs.tstPin = settings.zatReaderGpoTstPin;
    return PowerSwitch(outputs);
}

bool Sorvane::initHardwarePowerControl()
{
    if (!settings.hardwarePowerControlEnabled)
        return true;
    if (!settings.useZatReaderGpo)
        return false;
    // One power-switch reader at a time; a leftover would keep the port busy.
    releasePowerReader();
    const QString failure
            = powerSwitch().switchOn(settings.zatReaderGpoPort, this, *this, &powerReader);
    if (failure.isEmpty())
        return true;
    dialogs->critical(&window, QStringLiteral("Hardware Power Control"), failure);
    return false;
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

    const PowerSwitch power = powerSwitch();
    // Once the run is to stop nobody is asked; the power comes back on all the same, as every
    // run leaves the reader.
    const auto failed = [this] {
        if (!stopToken.stopRequested())
            dialogs->critical(&window, QStringLiteral("Hardware Power Control"),
                              PowerSwitch::noAnswer("setGPIO"));
        return false;
    };
    if (!power.setPower(powerReader, false)) {
        delete progress;
        return failed();
    }
    const bool waited = pause(settings.hardwarePowerOffTime);
    // Null when the window went, with this object, during the pause.
    delete progress;
    // The pause processed events: the run may have ended and released the switch meanwhile.
    if (!waited || !powerReader)
        return false;
    if (!power.setPower(powerReader, true))
        return failed();
    return true;
}

void Sorvane::releasePowerReader()
{
    // Whenever one is held, also when power control was switched off during the run.
    PowerSwitch::release(powerReader);
    powerReader = nullptr;
}
