#include "specialentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

QString makeSpecialEntry(const QString &kind, const QString &path, const QByteArray &content)
{
    const QByteArray entry = QFile::encodeName(path);
    const QByteArray target = entry + ".target";
    QDir().mkpath(QFileInfo(path).path());
    if (kind == QLatin1String("file"))
        return writeFile(path, content) ? QString() : QStringLiteral("write");
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(entry.constData(), 0600) == 0 ? QString() : QStringLiteral("mkfifo");
    if (kind == QLatin1String("zero"))
        return ::symlink("/dev/zero", entry.constData()) == 0 ? QString()
                                                              : QStringLiteral("symlink");
    if (kind == QLatin1String("fifolink") && ::mkfifo(target.constData(), 0600) != 0)
        return QStringLiteral("mkfifo");
    if (kind == QLatin1String("device")
        && ::mknod(target.constData(), S_IFCHR | 0600, makedev(1, 5)) != 0)
        return QStringLiteral("mknod");
    if (kind == QLatin1String("filelink") && !writeFile(QFile::decodeName(target), content))
        return QStringLiteral("write");
    return ::symlink(target.constData(), entry.constData()) == 0 ? QString()
                                                                 : QStringLiteral("symlink");
}

bool devZeroIsADevice()
{
    struct stat zero;
    return ::stat("/dev/zero", &zero) == 0 && S_ISCHR(zero.st_mode);
}
