#include "qzatsettingscache.h"

#include <QCoreApplication>
#include <QSettings>
#include <QVariantMap>

#include "qzatsettingsfilecheck.h"

namespace {

struct CacheState
{
    bool initialized = false;
    QVariantMap cache;
    QSettings *store = nullptr;
};

CacheState &state()
{
    static CacheState s;
    return s;
}

const QString cacheKey = QStringLiteral("Cache");

// A static destructor would run after the framework is gone; the final save runs while the
// application object is still being destroyed instead.
void saveAtExit()
{
    QzatSettingsCache::shutdown();
}

} // namespace

void QzatSettingsCache::init(const QString &name)
{
    CacheState &s = state();
    if (s.initialized)
        return;
    const auto open = [&name] {
        return new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Korvalis"),
                             QLatin1Char('.') + name + QLatin1String("-Cache"));
    };
    s.store = open();
    // The settings object decodes the serialised map as soon as any key is read: damaged
    // stream bytes there would crash every start. Opening it reads nothing yet, so the file
    // is looked at first; one that holds more than texts and plain values is set aside.
    const QString path = s.store->fileName();
    if (!QzatSettingsFileCheck::serializedValuesArePlain(path)) {
        delete s.store;
        s.store = nullptr;
        if (QzatSettingsFileCheck::setAside(path, QStringLiteral("QzatSettingsCache")))
            s.store = open();
    }
    if (s.store)
        s.cache = s.store->value(cacheKey, QVariantMap()).toMap();
    s.initialized = true;
    if (QCoreApplication::instance())
        qAddPostRoutine(saveAtExit);
}

bool QzatSettingsCache::isInitialized()
{
    return state().initialized;
}

void QzatSettingsCache::setValue(const QString &key, const QVariant &value)
{
    CacheState &s = state();
    if (!s.initialized || !s.store)
        return;
    s.cache.insert(key, value);
    s.store->setValue(cacheKey, s.cache);
}

QVariant QzatSettingsCache::value(const QString &key, const QVariant &defaultValue)
{
    const CacheState &s = state();
    if (s.initialized && s.cache.contains(key))
        return s.cache.value(key);
    return defaultValue;
}

void QzatSettingsCache::shutdown()
{
    CacheState &s = state();
    if (!s.store)
        return;
    if (!s.cache.isEmpty())
        s.store->setValue(cacheKey, s.cache);
    delete s.store; // writes pending changes to the file
    s.store = nullptr;
    s.cache.clear();
}
