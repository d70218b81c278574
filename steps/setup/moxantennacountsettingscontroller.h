#ifndef MOXANTENNACOUNTSETTINGSCONTROLLER_H
#define MOXANTENNACOUNTSETTINGSCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"

// "Assign Antenna Count Settings": sets the antenna count of a MOX reader.
// For now the least a step of its kind does: no settings, and a run that succeeds.
class MoxAntennaCountSettingsController : public ReaderController, public QzatTraceModule
{
    Q_OBJECT
public:
    MoxAntennaCountSettingsController(uint index, uint count, QWidget *parentWidget,
                                      QObject *parent);
    ~MoxAntennaCountSettingsController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

public slots:
    void showSettings() override;

protected slots:
    void doTest() override;
};

#endif // MOXANTENNACOUNTSETTINGSCONTROLLER_H
