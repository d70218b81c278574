#ifndef CLEAREEPROMCONTROLLER_H
#define CLEAREEPROMCONTROLLER_H

#include "controller.h"
#include "qzattracemodule.h"
#include "settingsstep.h"

#include <QString>
#include <QStringList>

#include <memory>

class ClearEepromControllerSettings;
class QSerialPort;
class QTextDecoder;
class QTimer;

struct ClearEepromSettings
{
    QString readerPort; // "COM" and a number, as the dialog writes it
};

// "Clear EEPROM": clears the reader's EEPROM over a serial port of its own, outside the reader
// protocol: it sends the byte "C" and waits up to 4000 ms for the text "Cleared the EEPROM".
// Runs on signals and timers, so the window stays live while it waits.
class ClearEepromController
    : public SettingsStep<Controller, ClearEepromSettings, ClearEepromControllerSettings>,
      public QzatTraceModule
{
    Q_OBJECT
public:
    // How long the step waits for the answer.
    static const int AnswerTimeoutMs = 4000;

    ClearEepromController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~ClearEepromController() override;

    // What the current or last run received.
    QString receivedText() const { return received; }

protected:
    void run() override;
    // The run only waits for the console's answer: it ends at once, the erase unconfirmed.
    StopAnswer answerStop() override;

private slots:
    void readyRead();
    void timeout();

private:
    const GraphFields<Settings> &settingsFields() const override;
    QStringList problems() const override;
    void stopTimers();
    // Stops the timers and closes the run's port.
    void releasePort();

    QTimer *progressTimer;
    QTimer *timeoutTimer;
    QSerialPort *port = nullptr; // the open port of the current run
    std::unique_ptr<QTextDecoder> decoder; // keeps a character split over two reads whole
    QString received;
};

#endif // CLEAREEPROMCONTROLLER_H
