#ifndef QZATGLOBAL_H
#define QZATGLOBAL_H

#include <QByteArray>
#include <QString>

namespace QzatGlobal {

// Transport of a reader connection.
enum DeviceType {
    DEVICE_SERIAL = 0,
    DEVICE_TCP = 1,
    DEVICE_PIPE = 2, // local socket
    DEVICE_STREAM = 4,
    DEVICE_HID = 5
};

// Upper-case hex bytes joined by "-"; "<zero>" for no bytes.
QString bytesToString(const QByteArray &data);
// Inverse of bytesToString; a malformed text gives an empty array and ok false.
QByteArray stringToBytes(const QString &text, bool *ok = nullptr);
// XOR of all bytes, 0 for none.
quint8 xorChecksum(const QByteArray &data);

// The text with every character that mustEscape picks written visibly: "\x" and two
// lower-case hex digits up to 0xFF, "\u" and four above (a surrogate without its partner
// counts as a character of its own). The text itself when nothing is picked.
QString escapeCharacters(const QString &text, bool (*mustEscape)(uint character));

} // namespace QzatGlobal

// The reader identity texts belong to the same namespace.
#include "qzatreaderidentity.h"

#endif // QZATGLOBAL_H
