// The parts of the file layer that are the same on every platform.
#include "qzatsettingsfile.h"

#include "qzattracemodule.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>

namespace {

// The entry itself gets the new name, whatever it is; nothing is opened. (The framework's
// rename falls back to copying the content, which would open a FIFO or a device.)
bool renameEntry(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

bool QzatSettingsFile::setAside(const QString &path, const QString &module)
{
    const QString target = path + QStringLiteral(".damaged-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    if (renameEntry(path, target)) {
        QzatTraceModule::warningStatic(
                module,
                QStringLiteral("Damaged settings file %1 set aside as %2").arg(path, target));
        return true;
    }
    const bool removed = QFile::remove(path);
    QzatTraceModule::warningStatic(
            module,
            QStringLiteral("Damaged settings file %1 could not be "
                           "renamed; %2")
                    .arg(path,
                         removed ? QStringLiteral("removed") : QStringLiteral("left in place")));
    return removed;
}
