#ifndef CLEAREEPROMCONTROLLER_H
#define CLEAREEPROMCONTROLLER_H

#include "controller.h"
#include "qzattracemodule.h"

// "Clear EEPROM": clears the EEPROM over a serial port of its own.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class ClearEepromController : public Controller, public QzatTraceModule
{
    Q_OBJECT
public:
    ClearEepromController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~ClearEepromController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected:
    void run() override;
};

#endif // CLEAREEPROMCONTROLLER_H
