#ifndef SETTINGSCONTROLLER_H
#define SETTINGSCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

class SettingsControllerSettings;

// "Set Settings Permanent": writes the attenuation and, on a MOX reader, the link frequency
// and the EPC size (each when switched on), then has the reader save its settings
// permanently. A successful run skips the restore command, so the reader keeps them.
class SettingsController : public ReaderController, public QzatTraceModule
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

    SettingsController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SettingsController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings currentSettings() const { return settings; }
    SettingsControllerSettings *settingsDialog() const { return dialog; }

public slots:
    void showSettings() override;

private slots:
    void doTest() override;

private:
    QString groupName() const;
    // One line per switched-on value that cannot go to the reader as it would be documented.
    QStringList problems() const;

    Settings settings;
    SettingsControllerSettings *dialog;
    // Values of the graph file that the record cannot hold, by key: saved back as they
    // stand and refused by the check until the dialog replaces them.
    QMap<QString, QVariant> unreadable;
};

#endif // SETTINGSCONTROLLER_H
