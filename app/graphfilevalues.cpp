/*
 * Converts between the entries of a QSettings file and typed values, with the caller choosing per
 * field how bad or empty values count. Reads go through textOf and are then parsed; a value that
 * must survive unparsed is handed back through kept. Paths are stored relative and returned
 * absolute, so readPath and writePath need the same base for a key, which baseDir picks.
 */
#include "graphfilevalues.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QVariant>

namespace {

// A value as text: a list joined again at ",", numbers and booleans as written; anything else
// reads as empty.
QString textOf(QSettings *file, const QString &key)
{
    const QVariant value = file->value(key);
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    if (value.type() == QVariant::String || value.canConvert<QString>())
        return value.toString();
    return QString();
}

} // namespace

QStringList GraphFileValues::taskNames(QSettings *file)
{
    return textOf(file, QStringLiteral("Graph/Tasks")).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

bool GraphFileValues::readBool(QSettings *file, const QString &key, bool defaultValue)
{
    const QVariant value = file->value(key);
    if (!value.isValid())
        return defaultValue;
    const QString text = textOf(file, key).trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return defaultValue;
}

quint64 GraphFileValues::readNumber(QSettings *file, const QString &key, quint64 defaultValue,
                                    quint64 max, BadValue rule, QVariant *kept)
{
    // Tells a missing key from a bad value: rule applies only to a key that is present.
    if (!file->contains(key))
        return defaultValue;
    bool ok = false;
    // A number too big for 64 bits fails here as well and counts as no number.
    const qulonglong number = textOf(file, key).trimmed().toULongLong(&ok, 10);
    if (ok && number <= max)
        return number;
    // With max 255, "300" under either keeping rule goes to *kept and 300 is returned; "abc" is
    // kept under Keep only, and the default is returned.
    if (rule == BadValue::Keep || (rule == BadValue::KeepTooLarge && ok)) {
        if (kept)
            *kept = file->value(key);
        return ok ? number : defaultValue;
    }
    return !ok && rule == BadValue::Zero ? 0 : defaultValue;
}

double GraphFileValues::readReal(QSettings *file, const QString &key, double defaultValue,
                                 BadValue rule, QVariant *kept)
{
    if (!file->contains(key))
        return defaultValue;
    bool ok = false;
    const double number = textOf(file, key).trimmed().toDouble(&ok);
    if (ok)
        return number;
    // There is no upper limit here, so KeepTooLarge acts as Default.
    if (rule == BadValue::Keep && kept)
        *kept = file->value(key);
    return rule == BadValue::Zero ? 0.0 : defaultValue;
}

QString GraphFileValues::readText(QSettings *file, const QString &key, const QString &defaultValue,
                                  Empty empty)
{
    if (!file->contains(key))
        return defaultValue;
    const QString text = textOf(file, key);
    // Under Written and Removed a present but empty text stays empty.
    return text.isEmpty() && empty == Empty::IsDefault ? defaultValue : text;
}

QString GraphFileValues::readPath(QSettings *file, const QString &key, const QDir &base,
                                  const QString &defaultValue)
{
    const QString text = textOf(file, key);
    // With base /g/a, "../x.bin" gives /g/x.bin; a text that is already absolute ignores base.
    return text.isEmpty() ? defaultValue : QDir::cleanPath(base.absoluteFilePath(text));
}

void GraphFileValues::writeText(QSettings *file, const QString &key, const QString &value,
                                Empty empty)
{
    // Removed and IsDefault write alike; they differ only when readText reads the key.
    if (value.isEmpty() && empty != Empty::Written)
        file->remove(key);
    else
        file->setValue(key, value);
}

void GraphFileValues::writePath(QSettings *file, const QString &key, const QString &path,
                                const QDir &base)
{
    // The reverse of readPath: /g/x.bin under /g/a is stored as "../x.bin". An empty path removes
    // the key.
    writeText(file, key, path.isEmpty() ? QString() : base.relativeFilePath(path), Empty::Removed);
}

QDir GraphFileValues::baseDir(Base base, const QDir &graphDir)
{
    // graphDir counts only for GraphFolder.
    return base == Base::ProgramFolder ? QDir(QCoreApplication::applicationDirPath()) : graphDir;
}
