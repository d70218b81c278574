#ifndef MOXANTENNACOUNTSETTINGSCONTROLLER_H
#define MOXANTENNACOUNTSETTINGSCONTROLLER_H

#include "parametercontroller.h"
#include "qzattracemodule.h"

template<class Record>
class GraphFields;
class MoxAntennaCountSettingsControllerSettings;

// "Assign Antenna Count Settings": sets the antenna count of a MOX reader, refusing a count
// above the largest the reader supports. The restore command follows every run.
class MoxAntennaCountSettingsController : public ParameterController, public QzatTraceModule
{
    Q_OBJECT
public:
    struct Settings
    {
        quint8 antennaCount = 4;
    };
    // The keys of the step's graph group.
    static const GraphFields<Settings> &settingsFields();

    MoxAntennaCountSettingsController(uint index, uint count, QWidget *parentWidget,
                                      QObject *parent);
    ~MoxAntennaCountSettingsController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings currentSettings() const { return settings; }
    MoxAntennaCountSettingsControllerSettings *dialog();

private slots:
    void doTest() override;

private:
    // Sends the count the reader can take; false once the run failed.
    bool assign(QzatZatMoxReader *mox);
    bool execDialog() override;
    QStringList problems() const override;

    Settings settings;
    StepWindow<MoxAntennaCountSettingsControllerSettings> settingsDialog;
};

#endif // MOXANTENNACOUNTSETTINGSCONTROLLER_H
