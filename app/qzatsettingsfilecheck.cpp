/*
 * Searches a file for a marker in 64 KiB reads, stopping at the first hit.
 */
#include "qzatsettingsfilecheck.h"

#include <QFile>

bool QzatSettingsFileCheck::hasSerializedValue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray marker("@Variant(");
    QByteArray tail;
    while (!file.atEnd()) {
        const QByteArray chunk = tail + file.read(1 << 16);
        if (chunk.contains(marker))
            return true;
        // Carries over 8 bytes, one less than the 9-byte marker, so a marker split between two
        // reads is still found.
        tail = chunk.right(marker.size() - 1);
    }
    return false;
}
