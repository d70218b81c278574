/*
 * Builds update images in memory and writes them to disk; the bytes depend on size and seed alone,
 * so two builds with the same arguments are identical.
 */
#include "simpvnimage.h"

#include <QFile>

namespace {

// xorshift32: cheap and the same on every platform.
quint32 nextRandom(quint32 &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void appendBigEndian(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

} // namespace

QByteArray SimPvnImage::build(int fileSize, quint32 seed)
{
    const int dataSize = qMax(0, fileSize - DataOffset);
    // Xorshift never leaves zero, so seed 0 is replaced by 1 and gives the same image as seed 1.
    quint32 state = seed ? seed : 1;
    QByteArray data(dataSize, Qt::Uninitialized);
    quint32 sum = 0;
    for (int i = 0; i < dataSize; ++i) {
        data[i] = char(nextRandom(state) & 0xFF);
        sum += quint8(data.at(i));
    }

    QByteArray file;
    file.reserve(DataOffset + dataSize);
    file.append("PVN");
    file.append(char(0x01));
    appendBigEndian(file, quint32(dataSize));
    appendBigEndian(file, sum);
    for (int i = 0; i < StartBlockSize; ++i)
        file.append(char(0xA0 + (i % 16)));
    file.append(data);
    // fileSize 70 gives 65 + 5 data bytes and is kept whole; fileSize 20 leaves the header and 8
    // start block bytes.
    file.truncate(qMax(0, fileSize));
    return file;
}

bool SimPvnImage::write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size() && file.flush();
}
