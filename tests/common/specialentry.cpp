/*
 * Creates unusual directory entries with plain POSIX calls and reports a failure as a short word
 * for the step that failed. makeSpecialEntry first makes whatever a link should point at, then all
 * linked kinds share the one symlink call at its end. specialEntryUnavailable tries makeZeroNode
 * out in a temporary folder, so that a test can skip before it asks for such an entry.
 */
#include "specialentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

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

bool makeZeroNode(const QString &path)
{
    // The numbers of the zero device: reading gives zeros without end, writing is taken.
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0;
}

QString makeSpecialEntry(const QString &kind, const QString &path, const QByteArray &content)
{
    const QByteArray entry = QFile::encodeName(path);
    const QByteArray target = entry + ".target";
    QDir().mkpath(QFileInfo(path).path());
    if (kind == QLatin1String("file"))
        return writeFile(path, content) ? QString() : QStringLiteral("write");
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(entry.constData(), 0600) == 0 ? QString() : QStringLiteral("mkfifo");
    // For the linked kinds the condition itself makes the target and holds just when that fails,
    // so success falls through to the symlink. "dangling" matches none of these tests and gets its
    // link without a target.
    if (kind == QLatin1String("fifolink") && ::mkfifo(target.constData(), 0600) != 0)
        return QStringLiteral("mkfifo");
    if (kind == QLatin1String("zero") && !makeZeroNode(QFile::decodeName(target)))
        return QStringLiteral("mknod");
    if (kind == QLatin1String("filelink") && !writeFile(QFile::decodeName(target), content))
        return QStringLiteral("write");
    return ::symlink(target.constData(), entry.constData()) == 0 ? QString()
                                                                 : QStringLiteral("symlink");
}

QString specialEntryUnavailable(const QString &kind)
{
    if (kind != QLatin1String("zero"))
        return QString();
    // A static is initialised once per process: the first "zero" query runs the trial mknod, later
    // ones reuse its answer.
    static const QString why = [] {
        QTemporaryDir dir;
        if (makeZeroNode(dir.filePath(QStringLiteral("node"))))
            return QString();
        return QStringLiteral("a device node of the test's own cannot be made here (mknod: %1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }();
    return why;
}

bool targetIsADevice(const QString &path)
{
    // lstat does not follow links, so a symlink at this place gives false, as does a missing
    // entry.
    struct stat node;
    return ::lstat(QFile::encodeName(path + QStringLiteral(".target")).constData(), &node) == 0
            && S_ISCHR(node.st_mode);
}
