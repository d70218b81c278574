#ifndef QZATBYTEFIELD_H
#define QZATBYTEFIELD_H

#include <QByteArray>
#include <QString>

// Big-endian fields of the reader's frames, as the host side reads and writes them, and the
// hex texts the traces show. Reads are bounds-checked: a field that runs past the end of
// the bytes reads as 0 with ok false. (The simulated reader has its own, on purpose.)
class QzatByteField
{
public:
    // size bytes (1 to 8) from offset on.
    static quint64 read(const QByteArray &bytes, int offset, int size, bool *ok = nullptr);
    static quint16 read16(const QByteArray &bytes, int offset, bool *ok = nullptr)
    {
        return quint16(read(bytes, offset, 2, ok));
    }
    static quint32 read24(const QByteArray &bytes, int offset, bool *ok = nullptr)
    {
        return quint32(read(bytes, offset, 3, ok));
    }
    static quint32 read32(const QByteArray &bytes, int offset, bool *ok = nullptr)
    {
        return quint32(read(bytes, offset, 4, ok));
    }
    static quint64 read64(const QByteArray &bytes, int offset, bool *ok = nullptr)
    {
        return read(bytes, offset, 8, ok);
    }

    // The low size bytes (1 to 8) of value, most significant first.
    static QByteArray bytes(quint64 value, int size);
    static void append16(QByteArray &bytes, quint16 value) { append(bytes, value, 2); }
    static void append24(QByteArray &bytes, quint32 value) { append(bytes, value, 3); }
    static void append32(QByteArray &bytes, quint32 value) { append(bytes, value, 4); }
    static void append(QByteArray &bytes, quint64 value, int size);

    // Lower-case hex digits without separators ("0aff").
    static QString hex(const QByteArray &bytes);
    // value in lower-case hex, zero-padded to digits ("000000ff").
    static QString hex(quint64 value, int digits);
};

#endif // QZATBYTEFIELD_H
