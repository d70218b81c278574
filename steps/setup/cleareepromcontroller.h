#ifndef CLEAREEPROMCONTROLLER_H
#define CLEAREEPROMCONTROLLER_H

#include "controller.h"
#include "qzattracemodule.h"

#include <QString>

#include <memory>

class ClearEepromControllerSettings;
template<class Record>
class GraphFields;
class QSerialPort;
class QTextDecoder;
class QTimer;

// "Clear EEPROM": clears the reader's EEPROM over a serial port of its own, outside the reader
// protocol: it sends the byte "C" and waits up to 4000 ms for the text "Cleared the EEPROM".
// Runs on signals and timers, so the window stays live while it waits.
class ClearEepromController : public Controller, public QzatTraceModule
{
    Q_OBJECT
public:
    struct Settings
    {
        QString readerPort; // "COM" and a number, as the dialog writes it
    };
    // The keys of the step's graph group.
    static const GraphFields<Settings> &settingsFields();

    // How long the step waits for the answer.
    static const int AnswerTimeoutMs = 4000;

    ClearEepromController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~ClearEepromController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings currentSettings() const { return settings; }
    ClearEepromControllerSettings *dialog();
    // What the current or last run received.
    QString receivedText() const { return received; }

public slots:
    void showSettings() override;

protected:
    void run() override;

private slots:
    void readyRead();
    void timeout();

private:
    void stopTimers();

    Settings settings;
    StepWindow<ClearEepromControllerSettings> settingsDialog;
    QTimer *progressTimer;
    QTimer *timeoutTimer;
    QSerialPort *port = nullptr; // the open port of the current run
    std::unique_ptr<QTextDecoder> decoder; // keeps a character split over two reads whole
    QString received;
};

#endif // CLEAREEPROMCONTROLLER_H
