/*
 * Creates and configures serial ports with one fixed framing, leaving the baud rate to the caller.
 */
#include "qzatserialline.h"

void QzatSerialLine::set8N1(QSerialPort *port, qint32 baudRate)
{
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->setParity(QSerialPort::NoParity);
    port->setDataBits(QSerialPort::Data8);
    port->setStopBits(QSerialPort::OneStop);
    port->setBaudRate(baudRate, QSerialPort::AllDirections);
}

QSerialPort *QzatSerialLine::open8N1(const QString &portName, qint32 baudRate, QString *error)
{
    auto *port = new QSerialPort(portName);
    set8N1(port, baudRate);
    // On success the caller owns the port; on failure its error text is read before it is deleted.
    if (port->open(QIODevice::ReadWrite))
        return port;
    if (error)
        *error = port->errorString();
    delete port;
    return nullptr;
}
