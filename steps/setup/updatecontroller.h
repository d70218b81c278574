#ifndef UPDATECONTROLLER_H
#define UPDATECONTROLLER_H

#include "controller.h"
#include "qzattracemodule.h"

// "Update": updates the reader firmware through its boot loader.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class UpdateController : public Controller, public QzatTraceModule
{
    Q_OBJECT
public:
    UpdateController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~UpdateController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected:
    void run() override;
};

#endif // UPDATECONTROLLER_H
