/*
 * Keeps one reader connection per step in a flat list, together with the indexes at which a change
 * step took over. Writing a connection fills a run of records that ends at the next change point,
 * so a later step's choice survives edits made before it. Base edits use the same limit, counted
 * from the start. Lookups by step then read a single record and need no search. resize() comes
 * first, as the setters fill existing records and add none.
 */
#include "globalsettings.h"

#include <algorithm>
#include <iterator>

GlobalSettings::GlobalSettings(QObject *parent)
    : QObject(parent)
{ }

// Emits no signal, unlike the setters.
void GlobalSettings::resize(uint count)
{
    connections.clear();
    changePoints.clear();
    std::fill_n(std::back_inserter(connections), count, baseConnection());
}

ReaderConnection GlobalSettings::baseConnection() const
{
    return ReaderConnection{baseInterface, basePort, baseAddress};
}

// With six records and a change point at 4, a call for index 1 fills records 1 to 3 and leaves 4
// and 5 alone.
void GlobalSettings::setConnectionFrom(uint index, ReaderConnection connection)
{
    if (index > uint(connections.size()))
        return;
    // The next change step owns the records from its own index on.
    uint end = uint(connections.size());
    // The change points stand in order of arrival, not sorted, so the whole list is searched for
    // the nearest one above.
    for (uint point : qAsConst(changePoints)) {
        if (point > index)
            end = std::min(end, point);
    }
    std::fill(connections.begin() + int(index), connections.begin() + int(end), connection);
    changePoints.append(index);
    emit globalSettingsChanged();
}

int GlobalSettings::baseReach() const
{
    // Starting from the record count covers the case without change points. Five records with
    // points 3 and 2 give 2; a point at 0 gives 0, and a base edit then touches no record.
    int reach = connections.size();
    for (uint point : changePoints)
        reach = std::min<qint64>(reach, point);
    return reach;
}

void GlobalSettings::setBaseConnection(const ReaderConnection &connection)
{
    baseInterface = connection.interface;
    basePort = connection.port;
    baseAddress = connection.address;
    std::fill(connections.begin(), connections.begin() + baseReach(), connection);
    emit globalSettingsChanged();
}

// The records below the lowest change point hold the base connection, so that each of these
// changes the whole connection.
void GlobalSettings::setReaderInterface(uint interfaceType)
{
    ReaderConnection base = baseConnection();
    base.interface = interfaceType;
    setBaseConnection(base);
}

void GlobalSettings::setReaderPort(const QString &port)
{
    ReaderConnection base = baseConnection();
    base.port = port;
    setBaseConnection(base);
}

void GlobalSettings::setReaderAddress(const QString &address)
{
    ReaderConnection base = baseConnection();
    base.address = address;
    setBaseConnection(base);
}

// The 0 for a missing record is also the value that interfaceName() calls "SERIAL", so the result
// alone does not tell the two apart.
uint GlobalSettings::readerInterface(uint step) const
{
    return step < uint(connections.size()) ? connections.at(int(step)).interface : 0;
}

QString GlobalSettings::readerPort(uint step) const
{
    return step < uint(connections.size()) ? connections.at(int(step)).port : QString();
}

QString GlobalSettings::readerAddress(uint step) const
{
    return step < uint(connections.size()) ? connections.at(int(step)).address : QString();
}

bool GlobalSettings::hasReaderPort(uint step) const
{
    return !readerPort(step).isEmpty();
}

bool GlobalSettings::hasReaderAddress(uint step) const
{
    return !readerAddress(step).isEmpty();
}

QString GlobalSettings::interfaceName(uint interfaceType)
{
    switch (interfaceType) {
    case 0:
        return QStringLiteral("SERIAL");
    case 1:
        return QStringLiteral("TCP");
    default:
        return QStringLiteral("UNKNOWN");
    }
}
