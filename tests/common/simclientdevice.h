#ifndef SIMCLIENTDEVICE_H
#define SIMCLIENTDEVICE_H

#include <QString>

class QIODevice;
class QSerialPort;
class SimReader;

// Opens the program's side of a real connection to a simulated reader, the way the program
// opens a reader: a serial port on the simulator's pseudo-terminal (115200 8N1), a TCP
// socket on 127.0.0.1, or a local socket. The caller owns the open device.
//
//   SimReader sim;
//   int type = 0;
//   QIODevice *device = SimClientDevice::open(sim, "tcp", &type);
//   auto *handler = new QzatProtocolHandlerZAT(device, type);
namespace SimClientDevice {

// transport is "serial", "tcp" or "local". Returns null when the connection cannot be made.
QIODevice *open(SimReader &sim, const QString &transport, int *deviceType);

// The serial device at path opened as the program opens a reader's port (115200 8N1, no flow
// control); null when it cannot be opened.
QSerialPort *openSerialPort(const QString &path);

} // namespace SimClientDevice

#endif // SIMCLIENTDEVICE_H
