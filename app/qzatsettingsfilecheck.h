#ifndef QZATSETTINGSFILECHECK_H
#define QZATSETTINGSFILECHECK_H

#include <QString>

// Stand-in until the library's own check is merged.
class QzatSettingsFileCheck
{
public:
    // True when the INI file's text holds a serialised value ("@Variant(").
    static bool hasSerializedValue(const QString &path);
};

#endif // QZATSETTINGSFILECHECK_H
