#ifndef READTESTCONTROLLER_H
#define READTESTCONTROLLER_H

#include "qzattracemodule.h"
#include "readercontroller.h"
#include "settingsstep.h"

#include <QList>

class ReadTestControllerSettings;
class ReadTestControllerGui;

struct ReadTestSettings
{
    quint32 attenuation = 0; // reader steps, sent as 16 bits
    quint8 antennaIndex = 1; // 1 to 4
    qint32 readSoundIndex = 0; // position in SoundManager::soundNames(); -1: none
    qint32 frequency = 1; // 0 fixed, 1 ETSI, 2 FCC 25 channels, 3 FCC 50 channels
    double fixedFrequency = 865.7; // MHz, the one frequency of mode 0
    bool proceedOnFirstRead = false;
};

// "Test Reading": sets the reader's attenuation, antenna and frequency plan, then the operator
// window runs a cyclic inventory, lists every tag read with its count and plays a sound at
// every read; the operator's verdict (or the first read, when so set) is the step's result.
class ReadTestController
    : public SettingsStep<ReaderController, ReadTestSettings, ReadTestControllerSettings>,
      public QzatTraceModule
{
    Q_OBJECT
public:
    ReadTestController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~ReadTestController() override;

    ReadTestControllerGui *window();
    // The kHz list that mode sends with the current record; false when the mode sends
    // nothing. Empty with true when the fixed frequency cannot be sent.
    bool frequencyPlan(QList<quint32> &plan) const;

protected slots:
    void doTest() override;

private:
    const GraphFields<Settings> &settingsFields() const override;
    // One line per value the reader's frames cannot carry.
    QStringList problems() const override;
    // Attenuation, antenna and frequency plan; false once the run failed.
    bool setUpReader();

    StepWindow<ReadTestControllerGui> testWindow;
    QList<quint32> etsiFrequencies;
    QList<quint32> fcc25Frequencies;
    QList<quint32> fcc50Frequencies;
};

#endif // READTESTCONTROLLER_H
