#ifndef QZATSERIALLINE_H
#define QZATSERIALLINE_H

#include <QSerialPort>
#include <QString>

// The one serial line set-up of the station: 8 data bits, no parity, one stop bit, no flow
// control. A bare port name ("COM7", "ttyUSB0") is the device of that name under /dev/; a
// path is taken as it stands.
class QzatSerialLine
{
public:
    // Sets port to 8N1 without flow control at baudRate, both directions; opens nothing.
    static void set8N1(QSerialPort *port, qint32 baudRate = QSerialPort::Baud115200);
    // A new port (no parent) for portName, set to 8N1 at baudRate and opened for reading and
    // writing. Null when it cannot be opened; error, when given, then says why.
    static QSerialPort *open8N1(const QString &portName, qint32 baudRate = QSerialPort::Baud115200,
                                QString *error = nullptr);
};

#endif // QZATSERIALLINE_H
