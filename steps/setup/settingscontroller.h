#ifndef SETTINGSCONTROLLER_H
#define SETTINGSCONTROLLER_H

#include "parametercontroller.h"
#include "qzattracemodule.h"
#include "settingsstep.h"

class SettingsControllerSettings;

struct PermanentSettings
{
    bool setAttenuation = false;
    quint32 attenuation = 0; // the reader's attenuation steps
    bool setLinkFrequency = false; // MOX reader only
    quint8 linkFrequency = 2; // index into the link-frequency list, sent as it is
    bool setEpcSize = false; // MOX reader only
    quint8 epcSize = 6; // bytes
};

// "Set Settings Permanent": writes the attenuation and, on a MOX reader, the link frequency
// and the EPC size (each when switched on), then has the reader save its settings
// permanently. A successful run skips the restore command, so the reader keeps them.
class SettingsController
    : public SettingsStep<ParameterController, PermanentSettings, SettingsControllerSettings>,
      public QzatTraceModule
{
    Q_OBJECT
public:
    SettingsController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SettingsController() override;

private slots:
    void doTest() override;

private:
    const GraphFields<Settings> &settingsFields() const override;
    // The fields, then a caution: what the reader saves may be overwritten later.
    QStringList settingsListing() const override;
    // Only the switched-on values count.
    QStringList problems() const override;
    // Sends the switched-on values and has the reader save them; false once the run failed.
    bool assign();
};

#endif // SETTINGSCONTROLLER_H
