#include "updatecontroller.h"

#include "globalsettings.h"
#include "qzatreaderinterface.h"
#include "qzatserialreplugwatch.h"
#include "qzatzatreader.h"
#include "qzatzatupdatecontroller.h"
#include "readercontroller.h"
#include "updatecontrollersettings.h"

#include <QFileInfo>

UpdateController::UpdateController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : SettingsStep(QStringLiteral("Update"), QStringLiteral("Update"), false, false, index, count,
                   parentWidget, parent)
    , QzatTraceModule(QStringLiteral("UpdateController"))
    , portList(&QzatSerialPortEntry::availablePorts)
{ }

UpdateController::~UpdateController() = default;

void UpdateController::setPortListProvider(const QzatSerialPortListProvider &provider)
{
    portList = provider ? provider
                        : QzatSerialPortListProvider(&QzatSerialPortEntry::availablePorts);
}

const GraphFields<UpdateController::Settings> &UpdateController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    using Base = GraphFileValues::Base;
    static const Fields fields{
            // A path cleared in the dialog must not come back from an older save.
            Fields::path(QStringLiteral("UpdateFile"), &Settings::updateFile, Base::GraphFolder,
                         QStringLiteral(" Update File:          ")),
            Fields::flag(QStringLiteral("UpdatingBootloader"), &Settings::updatingBootloader),
    };
    return fields;
}

bool UpdateController::checkSettings()
{
    QStringList problems;
    if (settings.updateFile.isEmpty() || !QFileInfo(settings.updateFile).isFile())
        problems << tr("Firmware is either not set or invalid. \n");
    const ReaderConnection connection = ReaderController::connectionOf(globals, index);
    problems << ReaderController::connectionProblems(connection);
    if (!passesCheck(problems))
        return false;
    showLines(ReaderController::connectionListing(connection));
    showLines(settingsListing());
    return true;
}

void UpdateController::run()
{
    setState(Running);
    // A run started again before its update began takes over: the earlier reader goes first,
    // and only this run's update follows.
    ++runSerial;
    releaseReader();
    updateResult = false;
    framesLeftAfterStop = -1;
    document(QStringLiteral("firmwareFile"), settings.updateFile);

    // The update driver speaks the boot-loader command of the ZAT family.
    reader = ReaderController::openReader(
            globals, index, this, [this](const QString &text) { showMessage(text); },
            [this](const QString &text) { showErrorMsg(text); },
            [](QzatReaderInterface *candidate) {
                return qobject_cast<QzatZatReader *>(candidate) != nullptr;
            });
    if (!reader) {
        setResult(false);
        return;
    }

    showMessage(tr("Created reader object"));
    ReaderController::documentIdentity(reader, false,
                                       [this](DocumentationController::KeyInformationType type,
                                              uint value) { documentKeyInfo(type, value); });

    updateController = new QzatZatUpdateController(qobject_cast<QzatZatReader *>(reader), this);
    connect(updateController, &QzatZatUpdateController::progressChanged, this,
            &UpdateController::progressChanged);
    // Stopped before the transfer began, the reader is left untouched.
    const quint64 thisRun = runSerial;
    startWork([this, thisRun] { return thisRun == runSerial && updateController; },
              [this] { doUpdate(); },
              [this] {
                  releaseReader();
                  setResult(false);
              });
}

void UpdateController::releaseReader()
{
    delete updateController;
    updateController = nullptr;
    delete reader;
    reader = nullptr;
}

void UpdateController::doUpdate()
{
    showMessage(tr("Starting update"));
    const int rc = updateController->startUpdate(QFileInfo(settings.updateFile));
    // The reader lets go of its device now, so deleting it sends nothing more.
    reader->destroy();

    updateResult = rc == QzatZatUpdateController::UPDATE_OK;
    switch (rc) {
    case QzatZatUpdateController::UPDATE_OK:
        break;
    case QzatZatUpdateController::UPDATE_FILE_NOT_OPENED:
        showErrorMsg(tr("Could not open the update file"));
        break;
    case QzatZatUpdateController::UPDATE_BAD_HEADER:
        showErrorMsg(tr("The given file is not valid"));
        break;
    case QzatZatUpdateController::UPDATE_FAILED:
        showErrorMsg(tr("Update failed"));
        break;
    case QzatZatUpdateController::UPDATE_ABORTED:
        showErrorMsg(tr("Update aborted"));
        break;
    default:
        break;
    }

    releaseReader();

    // A stop ends the wait for the reader: no step follows that would talk to it.
    const uint interfaceType = globals ? globals->readerInterface(index) : 0;
    if (interfaceType != 0) {
        waitUnlessStopped(settings.updatingBootloader ? BootloaderWaitMs : FirmwareWaitMs);
    } else if (!waitForReplug() && !stopRequested()) {
        showErrorMsg(tr("Timeout while waiting for replugged reader."));
        updateResult = false;
    }
    setResult(updateResult);
}

StopAnswer UpdateController::answerStop()
{
    // Before the transfer or after it, the run ends at the step's next look at the token (the
    // start of the transfer, the wait for the reader).
    if (!updateController || !updateController->isRunning())
        return {};
    return {tr("The firmware transfer is finished first: the program ends when it has ended.")};
}

bool UpdateController::waitForReplug()
{
    // The base port, not the step's own: the runner's replug wait watches the same name.
    const QString basePort = globals ? globals->baseReaderPort() : QString();
    const auto stopped = [this] { return stopRequested(); };
    return QzatSerialReplugWatch(portList).wait(basePort, ReplugTimeoutMs, ReplugPollMs, stopped)
            == QzatSerialReplugWatch::Back;
}

void UpdateController::progressChanged(int steps, int complete)
{
    // Emitted before every frame: after a stop, the frames from here to the last one and the
    // allowance; the frame beyond them is not sent.
    if (stopRequested() && updateController) {
        if (framesLeftAfterStop < 0)
            framesLeftAfterStop = qMax(0, complete - steps) + 1 + FramesAllowedAfterStop;
        else if (--framesLeftAfterStop == 0)
            updateController->abortUpdate();
    }
    // An image of a single data frame reports 0 of 0: that one frame is the whole image.
    if (complete <= 0)
        emitProgressExact(1, 1);
    else
        emitProgressExact(steps, complete);
}
