#ifndef SWITCHTOUSARTCONTROLLER_H
#define SWITCHTOUSARTCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Switch To USART": moves the reader's host communication to its USART interface. A
// successful switch is kept: no restore command follows it.
// No settings; the connection is that of the step's position.
class SwitchToUsartController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    // The interface code of the USART.
    static const uchar UsartInterface = 1;

    SwitchToUsartController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SwitchToUsartController() override;

public slots:
    void showSettings() override;

private slots:
    void doTest() override;
};

#endif // SWITCHTOUSARTCONTROLLER_H
