/*
 * Ties each stored run setting to its key in the graph file through one table, which Sorvane's
 * loadGlobalSettings and saveGlobalSettings both use, so reading and writing cannot drift apart. A
 * member without an entry here is neither loaded nor saved, and a changed key string no longer
 * finds the value in graph files already written.
 */
#include "runsettings.h"

#include "graphfields.h"

// The entries hold pointers to members, not values, so the one table serves whichever RunSettings
// is passed to load or save.
const GraphFields<RunSettings> &RunSettings::graphFields()
{
    using Fields = GraphFields<RunSettings>;
    using Connection = GraphFields<ReaderConnection>;
    using Rule = GraphFileValues::BadValue;
    using Empty = GraphFileValues::Empty;
    // Built on the first call and shared by later ones. A pointer to member cannot name a member
    // of a member, so the reader entries are made for ReaderConnection and within applies them to
    // baseConnection. The pins are quint8 but are read with UINT_MAX as the limit: a stored 300
    // becomes 44 (300 - 256), and 256 becomes 0.
    static const Fields fields{
            Fields::folder(QStringLiteral("ReportPath"), &RunSettings::reportPath),
            Fields::number(QStringLiteral("LongWaitTime"), &RunSettings::longWaitTime,
                           Rule::Default),
            Fields::number(QStringLiteral("ShortWaitTime"), &RunSettings::shortWaitTime,
                           Rule::Default),
            Fields::flag(QStringLiteral("DetectSerialReplugAutomatically"),
                         &RunSettings::detectSerialReplugAutomatically),
            Fields::within(&RunSettings::baseConnection,
                           Connection::numberStoredSigned(QStringLiteral("ReaderInterface"),
                                                          &ReaderConnection::interface,
                                                          Rule::Default)),
            Fields::within(&RunSettings::baseConnection,
                           Connection::text(QStringLiteral("ReaderPort"), &ReaderConnection::port,
                                            Empty::Written)),
            Fields::within(&RunSettings::baseConnection,
                           Connection::text(QStringLiteral("ReaderAddress"),
                                            &ReaderConnection::address, Empty::Written)),
            Fields::flag(QStringLiteral("HardwarePowerControlEnabled"),
                         &RunSettings::hardwarePowerControlEnabled),
            Fields::number(QStringLiteral("HardwarePowerOffTime"),
                           &RunSettings::hardwarePowerOffTime, Rule::Default),
            Fields::flag(QStringLiteral("UseZatReaderGpo"), &RunSettings::useZatReaderGpo),
            Fields::text(QStringLiteral("ZatReaderGpoPort"), &RunSettings::zatReaderGpoPort,
                         Empty::Written),
            // A pin number keeps its low 8 bits.
            Fields::number(QStringLiteral("ZatReaderGpoPowerPin"),
                           &RunSettings::zatReaderGpoPowerPin, UINT_MAX, Rule::Default),
            Fields::flag(QStringLiteral("ZatReaderGpoPowerInverse"),
                         &RunSettings::zatReaderGpoPowerInverse),
            Fields::flag(QStringLiteral("ZatReaderGpoUseTst"), &RunSettings::zatReaderGpoUseTst),
            Fields::number(QStringLiteral("ZatReaderGpoTstPin"), &RunSettings::zatReaderGpoTstPin,
                           UINT_MAX, Rule::Default),
            Fields::flag(QStringLiteral("ZatReaderGpoTstInverse"),
                         &RunSettings::zatReaderGpoTstInverse),
    };
    // The table is static, so the reference stays valid after the return.
    return fields;
}
