#ifndef GRAPHFILEREADER_H
#define GRAPHFILEREADER_H

#include <QString>
#include <QStringList>

class QSettings;

// Reading a graph file the careful way. A file that holds a serialised value is never handed
// to the settings reader (it decodes such values unchecked); a value of the wrong type, or
// out of range, reads as the default.
class GraphFileReader
{
public:
    // False when the file holds a serialised value and must not be read.
    static bool isSafeToRead(const QString &path);
    // [Graph] Tasks split at "," with empty parts dropped; a list written without quotes
    // counts as the same text.
    static QStringList taskNames(QSettings *file);

    static uint readUInt(QSettings *file, const QString &key, uint defaultValue);
    static bool readBool(QSettings *file, const QString &key, bool defaultValue);
    static QString readText(QSettings *file, const QString &key);

private:
    GraphFileReader() = delete;
};

#endif // GRAPHFILEREADER_H
