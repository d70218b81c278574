#ifndef MOXREFLECTEDPOWERSETTINGSCONTROLLER_H
#define MOXREFLECTEDPOWERSETTINGSCONTROLLER_H

#include "parametercontroller.h"
#include "qzattracemodule.h"
#include "settingsstep.h"

class MoxReflectedPowerSettingsControllerSettings;

struct MoxReflectedPowerSettings
{
    quint16 time = 20; // microseconds; the reader takes it in units of 10
    quint8 cycles = 0; // measure every so many cycles
    double threshold = 5.0; // dBm; the reader takes hundredths in 16 bits
};

// "Assign Reflected Power Settings": sends a MOX reader the time, the cycle count and the
// threshold of its reflected-power measurement in one parameter write. The restore command
// follows every run.
class MoxReflectedPowerSettingsController
    : public SettingsStep<ParameterController, MoxReflectedPowerSettings,
                          MoxReflectedPowerSettingsControllerSettings>,
      public QzatTraceModule
{
    Q_OBJECT
public:
    MoxReflectedPowerSettingsController(uint index, uint count, QWidget *parentWidget,
                                        QObject *parent);
    ~MoxReflectedPowerSettingsController() override;

    // The threshold as the reader takes it: hundredths of a dBm, truncated toward zero.
    // False when that is no 16-bit signed number (or the threshold is not finite).
    static bool thresholdWord(double threshold, quint16 *word);

private slots:
    void doTest() override;

private:
    const GraphFields<Settings> &settingsFields() const override;
    QStringList problems() const override;
};

#endif // MOXREFLECTEDPOWERSETTINGSCONTROLLER_H
