#ifndef CHECKSTATUSREGCONTROLLER_H
#define CHECKSTATUSREGCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"
#include "settingsstep.h"

class CheckStatusRegControllerSettings;

struct CheckStatusRegSettings
{
    bool proceedOnZero = false;
};

// "Check Status Register": shows the operator the reader's 64-bit status register with the
// meaning of every set bit and asks whether it is acceptable; optionally a register of zero
// passes without a question. Sends no command of its own: it judges the value the reader
// object read at identification (or took from a later change report).
class CheckStatusRegController : public SettingsStep<ReaderController, CheckStatusRegSettings,
                                                     CheckStatusRegControllerSettings>,
                                 public QzatTraceModule
{
    Q_OBJECT
public:
    CheckStatusRegController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~CheckStatusRegController() override;

protected slots:
    void doTest() override;

private:
    const GraphFields<Settings> &settingsFields() const override;
};

#endif // CHECKSTATUSREGCONTROLLER_H
