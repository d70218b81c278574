#ifndef SWITCHSYSTEMCONTROLLER_H
#define SWITCHSYSTEMCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Switch Current System": makes the reader change its running system (firmware or boot
// loader). After the command the reader object lets go of its connection at once, so nothing
// more reaches the restarting reader.
// No settings; the connection is that of the step's position.
class SwitchSystemController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    SwitchSystemController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SwitchSystemController() override;

public slots:
    void showSettings() override;

private slots:
    void doTest() override;
};

#endif // SWITCHSYSTEMCONTROLLER_H
