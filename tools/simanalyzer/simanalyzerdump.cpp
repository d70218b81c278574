/*
 * Builds the value dump in memory: build lays trace and text into a zeroed buffer and adds the
 * checksum, and carrierTrace supplies a repeatable trace to feed it.
 */
#include "simanalyzerdump.h"

#include <QtGlobal>

QByteArray SimAnalyzerDump::build(const QByteArray &values, const QByteArray &text)
{
    QByteArray dump(Size, '\0');
    // Each replace takes out as many bytes as it puts in, so the fixed offsets stay valid.
    dump.replace(0, qMin(values.size(), int(ValueCount)), values.left(ValueCount));
    dump.replace(TextOffset, qMin(text.size(), int(TextLength)), text.left(TextLength));
    const quint32 sum = checksum(dump.left(ValueCount));
    dump[2044] = char(sum >> 16);
    dump[2045] = char(sum >> 8);
    dump[2046] = char(sum);
    return dump;
}

QByteArray SimAnalyzerDump::carrierTrace()
{
    QByteArray values(ValueCount, '\0');
    quint32 noise = 12345;
    for (int i = 0; i < ValueCount; ++i) {
        noise = noise * 1103515245u + 12345u;
        const int distance = qAbs(i - ValueCount / 2);
        // The floor is 60 to 66; the carrier peaks at 215 and is still 98 at distance 39.
        int level = 60 + int((noise >> 16) % 7);
        if (distance < 40)
            level = qMax(level, 215 - distance * 3);
        values[i] = char(level);
    }
    return values;
}

quint32 SimAnalyzerDump::checksum(const QByteArray &values)
{
    quint32 sum = 0;
    for (char c : values)
        sum += quint8(c);
    return sum;
}
