#ifndef UPDATECONTROLLER_H
#define UPDATECONTROLLER_H

#include "controller.h"
#include "qzatserialportentry.h"
#include "qzattracemodule.h"
#include "settingsstep.h"

#include <QString>

class QzatReaderInterface;
class QzatZatUpdateController;
class UpdateControllerSettings;

struct UpdateSettings
{
    QString updateFile; // absolute path of the image
    bool updatingBootloader = false; // a boot loader image: the fixed wait is longer
};

// "Update": sends a firmware image (.pvn) to the reader's boot loader. The step opens and
// identifies the reader itself on the connection of its index, hands it to the update driver,
// releases it and then waits for the reader to come back: on a serial connection until the
// base port has vanished and returned (at most 5000 ms), otherwise for a fixed time. It sends
// no restore command afterwards. GUI thread only.
class UpdateController : public SettingsStep<Controller, UpdateSettings, UpdateControllerSettings>,
                         public QzatTraceModule
{
    Q_OBJECT
public:
    // How long the reader may take to vanish and come back on a serial connection, and how
    // often the port list is looked at meanwhile.
    static const int ReplugTimeoutMs = 5000;
    static const int ReplugPollMs = 10;
    // The fixed waits on any other connection.
    static const int FirmwareWaitMs = 2500;
    static const int BootloaderWaitMs = 3500;
    // After a stop the transfer goes on to its end, with this many frames more than it had
    // left for the boot loader's repeats; one that needs more is given up.
    static const int FramesAllowedAfterStop = 16;

    UpdateController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~UpdateController() override;

    bool checkSettings() override;

    // Where the serial wait gets the list of present ports; an empty function restores the
    // platform's list.
    void setPortListProvider(const QzatSerialPortListProvider &provider);

protected:
    void run() override;
    // A reader cut off in the middle of its transfer is left without a whole firmware: the
    // transfer under way is finished first (bounded), then the run ends unfiled.
    StopAnswer answerStop() override;

private slots:
    void doUpdate();
    void progressChanged(int steps, int complete);

private:
    const GraphFields<Settings> &settingsFields() const override;
    // The base port has vanished and come back within the time limit.
    bool waitForReplug();
    // Deletes the update driver and the reader with its connection.
    void releaseReader();

    bool updateResult = false;
    QzatReaderInterface *reader = nullptr;
    QzatZatUpdateController *updateController = nullptr;
    QzatSerialPortListProvider portList;
    // Counts runs, so that an update waiting for the event loop runs only for the latest.
    quint64 runSerial = 0;
    // Frames the transfer may still send after a stop; negative until one counts them.
    int framesLeftAfterStop = -1;
};

#endif // UPDATECONTROLLER_H
