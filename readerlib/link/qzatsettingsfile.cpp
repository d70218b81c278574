// The parts of the file layer that are the same on every platform.
#include "qzatsettingsfile.h"

#include <QDateTime>

QzatSettingsFile::Entry QzatSettingsFile::read(const QString &path, qint64 maxSize)
{
    // A second writer replaces the file once per save: a read that meets one replacement
    // after another for this long meets something else.
    for (int attempt = 0; attempt < 8; ++attempt) {
        QString why;
        const Place place = Place::reach(path, Use::Load, &why);
        if (!place.isValid()) {
            Entry entry;
            entry.kind = Kind::Unreadable;
            entry.reason = why;
            return entry;
        }
        Entry entry = readAt(place, maxSize);
        if (entry.kind != Kind::Moved)
            return entry;
    }
    Entry entry;
    entry.kind = Kind::Unreadable;
    entry.reason = cannotBeRead(QStringLiteral("moved or removed while it was read"));
    return entry;
}

QzatSettingsFile::Place QzatSettingsFile::Place::own() const
{
    Place own = *this;
    own.m_folder = m_ownFolder;
    own.m_name = m_ownName;
    own.m_filePath = m_ownPath;
    own.m_linked = false;
    return own;
}

QByteArray QzatSettingsFile::damagedName(const QByteArray &name)
{
    return name + ".damaged-"
            + QDateTime::currentDateTime()
                      .toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"))
                      .toLatin1();
}
