#ifndef SWITCHSYSTEMCONTROLLER_H
#define SWITCHSYSTEMCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Switch Current System": switches the reader between firmware and boot loader.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class SwitchSystemController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    SwitchSystemController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SwitchSystemController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // SWITCHSYSTEMCONTROLLER_H
