#ifndef GRAPHFILEVALUES_H
#define GRAPHFILEVALUES_H

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QDir;
class QSettings;

// The values of a graph file, read and written the careful way: a value of the wrong type, or out
// of range, reads as the default unless a field says otherwise. The file itself is opened and
// checked by QzatSettings (a file that holds a serialised value never reaches the framework).
class GraphFileValues
{
public:
    // What a present value that is no number, or lies out of range, gives.
    enum class BadValue {
        Default, // the default
        Zero, // 0 for a value that is no number (out of range still gives the default)
        Keep, // kept as it stood, saved back unchanged; the record gets its low bits or the default
        KeepTooLarge, // no number gives the default; a number above max is kept as Keep keeps it
    };
    // The folder a stored path is relative to.
    enum class Base { GraphFolder, ProgramFolder };
    // How a text is stored.
    enum class Empty {
        Written, // an empty text is written as such
        Removed, // an empty text leaves no key; it reads back empty
        IsDefault, // an empty text leaves no key; a missing or empty one reads as the default
    };

    // [Graph] Tasks split at "," with empty parts dropped; a list written without quotes
    // counts as the same text.
    static QStringList taskNames(QSettings *file);

    // "true", "1", "false" or "0" in any case; anything else reads as the default.
    static bool readBool(QSettings *file, const QString &key, bool defaultValue);

    // A whole decimal number from 0 to max. A missing key gives defaultValue, a bad value
    // what rule says; with Keep the value as it stood goes to *kept.
    static quint64 readNumber(QSettings *file, const QString &key, quint64 defaultValue,
                              quint64 max, BadValue rule, QVariant *kept);
    static double readReal(QSettings *file, const QString &key, double defaultValue, BadValue rule,
                           QVariant *kept);
    static QString readText(QSettings *file, const QString &key, const QString &defaultValue,
                            Empty empty);
    // A stored path made absolute against base and clean; missing or empty gives defaultValue.
    static QString readPath(QSettings *file, const QString &key, const QDir &base,
                            const QString &defaultValue);
    static void writeText(QSettings *file, const QString &key, const QString &value, Empty empty);
    static void writePath(QSettings *file, const QString &key, const QString &path,
                          const QDir &base);
    static QDir baseDir(Base base, const QDir &graphDir);

private:
    GraphFileValues() = delete;
};

// Values of a graph group that the record could not hold, by key: saved back as they stood
// and shown by the check in place of the record's value.
using GraphKeptValues = QMap<QString, QVariant>;

#endif // GRAPHFILEVALUES_H
