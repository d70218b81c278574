#ifndef SETTINGSCONTROLLER_H
#define SETTINGSCONTROLLER_H

#include "parametercontroller.h"
#include "qzattracemodule.h"

template<class Record>
class GraphFields;
class SettingsControllerSettings;

// "Set Settings Permanent": writes the attenuation and, on a MOX reader, the link frequency
// and the EPC size (each when switched on), then has the reader save its settings
// permanently. A successful run skips the restore command, so the reader keeps them.
class SettingsController : public ParameterController, public QzatTraceModule
{
    Q_OBJECT
public:
    struct Settings
    {
        bool setAttenuation = false;
        quint32 attenuation = 0; // the reader's attenuation steps
        bool setLinkFrequency = false; // MOX reader only
        quint8 linkFrequency = 2; // index into the link-frequency list, sent as it is
        bool setEpcSize = false; // MOX reader only
        quint8 epcSize = 6; // bytes
    };
    // The keys of the step's graph group.
    static const GraphFields<Settings> &settingsFields();

    SettingsController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SettingsController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings currentSettings() const { return settings; }
    SettingsControllerSettings *dialog();

private slots:
    void doTest() override;

private:
    // Sends the switched-on values and has the reader save them; false once the run failed.
    bool assign();
    bool execDialog() override;
    // Only the switched-on values count.
    QStringList problems() const override;

    Settings settings;
    StepWindow<SettingsControllerSettings> settingsDialog;
};

#endif // SETTINGSCONTROLLER_H
