#ifndef REBOOTCONTROLLER_H
#define REBOOTCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Reboot Reader": restarts the reader. After the reboot command the reader object lets go of
// its connection at once, so nothing more reaches the restarting reader.
// No settings; the connection is that of the step's position.
class RebootController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    RebootController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~RebootController() override;

public slots:
    void showSettings() override;

private slots:
    void doTest() override;
};

#endif // REBOOTCONTROLLER_H
