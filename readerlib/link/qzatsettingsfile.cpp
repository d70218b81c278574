// The parts of the file layer that are the same on every platform.
#include "qzatsettingsfile.h"

#include <QDateTime>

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
