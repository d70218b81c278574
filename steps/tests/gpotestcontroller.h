#ifndef GPOTESTCONTROLLER_H
#define GPOTESTCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

class GpoTestControllerSettings;
class GpoTestControllerGui;
template<class Record>
class GraphFields;

// "GPO Test": the operator window switches the chosen general-purpose outputs of the reader
// in a pattern while the operator watches the real outputs; the operator's verdict is the
// step's result. The outputs' set-up is the reader's own afterwards: no restore command.
class GpoTestController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    struct Settings
    {
        quint8 gpoMode = 1; // 0 "All ON/OFF", 1 "Chaser Light"
        quint32 testTime = 250; // ms per pattern step
        quint32 gpoMask = 0; // bit n: output n takes part
    };
    // The keys of the step's graph group.
    static const GraphFields<Settings> &settingsFields();

    GpoTestController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~GpoTestController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings currentSettings() const { return settings; }
    GpoTestControllerSettings *dialog();
    GpoTestControllerGui *window();

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;

private:
    Settings settings;
    StepWindow<GpoTestControllerSettings> settingsDialog;
    StepWindow<GpoTestControllerGui> testWindow;
};

#endif // GPOTESTCONTROLLER_H
