#ifndef GLOBALSETTINGS_H
#define GLOBALSETTINGS_H

#include "readerconnection.h"

#include <QList>
#include <QObject>
#include <QString>

// The reader connections of the open graph: the base connection of the graph and one record
// per step index. A "Change Reader Connection" step sets the records from its own index up to
// the next change step; the base setters reach the records before the first change step.
// GUI thread only.
class GlobalSettings : public QObject
{
    Q_OBJECT
public:
    using Connection = ReaderConnection;

    explicit GlobalSettings(QObject *parent = nullptr);

    // The graph's base connection ([Graph] ReaderInterface, ReaderPort, ReaderAddress). Read
    // directly; write through the setters so that the records follow.
    uint baseInterface = 0;
    QString basePort;
    QString baseAddress;

    // Forgets every record and change point, then makes count copies of the base connection.
    void resize(uint count);
    // Sets the records from index up to, not including, the next change point above index
    // (to the last record when there is none) and records index as a change point. An index
    // beyond the number of records changes nothing.
    void setConnectionFrom(uint index, ReaderConnection connection);

    // Each sets the base value and the records below the lowest change point.
    void setBaseConnection(const ReaderConnection &connection);
    void setReaderInterface(uint interfaceType);
    void setReaderPort(const QString &port);
    void setReaderAddress(const QString &address);

    // The record of a step; 0 or the empty text for an index without a record.
    uint readerInterface(uint step) const;
    QString readerPort(uint step) const;
    QString readerAddress(uint step) const;
    bool hasReaderPort(uint step) const;
    bool hasReaderAddress(uint step) const;

    ReaderConnection baseConnection() const;
    // The base port name; change steps never change it.
    QString baseReaderPort() const { return basePort; }

    int recordCount() const { return connections.size(); }
    QList<uint> changePointList() const { return changePoints; }

    // "SERIAL" for 0, "TCP" for 1, "UNKNOWN" otherwise.
    static QString interfaceName(uint interfaceType);

signals:
    void globalSettingsChanged();

private:
    // Records [0, lowest change point), all of them when there is none.
    int baseReach() const;

    QList<ReaderConnection> connections;
    QList<uint> changePoints;
};

#endif // GLOBALSETTINGS_H
