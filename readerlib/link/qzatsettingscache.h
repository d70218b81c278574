#ifndef QZATSETTINGSCACHE_H
#define QZATSETTINGSCACHE_H

#include <QString>
#include <QVariant>

// Small per-user key/value memory of the application (INI, user scope, organisation
// "Korvalis", application "." + name + "-Cache", one key "Cache" holding the whole map).
// Saved on every change and once more when the application object goes away.
// Before init reads give their defaults and writes are lost. GUI thread only.
class QzatSettingsCache
{
public:
    static void init(const QString &name);
    static void setValue(const QString &key, const QVariant &value);
    static QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
    static bool isInitialized();
    // The final save; runs by itself when the QCoreApplication or the cache's own state is
    // destroyed, whichever comes first. A later init opens the cache again.
    static void shutdown();
};

#endif // QZATSETTINGSCACHE_H
