#ifndef RESOURCE_H
#define RESOURCE_H

#include "qzattracemodule.h"

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QStringList>

// The organisation's shared folders of sounds, firmware and test firmware images.
class Resource : public QObject, public QzatTraceModule
{
    Q_OBJECT
public:
    enum ResourceType { Sound = 0, Firmware = 1, TestFirmware = 2 };
    Q_ENUM(ResourceType)

    explicit Resource(QObject *parent = nullptr);
    ~Resource() override;

    // Creates the one instance and scans its repositories.
    static Resource *create(QObject *parent = nullptr);
    static Resource *instance();

    static QString repositoryPath(ResourceType type);
    static QStringList suffixes(ResourceType type);

    void initRepositories();
    QList<QFileInfo> searchFiles(const QString &path, const QStringList &suffixes) const;

    QList<QFileInfo> soundFiles() const;
    QList<QFileInfo> firmwareFiles() const;
    QList<QFileInfo> testFirmwareFiles() const;

    // Copies file into the repository of type (into subFolder) and rescans that repository.
    // A file of the same name there is kept unless replace is set; then it is replaced only
    // once the copy is complete, so a failed copy never loses the old file.
    bool addFile(const QFileInfo &file, ResourceType type, const QString &subFolder,
                 QFileInfo &newFile, bool replace = false);

signals:
    void addFileRequest(QFileInfo file, bool &yesToAll, bool &result, QString &errMsg);

private:
    QList<QFileInfo> m_files[TestFirmware + 1]; // by type
};

Q_DECLARE_METATYPE(Resource::ResourceType)

#endif // RESOURCE_H
