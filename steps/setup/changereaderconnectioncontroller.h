#ifndef CHANGEREADERCONNECTIONCONTROLLER_H
#define CHANGEREADERCONNECTIONCONTROLLER_H

#include "controller.h"
#include "qzattracemodule.h"
#include "readerconnection.h"
#include "settingsstep.h"

class ChangeReaderConnectionControllerSettings;

// "Change Reader Connection": gives its own position and the later ones, up to the next
// change step, another reader connection. It does this when the graph is loaded and when its
// dialog is accepted; running it only succeeds.
class ChangeReaderConnectionController
    : public SettingsStep<Controller, ReaderConnection, ChangeReaderConnectionControllerSettings>,
      public QzatTraceModule
{
    Q_OBJECT
public:
    ChangeReaderConnectionController(uint index, uint count, QWidget *parentWidget,
                                     QObject *parent);
    ~ChangeReaderConnectionController() override;

    bool checkSettings() override;

protected:
    void run() override;

private:
    const GraphFields<Settings> &settingsFields() const override;
    // Hands the connection on to the positions it reaches.
    void applySettings() override;
};

#endif // CHANGEREADERCONNECTIONCONTROLLER_H
