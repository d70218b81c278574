#ifndef CHECKSTATUSREGCONTROLLER_H
#define CHECKSTATUSREGCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Check Status Register": checks the reader's status register.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class CheckStatusRegController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    CheckStatusRegController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~CheckStatusRegController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // CHECKSTATUSREGCONTROLLER_H
