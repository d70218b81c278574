#include "wavwriter.h"

#include <QFile>
#include <QtEndian>
#include <QtMath>

namespace {

void put16(QByteArray &out, bool big, quint16 v)
{
    uchar b[2];
    big ? qToBigEndian(v, b) : qToLittleEndian(v, b);
    out.append(reinterpret_cast<const char *>(b), 2);
}

void put32(QByteArray &out, bool big, quint32 v)
{
    uchar b[4];
    big ? qToBigEndian(v, b) : qToLittleEndian(v, b);
    out.append(reinterpret_cast<const char *>(b), 4);
}

} // namespace

QByteArray WavWriter::build(const WavSpec &spec)
{
    const int bytesPerSample = spec.bits / 8 > 0 ? spec.bits / 8 : 1;
    const quint32 dataSize = quint32(spec.frames) * spec.channels * bytesPerSample;
    QByteArray out;
    out.append(spec.bigEndian ? "RIFX" : "RIFF");
    put32(out, spec.bigEndian, 36 + dataSize);
    out.append("WAVE");
    out.append("fmt ");
    put32(out, spec.bigEndian, 16);
    put16(out, spec.bigEndian, quint16(spec.audioFormat));
    put16(out, spec.bigEndian, quint16(spec.channels));
    put32(out, spec.bigEndian, quint32(spec.sampleRate));
    put32(out, spec.bigEndian, quint32(spec.sampleRate) * spec.channels * bytesPerSample);
    put16(out, spec.bigEndian, quint16(spec.channels * bytesPerSample));
    put16(out, spec.bigEndian, quint16(spec.bits));
    out.append("data");
    put32(out, spec.bigEndian, dataSize);
    // A quiet 440 Hz tone.
    for (int i = 0; i < spec.frames; ++i) {
        const double s = 0.2 * qSin(2 * M_PI * 440.0 * i / spec.sampleRate);
        for (int c = 0; c < spec.channels; ++c) {
            if (spec.bits == 16)
                put16(out, spec.bigEndian, quint16(qint16(s * 32767)));
            else
                out.append(char(uchar(128 + int(s * 127))));
        }
    }
    return out;
}

bool WavWriter::write(const QString &path, const WavSpec &spec)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(build(spec)) >= 0;
}
