#ifndef RUNSETTINGS_H
#define RUNSETTINGS_H

#include "readerconnection.h"

#include <QString>

template<class Record>
class GraphFields;

// The run settings of the open graph (group "Graph" of the graph file), edited in place by
// the global settings dialog. The base connection is a plain copy: the application hands it
// to its GlobalSettings once loaded or edited, and the steps' connections follow from there.
// Its users name it Sorvane::Settings; only its own definition and field table use this name.
struct RunSettings
{
    ReaderConnection baseConnection;
    QString reportPath; // absolute in memory, relative to the graph folder in the file
    uint longWaitTime = 2500; // ms
    uint shortWaitTime = 100; // ms
    bool detectSerialReplugAutomatically = false;
    bool hardwarePowerControlEnabled = false;
    uint hardwarePowerOffTime = 100; // ms
    bool useZatReaderGpo = true;
    QString zatReaderGpoPort;
    quint8 zatReaderGpoPowerPin = 0;
    bool zatReaderGpoPowerInverse = false;
    bool zatReaderGpoUseTst = false;
    quint8 zatReaderGpoTstPin = 1;
    bool zatReaderGpoTstInverse = false; // stored and edited; no run reads it

    // The keys of the group.
    static const GraphFields<RunSettings> &graphFields();
};

#endif // RUNSETTINGS_H
