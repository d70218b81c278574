/*
 * Brings a value to plain text first and then parses that text strictly, so task list, numbers and
 * booleans share the one conversion in readText. No state is kept: the QSettings comes from the
 * caller on each call. isSafeToRead takes a path instead, so it can be asked before a QSettings
 * exists for the file.
 */
#include "graphfilereader.h"

#include "qzatsettingsfilecheck.h"

#include <QSettings>
#include <QVariant>

bool GraphFileReader::isSafeToRead(const QString &path)
{
    return !QzatSettingsFileCheck::hasSerializedValue(path);
}

QStringList GraphFileReader::taskNames(QSettings *file)
{
    return readText(file, QStringLiteral("Graph/Tasks")).split(QLatin1Char(','),
                                                                Qt::SkipEmptyParts);
}

uint GraphFileReader::readUInt(QSettings *file, const QString &key, uint defaultValue)
{
    const QVariant value = file->value(key);
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    // Fails for empty text, a sign such as "-1", or 4294967296 and above; each gives the default.
    const uint number = readText(file, key).trimmed().toUInt(&ok);
    return ok ? number : defaultValue;
}

bool GraphFileReader::readBool(QSettings *file, const QString &key, bool defaultValue)
{
    const QVariant value = file->value(key);
    if (!value.isValid())
        return defaultValue;
    const QString text = readText(file, key).trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return defaultValue;
}

QString GraphFileReader::readText(QSettings *file, const QString &key)
{
    const QVariant value = file->value(key);
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    // Only texts (and numbers or booleans read as text) count; anything else reads as empty.
    if (value.type() == QVariant::String || value.canConvert<QString>())
        return value.toString();
    // A missing key ends here too.
    return QString();
}
