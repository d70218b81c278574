#ifndef READTESTCONTROLLER_H
#define READTESTCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Test Reading": reads tags and lets the operator judge the result.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class ReadTestController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    ReadTestController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~ReadTestController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // READTESTCONTROLLER_H
