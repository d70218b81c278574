#ifndef SIMINTERRUPT_H
#define SIMINTERRUPT_H

#include "simframe.h"

#include <QByteArray>
#include <QtGlobal>

// The interrupt frames a reader sends on its own (group 0x90), with their payloads laid out
// as the program expects them (multi-byte values most significant byte first).
class SimInterrupt
{
public:
    enum Id : quint8 {
        HeartBeat = 0x01,
        CyclicInventory = 0x02,
        ReaderState = 0x03,
        StatusRegister = 0x04,
        BootUp = 0x05,
        Notification = 0x06,
        Application = 0x07,
        OperationResult = 0x08,
        GpioValues = 0x09
    };

    static SimFrame make(Id id, const QByteArray &payload)
    {
        return {SimFrame::InterruptGroup, id, payload};
    }

    static SimFrame heartBeat(); // payload 00
    // One tag event in the item format (see SimTagEventBuilder).
    static SimFrame cyclicInventory(const QByteArray &tagEventItems);
    // 0x00 idle, 0x10 scanning, 0x01 offline
    static SimFrame readerState(quint8 state);
    static SimFrame statusRegister(quint64 value); // 8 bytes
    static SimFrame bootUp(bool finished); // 01 or 00
    static SimFrame notification(quint8 id, const QByteArray &data = QByteArray());
    static SimFrame application(const QByteArray &data);
    // pendingId + result; result begins with its status byte (00 = success).
    static SimFrame operationResult(quint8 pendingId, const QByteArray &result);
    static SimFrame gpioValues(quint32 values); // 4 bytes
};

#endif // SIMINTERRUPT_H
