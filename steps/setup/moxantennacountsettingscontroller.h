#ifndef MOXANTENNACOUNTSETTINGSCONTROLLER_H
#define MOXANTENNACOUNTSETTINGSCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

#include <QVariant>

class MoxAntennaCountSettingsControllerSettings;

// "Assign Antenna Count Settings": sets the antenna count of a MOX reader, refusing a count
// above the largest the reader supports. The restore command follows every run.
class MoxAntennaCountSettingsController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    struct Settings
    {
        quint8 antennaCount = 4;
    };

    MoxAntennaCountSettingsController(uint index, uint count, QWidget *parentWidget,
                                      QObject *parent);
    ~MoxAntennaCountSettingsController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings currentSettings() const { return settings; }
    MoxAntennaCountSettingsControllerSettings *settingsDialog() const { return dialog; }

public slots:
    void showSettings() override;

private slots:
    void doTest() override;

private:
    QString groupName() const;

    Settings settings;
    MoxAntennaCountSettingsControllerSettings *dialog;
    // A count in the graph file that one byte cannot hold, as it stands: saved back unchanged
    // and refused by the check until the dialog replaces it. Null when the count is sound.
    QVariant unreadableCount;
};

#endif // MOXANTENNACOUNTSETTINGSCONTROLLER_H
