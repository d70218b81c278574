#ifndef QZATSETTINGSCACHE_H
#define QZATSETTINGSCACHE_H

#include <QString>
#include <QVariant>

// Small per-user key/value memory of the application (INI, user scope, organisation
// "Korvalis", application "." + name + "-Cache", one key "Cache" holding the whole map).
// Saved on every change and once more when the application object goes away. Only the cache's
// own file is read, never the framework's fallback files.
// Before init reads give their defaults and writes are lost. GUI thread only.
class QzatSettingsCache
{
public:
    static void init(const QString &name);
    static void setValue(const QString &key, const QVariant &value);
    static QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
    static bool isInitialized();
    // The final save; runs by itself when the QCoreApplication is destroyed. The cache's own
    // state ending first closes the cache without it. A later init opens the cache again.
    static void shutdown();
};

#endif // QZATSETTINGSCACHE_H
