#ifndef SETTINGSCONTROLLER_H
#define SETTINGSCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Set Settings Permanent": writes reader settings and saves them permanently.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class SettingsController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    SettingsController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SettingsController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // SETTINGSCONTROLLER_H
