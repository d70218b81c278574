#include "qzatsettings.h"

#include "qzatsettingsfilecheck.h"

#include <QFileInfo>

QzatSettings::QzatSettings(const Admission &admission, Format format)
    : QSettings(admission.path, format)
    , m_verdict(admission.verdict)
{ }

QzatSettings::QzatSettings(const QString &path, Format format, Values values, const QString &module)
    : QzatSettings(admit(path, values, module), format)
{ }

QzatSettings::QzatSettings(Format format, Scope scope, const QString &organization,
                           const QString &application, Values values, const QString &module)
    : QzatSettings(admit(scopedPath(format, scope, organization, application), values, module),
                   format)
{ }

QzatSettings::QzatSettings(Scope scope, const QString &organization, const QString &application,
                           Values values, const QString &module)
    : QzatSettings(NativeFormat, scope, organization, application, values, module)
{ }

QzatSettings::Verdict QzatSettings::inspect(const QString &path, Values values)
{
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return Absent;
    // A dangling link counts too: the framework's save would create its target.
    QByteArray text;
    if (!QzatSettingsFileCheck::readRegularFile(path, &text))
        return NotRegular;
    const bool pass = values == TextOnly ? !QzatSettingsFileCheck::holdsSerializedValue(text)
                                         : QzatSettingsFileCheck::serializedValuesArePlainIn(text);
    return pass ? Sound : Damaged;
}

QzatSettings::Admission QzatSettings::admit(const QString &path, Values values,
                                            const QString &module)
{
    const Verdict verdict = inspect(path, values);
    if (verdict == Absent || verdict == Sound)
        return {path, verdict};
    if (!module.isEmpty() && QzatSettingsFileCheck::setAside(path, module)
        && inspect(path, values) == Absent)
        return {path, verdict};
    return {QString(), verdict};
}

QString QzatSettings::scopedPath(Format format, Scope scope, const QString &organization,
                                 const QString &application)
{
    // The framework names its folder for a scope only through a settings object; one for an
    // organisation of this name alone gives the folder and the format's suffix, and reads
    // nothing but a file of that name.
    const QSettings probe(format, scope, QStringLiteral(".sorvane-settings-folder"));
    const QFileInfo file(probe.fileName());
    const QString suffix = QLatin1Char('.') + file.suffix();
    QString path = file.path() + QLatin1Char('/') + organization;
    if (!application.isEmpty())
        path += QLatin1Char('/') + application;
    return path + suffix;
}
