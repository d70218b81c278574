#ifndef READERCONNECTION_H
#define READERCONNECTION_H

#include <QString>

// Some platform headers define "interface" as a macro; the record's field bears that name.
#ifdef interface
#    undef interface
#endif

// One reader connection, copied by value: the graph's base connection and what a "Change
// Reader Connection" step gives its positions.
struct ReaderConnection
{
    uint interface = 0; // 0 serial port, 1 TCP
    QString port; // serial port name, "COM" and a number
    QString address; // four dotted decimal octets, ":" and the port
};

#endif // READERCONNECTION_H
