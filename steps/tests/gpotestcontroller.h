#ifndef GPOTESTCONTROLLER_H
#define GPOTESTCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "GPO Test": drives the general-purpose outputs for the operator.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class GpoTestController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    GpoTestController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~GpoTestController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // GPOTESTCONTROLLER_H
