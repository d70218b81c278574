#ifndef MOXANTENNACOUNTSETTINGSCONTROLLER_H
#define MOXANTENNACOUNTSETTINGSCONTROLLER_H

#include "parametercontroller.h"
#include "qzattracemodule.h"
#include "settingsstep.h"

class MoxAntennaCountSettingsControllerSettings;

struct MoxAntennaCountSettings
{
    quint8 antennaCount = 4;
};

// "Assign Antenna Count Settings": sets the antenna count of a MOX reader, refusing a count
// above the largest the reader supports. The restore command follows every run.
class MoxAntennaCountSettingsController
    : public SettingsStep<ParameterController, MoxAntennaCountSettings,
                          MoxAntennaCountSettingsControllerSettings>,
      public QzatTraceModule
{
    Q_OBJECT
public:
    MoxAntennaCountSettingsController(uint index, uint count, QWidget *parentWidget,
                                      QObject *parent);
    ~MoxAntennaCountSettingsController() override;

private slots:
    void doTest() override;

private:
    const GraphFields<Settings> &settingsFields() const override;
    QStringList problems() const override;
    // Sends the count the reader can take; false once the run failed.
    bool assign(QzatZatMoxReader *mox);
};

#endif // MOXANTENNACOUNTSETTINGSCONTROLLER_H
