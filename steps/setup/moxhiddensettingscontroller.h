#ifndef MOXHIDDENSETTINGSCONTROLLER_H
#define MOXHIDDENSETTINGSCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

class MoxHiddenSettingsControllerSettings;

// "Assign Hidden Settings": writes the hidden parameters of a MOX reader (minimum
// attenuation, frequency offset, default frequency list and, when switched on, the default
// modulator settings). Saves nothing permanently; the restore command follows every run.
class MoxHiddenSettingsController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    struct Settings
    {
        quint32 minAttenuation = 0; // the reader's attenuation steps; one byte is sent
        qint32 frequencyOffset = 0; // kHz; three bytes are sent
        quint8 frequencyList = 0; // 0 ETSI, 1 FCC 25 channels, 2 FCC 50 channels, 3 Japan
        bool setDefaultModulatorSettings = false;
        bool prAskModulation = false; // bit 0 of the modulator word
        bool lowPassFilterEnabled = false; // bit 1 of the modulator word
    };

    MoxHiddenSettingsController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~MoxHiddenSettingsController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings currentSettings() const { return settings; }
    MoxHiddenSettingsControllerSettings *settingsDialog() const { return dialog; }

public slots:
    void showSettings() override;

private slots:
    void doTest() override;

private:
    QString groupName() const;
    // One line per value that cannot go to the reader as it would be documented.
    QStringList problems() const;

    Settings settings;
    MoxHiddenSettingsControllerSettings *dialog;
    // Values of the graph file that the record cannot hold, by key: saved back as they
    // stand and refused by the check until the dialog replaces them.
    QMap<QString, QVariant> unreadable;
};

#endif // MOXHIDDENSETTINGSCONTROLLER_H
