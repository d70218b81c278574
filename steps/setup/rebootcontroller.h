#ifndef REBOOTCONTROLLER_H
#define REBOOTCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Reboot Reader": reboots the reader.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class RebootController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    RebootController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~RebootController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // REBOOTCONTROLLER_H
