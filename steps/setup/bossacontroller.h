#ifndef BOSSACONTROLLER_H
#define BOSSACONTROLLER_H

#include "controller.h"
#include "qzattracemodule.h"

// "Flashing with BOSSA": flashes the boot loader with bossac.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class BossaController : public Controller, public QzatTraceModule
{
    Q_OBJECT
public:
    BossaController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~BossaController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected:
    void run() override;
};

#endif // BOSSACONTROLLER_H
