#ifndef MOXREFLECTEDPOWERSETTINGSCONTROLLER_H
#define MOXREFLECTEDPOWERSETTINGSCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Assign Reflected Power Settings": writes the reflected-power settings of a MOX reader.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class MoxReflectedPowerSettingsController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    MoxReflectedPowerSettingsController(uint index, uint count, QWidget *parentWidget,
                                        QObject *parent);
    ~MoxReflectedPowerSettingsController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // MOXREFLECTEDPOWERSETTINGSCONTROLLER_H
