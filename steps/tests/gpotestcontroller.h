#ifndef GPOTESTCONTROLLER_H
#define GPOTESTCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"
#include "settingsstep.h"

class GpoTestControllerSettings;
class GpoTestControllerGui;

struct GpoTestSettings
{
    quint8 gpoMode = 1; // 0 "All ON/OFF", 1 "Chaser Light"
    quint32 testTime = 250; // ms per pattern step
    quint32 gpoMask = 0; // bit n: output n takes part
};

// "GPO Test": the operator window switches the chosen general-purpose outputs of the reader
// in a pattern while the operator watches the real outputs; the operator's verdict is the
// step's result. The outputs' set-up is the reader's own afterwards: no restore command.
class GpoTestController
    : public SettingsStep<ReaderController, GpoTestSettings, GpoTestControllerSettings>,
      public QzatTraceModule
{
    Q_OBJECT
public:
    GpoTestController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~GpoTestController() override;

    GpoTestControllerGui *window();

protected slots:
    void doTest() override;

private:
    const GraphFields<Settings> &settingsFields() const override;

    StepWindow<GpoTestControllerGui> testWindow;
};

#endif // GPOTESTCONTROLLER_H
