#ifndef SWITCHTOUSARTCONTROLLER_H
#define SWITCHTOUSARTCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Switch To USART": switches the reader's host interface to USART.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class SwitchToUsartController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    SwitchToUsartController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SwitchToUsartController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // SWITCHTOUSARTCONTROLLER_H
