/*
 * Builds the payload of each interrupt the reader sends unasked and passes it to make, which puts
 * it under the interrupt group; nothing is kept between calls.
 */
#include "siminterrupt.h"

namespace {

// Fills the array from its last byte backwards, so 0x0102 in 4 bytes gives 00 00 01 02. Bytes of
// value beyond the given width are dropped.
QByteArray bigEndian(quint64 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = char(value & 0xFF);
        value >>= 8;
    }
    return out;
}

} // namespace

SimFrame SimInterrupt::heartBeat()
{
    // The size-and-fill constructor gives one real zero byte, where a string literal would end at
    // it.
    return make(HeartBeat, QByteArray(1, '\0'));
}

SimFrame SimInterrupt::cyclicInventory(const QByteArray &tagEventItems)
{
    return make(CyclicInventory, tagEventItems);
}

SimFrame SimInterrupt::readerState(quint8 state)
{
    return make(ReaderState, QByteArray(1, char(state)));
}

SimFrame SimInterrupt::statusRegister(quint64 value)
{
    return make(StatusRegister, bigEndian(value, 8));
}

SimFrame SimInterrupt::bootUp(bool finished)
{
    return make(BootUp, QByteArray(1, finished ? '\x01' : '\0'));
}

SimFrame SimInterrupt::notification(quint8 id, const QByteArray &data)
{
    return make(Notification, QByteArray(1, char(id)) + data);
}

SimFrame SimInterrupt::application(const QByteArray &data)
{
    return make(Application, data);
}

SimFrame SimInterrupt::operationResult(quint8 pendingId, const QByteArray &result)
{
    return make(OperationResult, QByteArray(1, char(pendingId)) + result);
}

SimFrame SimInterrupt::gpioValues(quint32 values)
{
    return make(GpioValues, bigEndian(values, 4));
}
