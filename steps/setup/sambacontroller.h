#ifndef SAMBACONTROLLER_H
#define SAMBACONTROLLER_H

#include "controller.h"
#include "qzattracemodule.h"

// "Flashing with SAM-BA": flashes the boot loader with SAM-BA.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class SamBaController : public Controller, public QzatTraceModule
{
    Q_OBJECT
public:
    SamBaController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SamBaController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected:
    void run() override;
};

#endif // SAMBACONTROLLER_H
