#ifndef SIMTAGINFIELD_H
#define SIMTAGINFIELD_H

#include <QByteArray>
#include <QMap>
#include <QtGlobal>

// One tag in front of the simulated reader's antennas. Memory banks are plain byte arrays:
// addresses and counts of the tag commands are taken as byte offsets and byte counts.
struct SimTagInField
{
    QByteArray epc;
    quint8 antenna = 1;
    QMap<quint8, QByteArray> banks; // bank number -> contents
    // All zeros: the tag asks for no password; any other value must be given exactly.
    QByteArray accessPassword = QByteArray(4, '\0');
    QByteArray killPassword = QByteArray(4, '\0');
    QMap<quint8, quint8> locks; // memory -> lock mode as last set; a non-zero mode locks writes
    bool killed = false; // a killed tag no longer answers

    SimTagInField() = default;
    explicit SimTagInField(const QByteArray &id, quint8 onAntenna = 1)
        : epc(id)
        , antenna(onAntenna)
    { }
};

#endif // SIMTAGINFIELD_H
