#ifndef SIMPVNIMAGE_H
#define SIMPVNIMAGE_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Firmware image files (.pvn) for the simulated boot loader: a 12-byte header ("PVN", a
// version byte, the data size and a checksum of the data, both big-endian), a 53-byte start
// block and pseudo-random data, all reproducible from the seed. The update exchange reads
// no field of it; the fields only make dumps readable.
class SimPvnImage
{
public:
    enum : int { HeaderSize = 12, StartBlockSize = 53, DataOffset = 65 };

    // Exactly fileSize bytes; sizes below 65 are the first bytes of a complete file.
    static QByteArray build(int fileSize, quint32 seed = 1);
    // Writes bytes to path; false when the file cannot be written whole.
    static bool write(const QString &path, const QByteArray &bytes);
};

#endif // SIMPVNIMAGE_H
