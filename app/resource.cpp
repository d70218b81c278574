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

// A type may hold a number that names no repository, even one within the enum's range.
bool isRepository(Resource::ResourceType type)
{
    return type >= Resource::Sound && type <= Resource::TestFirmware;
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
    static const char *const folders[]
            = {"/SoundRepository", "/FirmwareRepository", "/TestFirmwareRepository"};
    return isRepository(type) ? basePath() + QLatin1String(folders[type]) : QString();
}

QStringList Resource::suffixes(ResourceType type)
{
    if (!isRepository(type))
        return {};
    return {type == Sound ? QStringLiteral("wav") : QStringLiteral("pvn")};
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
        m_files[type] = searchFiles(path, suffixes(type));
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
        // A file's suffix is what follows its last dot, compared case-sensitively.
        if (entry.isDir())
            found += searchFiles(entry.absoluteFilePath(), suffixes);
        else if (suffixes.contains(entry.suffix()))
            found.append(entry);
    }
    return found;
}

QList<QFileInfo> Resource::soundFiles() const
{
    return m_files[Sound];
}

QList<QFileInfo> Resource::firmwareFiles() const
{
    return m_files[Firmware];
}

QList<QFileInfo> Resource::testFirmwareFiles() const
{
    return m_files[TestFirmware];
}

bool Resource::addFile(const QFileInfo &file, ResourceType type, const QString &subFolder,
                       QFileInfo &newFile, bool replace)
{
    if (!isRepository(type))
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
    qint64 n = 0;
    while ((n = source.read(buffer, sizeof buffer)) > 0) {
        if (copy.write(buffer, n) != n)
            break;
    }
    // Anything but the source's end: a failed read or write, after which nothing is replaced.
    if (n != 0)
        copy.cancelWriting();
    if (!copy.commit())
        return false;

    trace(1,
          QStringLiteral("Copied firmware file \"") + file.fileName()
                  + QStringLiteral("\" to path: ") + folder);
    newFile = QFileInfo(target);
    m_files[type] = searchFiles(repositoryPath(type), suffixes(type));
    return true;
}
