#include "globalsettings.h"

#include <algorithm>

GlobalSettings::GlobalSettings(QObject *parent)
    : QObject(parent)
{ }

GlobalSettings::~GlobalSettings() = default;

void GlobalSettings::resize(uint count)
{
    connections.clear();
    changePoints.clear();
    const ReaderConnection base = baseConnection();
    for (uint i = 0; i < count; ++i)
        connections.append(base);
}

ReaderConnection GlobalSettings::baseConnection() const
{
    ReaderConnection base;
    base.interface = baseInterface;
    base.port = basePort;
    base.address = baseAddress;
    return base;
}

void GlobalSettings::setConnectionFrom(uint index, ReaderConnection connection)
{
    if (index > uint(connections.size()))
        return;
    // The next change step owns the records from its own index on.
    uint end = uint(connections.size());
    for (uint point : qAsConst(changePoints)) {
        if (point > index)
            end = std::min(end, point);
    }
    for (uint i = index; i < end; ++i)
        connections[int(i)] = connection;
    changePoints.append(index);
    emit globalSettingsChanged();
}

int GlobalSettings::baseReach() const
{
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
    for (int i = 0, reach = baseReach(); i < reach; ++i)
        connections[i] = connection;
    emit globalSettingsChanged();
}

void GlobalSettings::setReaderInterface(uint interfaceType)
{
    baseInterface = interfaceType;
    for (int i = 0, reach = baseReach(); i < reach; ++i)
        connections[i].interface = interfaceType;
    emit globalSettingsChanged();
}

void GlobalSettings::setReaderPort(const QString &port)
{
    basePort = port;
    for (int i = 0, reach = baseReach(); i < reach; ++i)
        connections[i].port = port;
    emit globalSettingsChanged();
}

void GlobalSettings::setReaderAddress(const QString &address)
{
    baseAddress = address;
    for (int i = 0, reach = baseReach(); i < reach; ++i)
        connections[i].address = address;
    emit globalSettingsChanged();
}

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
