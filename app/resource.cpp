#include "resource.h"

#include "qzatsettings.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

Resource *g_instance = nullptr;

QString basePath()
{
    // The folder beside the organisation's system-wide INI file, named like it; only the name
    // is needed, so nothing of that file is read.
    return QzatSettings::scopedPath(QSettings::IniFormat, QSettings::SystemScope,
                                    QStringLiteral("Parvion"))
            .remove(QStringLiteral(".ini"));
}

QString paddedLabel(const char *label)
{
    return QString::fromLatin1(label).leftJustified(25, QLatin1Char(' '));
}

} // namespace

Resource::Resource(QObject *parent)
    : QObject(parent)
    , QzatTraceModule(QStringLiteral("Resource"))
{
    qRegisterMetaType<Resource::ResourceType>("Resource::ResourceType");
    trace(0, paddedLabel("SoundRepository:") + repositoryPath(Sound));
    trace(0, paddedLabel("FirmwareRepository:") + repositoryPath(Firmware));
    trace(0, paddedLabel("TestFirmwareRepository:") + repositoryPath(TestFirmware));
}

Resource::~Resource()
{
    if (g_instance == this)
        g_instance = nullptr;
}

Resource *Resource::create(QObject *parent)
{
    g_instance = new Resource(parent);
    g_instance->initRepositories();
    return g_instance;
}

Resource *Resource::instance()
{
    return g_instance;
}

QString Resource::repositoryPath(ResourceType type)
{
    switch (type) {
    case Sound:
        return basePath() + QStringLiteral("/SoundRepository");
    case Firmware:
        return basePath() + QStringLiteral("/FirmwareRepository");
    case TestFirmware:
        return basePath() + QStringLiteral("/TestFirmwareRepository");
    }
    return QString();
}

QStringList Resource::suffixes(ResourceType type)
{
    switch (type) {
    case Sound:
        return {QStringLiteral("wav")};
    case Firmware:
    case TestFirmware:
        return {QStringLiteral("pvn")};
    }
    return {};
}

void Resource::initRepositories()
{
    bool warned = false;
    for (ResourceType type : {Sound, Firmware, TestFirmware}) {
        const QString path = repositoryPath(type);
        // Without the folder the repository is just empty; say so once, since an operator
        // who is not root on Linux cannot create it.
        if (!QDir().mkpath(path) && !warned) {
            warning(QStringLiteral("Cannot create the repository folder ") + path);
            warned = true;
        }
        *listOf(type) = searchFiles(path, suffixes(type));
    }
}

QList<QFileInfo> Resource::searchFiles(const QString &path, const QStringList &suffixes) const
{
    QList<QFileInfo> found;
    const QDir dir(path);
    if (!dir.exists())
        return found;
    trace(2, QStringLiteral("Searching for resource files at path: ") + dir.absolutePath());
    QFileInfoList entries
            = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Plain character order, independent of the locale.
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.fileName() < b.fileName(); });
    for (const QFileInfo &entry : entries) {
        trace(5, QStringLiteral(" Investigating file ") + entry.fileName());
        if (entry.isDir()) {
            found += searchFiles(entry.absoluteFilePath(), suffixes);
        } else {
            // The suffix is what follows the last dot, compared case-sensitively.
            const QString name = entry.fileName();
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0 && suffixes.contains(name.mid(dot + 1)))
                found.append(entry);
        }
    }
    return found;
}

QList<QFileInfo> Resource::soundFiles() const
{
    return m_soundFiles;
}

QList<QFileInfo> Resource::firmwareFiles() const
{
    return m_firmwareFiles;
}

QList<QFileInfo> Resource::testFirmwareFiles() const
{
    return m_testFirmwareFiles;
}

QList<QFileInfo> *Resource::listOf(ResourceType type)
{
    switch (type) {
    case Sound:
        return &m_soundFiles;
    case Firmware:
        return &m_firmwareFiles;
    case TestFirmware:
        return &m_testFirmwareFiles;
    }
    return nullptr;
}

bool Resource::addFile(const QFileInfo &file, ResourceType type, const QString &subFolder,
                       QFileInfo &newFile, bool replace)
{
    QList<QFileInfo> *list = listOf(type);
    if (!list)
        return false;
    const QString folder = repositoryPath(type) + QLatin1Char('/') + subFolder;
    if (!QDir().mkpath(folder))
        return false;
    const QString target = folder + QLatin1Char('/') + file.fileName();
    if (!replace && QFileInfo::exists(target))
        return false;

    QFile source(file.absoluteFilePath());
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // Written beside the target and renamed over it when complete: the old file stays
    // whole until the new one is in place.
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0) {
            copy.cancelWriting();
            break;
        }
        if (n == 0)
            break;
        if (copy.write(buffer, n) != n) {
            copy.cancelWriting();
            break;
        }
    }
    if (!copy.commit())
        return false;

    trace(1,
          QStringLiteral("Copied firmware file \"") + file.fileName()
                  + QStringLiteral("\" to path: ") + folder);
    newFile = QFileInfo(target);
    *list = searchFiles(repositoryPath(type), suffixes(type));
    return true;
}
