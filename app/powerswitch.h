#ifndef POWERSWITCH_H
#define POWERSWITCH_H

#include <QString>

class QObject;
class QzatReaderInterface;
class QzatTraceModule;

// The power-switch reader's side of hardware power control: a second reader whose
// general-purpose outputs switch the reader under test on and off. Opens that reader on its
// serial port, checks and prepares its outputs, and drives the power output. It holds no
// reader: whoever runs the graph owns the one it opened, for the length of a run.
class PowerSwitch
{
public:
    struct Outputs
    {
        quint8 powerPin = 0; // 0 is the first output; taken modulo 32
        bool powerInverse = false; // the reader under test is powered while the output is cleared
        bool useTst = false; // the TST output is made an output and never driven
        quint8 tstPin = 1;
    };

    explicit PowerSwitch(const Outputs &outputs)
        : outputs(outputs)
    { }

    // Opens the port 8N1 and the reader on it as the factory returns it (no initDevice), a
    // child of parent, checks its outputs, makes the power (and TST) output an output and
    // switches the power on. Empty on success with *reader set; otherwise the text for the
    // operator, and *reader is null (a reader opened on the way is deleted).
    QString switchOn(const QString &port, QObject *parent, const QzatTraceModule &log,
                     QzatReaderInterface **reader) const;
    // Drives the power output of a reader switchOn prepared; false when the command fails
    // (the operator's text: noAnswer("setGPIO")).
    bool setPower(QzatReaderInterface *reader, bool on) const;
    // The operator's text for a command the power-switch reader did not answer.
    static QString noAnswer(const char *command);
    // Every output set, then the reader deleted: the state a power-switch reader is left in.
    static void release(QzatReaderInterface *reader);

private:
    ulong powerBit() const { return 1ul << (outputs.powerPin % 32); }
    ulong tstBit() const { return 1ul << (outputs.tstPin % 32); }

    Outputs outputs;
};

#endif // POWERSWITCH_H
