#ifndef QZATSETTINGSFILECHECK_H
#define QZATSETTINGSFILECHECK_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Looks at an INI file before the framework's settings object reads it. That object decodes
// every serialised value ("@Variant(" or "@DateTime(" followed by stream bytes) of a section
// as soon as any key of it is asked for, and damaged stream bytes can make it allocate
// without bound or crash. The check reads the raw bytes and decodes the values the way the
// settings object does (a byte-order mark at the start making the file UTF-8, each run of plain
// bytes decoded on its own, quotes, backslash escapes, comma lists, line continuations), so that
// an escaped or marked form is found as well. The framework's own parser is not reachable from
// outside it; the tests and the fuzz target hold this one against the settings object itself.
// The files themselves are read and asked about through QzatSettings.
class QzatSettingsFileCheck
{
public:
    // True when some value of the text is a serialised value.
    static bool holdsSerializedValue(const QByteArray &iniText);

    // True when every serialised value of the text is well formed and holds only plain data:
    // numbers, booleans, characters, texts, byte arrays, dates, times and date/times, and
    // lists, text lists, maps and hashes of those (nested up to 32 deep). Every length and
    // count is checked against the bytes that are there.
    static bool serializedValuesArePlainIn(const QByteArray &iniText);

    // The serialised values of an INI text, whole: the form's prefix, the stream bytes and
    // the closing parenthesis. For the tests and the two checks above.
    static QList<QByteArray> serializedValues(const QByteArray &iniText);

    // Every text that a value of an INI text decodes into before the framework looks for its
    // serialised forms: one per piece of a comma list. For the tests and the fuzz target.
    static QStringList decodedPieces(const QByteArray &iniText);
};

#endif // QZATSETTINGSFILECHECK_H
