#ifndef MOXHIDDENSETTINGSCONTROLLER_H
#define MOXHIDDENSETTINGSCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Assign Hidden Settings": writes the hidden parameters of a MOX reader.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class MoxHiddenSettingsController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    MoxHiddenSettingsController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~MoxHiddenSettingsController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // MOXHIDDENSETTINGSCONTROLLER_H
