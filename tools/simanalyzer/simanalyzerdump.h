#ifndef SIMANALYZERDUMP_H
#define SIMANALYZERDUMP_H

#include <QByteArray>

// The analyzer's 2048-byte value dump: 2001 trace bytes, a text field at 2016 and the
// 24-bit sum of the trace bytes at 2044, high byte first.
class SimAnalyzerDump
{
public:
    enum : int { Size = 2048, ValueCount = 2001, TextOffset = 2016, TextLength = 10 };

    // values is cut or zero-filled to ValueCount bytes, text to TextLength bytes.
    static QByteArray build(const QByteArray &values, const QByteArray &text);
    // A carrier in the middle of the span above a slightly noisy floor.
    static QByteArray carrierTrace();
    static quint32 checksum(const QByteArray &values);
};

#endif // SIMANALYZERDUMP_H
