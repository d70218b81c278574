#include "qzatsettingscache.h"

#include <QCoreApplication>
#include <QVariantMap>

#include "qzatsettings.h"

namespace {

void finalSave();
void forget();

// The process-wide state. Its static destructor and the application object's end can come
// in either order (a static application object outlives it), so the state says where it is
// only while it lives; the application object's end makes the final save.
struct CacheState
{
    bool initialized = false;
    QVariantMap cache;
    // The cache file; empty while none is open. The file is looked at anew before every save,
    // which opens it only for that save, so a file that became damaged or no regular file
    // since is set aside, never written through.
    QString store;

    static CacheState *live; // null once destroyed; needs no destruction itself

    CacheState() { live = this; }
    // Every change was saved when it was made; the framework's own state may be gone by now,
    // so nothing is saved once more here.
    ~CacheState()
    {
        forget();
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

QString module()
{
    return QStringLiteral("QzatSettingsCache");
}

void save(const CacheState &s)
{
    QzatSettings store(s.store, QSettings::IniFormat, QzatSettings::PlainValues, module());
    store.setValue(cacheKey(), s.cache);
} // the settings object writes the file as it goes

void forget()
{
    if (CacheState *s = CacheState::live) {
        s->store.clear();
        s->cache.clear();
    }
}

void finalSave()
{
    const CacheState *s = CacheState::live;
    if (s && !s->store.isEmpty() && !s->cache.isEmpty())
        save(*s);
    forget();
}

} // namespace

void QzatSettingsCache::init(const QString &name)
{
    CacheState *live = state();
    if (!live || live->initialized)
        return;
    CacheState &s = *live;
    // Only the cache's own file is read: the framework's fallback files of the organisation
    // and of the system scope hold nothing of it. The settings object decodes the serialised
    // map as soon as any key is read, so a file holding more than texts and plain values, or
    // no regular file, is set aside first and the start goes on with an empty cache.
    s.store = QzatSettings::scopedPath(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Korvalis"),
                                       QLatin1Char('.') + name + QLatin1String("-Cache"));
    const QzatSettings store(s.store, QSettings::IniFormat, QzatSettings::PlainValues, module());
    s.cache = store.value(cacheKey(), QVariantMap()).toMap();
    s.initialized = true;
    // The final save runs while the application object is being destroyed, before the
    // framework's own teardown. A state that ends first, or a process without an application
    // object, has every change in the file already.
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
    if (!s || !s->initialized || s->store.isEmpty())
        return;
    s->cache.insert(key, value);
    save(*s);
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
