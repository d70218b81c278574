#ifndef MOXHIDDENSETTINGSCONTROLLER_H
#define MOXHIDDENSETTINGSCONTROLLER_H

#include "parametercontroller.h"
#include "qzattracemodule.h"
#include "settingsstep.h"

class MoxHiddenSettingsControllerSettings;

struct MoxHiddenSettings
{
    quint32 minAttenuation = 0; // the reader's attenuation steps; one byte is sent
    qint32 frequencyOffset = 0; // kHz; three bytes are sent
    quint8 frequencyList = 0; // 0 ETSI, 1 FCC 25 channels, 2 FCC 50 channels, 3 Japan
    bool setDefaultModulatorSettings = false;
    bool prAskModulation = false; // bit 0 of the modulator word
    bool lowPassFilterEnabled = false; // bit 1 of the modulator word
};

// "Assign Hidden Settings": writes the hidden parameters of a MOX reader (minimum
// attenuation, frequency offset, default frequency list and, when switched on, the default
// modulator settings). Saves nothing permanently; the restore command follows every run.
class MoxHiddenSettingsController : public SettingsStep<ParameterController, MoxHiddenSettings,
                                                        MoxHiddenSettingsControllerSettings>,
                                    public QzatTraceModule
{
    Q_OBJECT
public:
    MoxHiddenSettingsController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~MoxHiddenSettingsController() override;

private slots:
    void doTest() override;

private:
    const GraphFields<Settings> &settingsFields() const override;
    QStringList problems() const override;
    // Sends the record; false once the run failed.
    bool assign(QzatZatMoxReader *mox);
};

#endif // MOXHIDDENSETTINGSCONTROLLER_H
