#ifndef CHECKSTATUSREGCONTROLLER_H
#define CHECKSTATUSREGCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

class CheckStatusRegControllerSettings;
template<class Record>
class GraphFields;

// "Check Status Register": shows the operator the reader's 64-bit status register with the
// meaning of every set bit and asks whether it is acceptable; optionally a register of zero
// passes without a question. Sends no command of its own: it judges the value the reader
// object read at identification (or took from a later change report).
class CheckStatusRegController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    struct Settings
    {
        bool proceedOnZero = false;
    };
    // The keys of the step's graph group.
    static const GraphFields<Settings> &settingsFields();

    CheckStatusRegController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~CheckStatusRegController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings currentSettings() const { return settings; }
    CheckStatusRegControllerSettings *dialog();

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;

private:
    Settings settings;
    StepWindow<CheckStatusRegControllerSettings> settingsDialog;
};

#endif // CHECKSTATUSREGCONTROLLER_H
