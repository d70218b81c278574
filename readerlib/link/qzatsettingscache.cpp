#include "qzatsettingscache.h"

#include <QCoreApplication>
#include <QSettings>
#include <QVariantMap>

#include "qzatsettingsfilecheck.h"

namespace {

void finalSave();

// The process-wide state. Its static destructor and the application object's end can come
// in either order (a static application object outlives it), so the state says where it is
// only while it lives, and the first of the two makes the final save.
struct CacheState
{
    bool initialized = false;
    QVariantMap cache;
    QSettings *store = nullptr;

    static CacheState *live; // null once destroyed; needs no destruction itself

    CacheState() { live = this; }
    ~CacheState()
    {
        finalSave();
        live = nullptr;
    }
};

CacheState *CacheState::live = nullptr;

CacheState *state()
{
    static CacheState s;
    return CacheState::live;
}

QString cacheKey()
{
    return QStringLiteral("Cache");
}

void finalSave()
{
    CacheState *s = CacheState::live;
    if (!s || !s->store)
        return;
    if (!s->cache.isEmpty())
        s->store->setValue(cacheKey(), s->cache);
    delete s->store; // writes pending changes to the file
    s->store = nullptr;
    s->cache.clear();
}

} // namespace

void QzatSettingsCache::init(const QString &name)
{
    CacheState *live = state();
    if (!live || live->initialized)
        return;
    CacheState &s = *live;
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
        s.cache = s.store->value(cacheKey(), QVariantMap()).toMap();
    s.initialized = true;
    // The final save runs while the application object is being destroyed, before the
    // framework's own teardown; the state's destructor covers a state that ends first, or a
    // process without an application object.
    if (QCoreApplication::instance())
        qAddPostRoutine(finalSave);
}

bool QzatSettingsCache::isInitialized()
{
    const CacheState *s = state();
    return s && s->initialized;
}

void QzatSettingsCache::setValue(const QString &key, const QVariant &value)
{
    CacheState *s = state();
    if (!s || !s->initialized || !s->store)
        return;
    s->cache.insert(key, value);
    s->store->setValue(cacheKey(), s->cache);
}

QVariant QzatSettingsCache::value(const QString &key, const QVariant &defaultValue)
{
    const CacheState *s = state();
    if (s && s->initialized && s->cache.contains(key))
        return s->cache.value(key);
    return defaultValue;
}

void QzatSettingsCache::shutdown()
{
    finalSave();
    // The next init opens the cache anew, at the settings path then in force.
    if (CacheState *s = state())
        s->initialized = false;
}
