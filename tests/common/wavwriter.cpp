/*
 * Builds a WAV file in memory, a 44-byte header followed by a sine tone, and writes it out.
 * Numbers wider than a byte go through put16 and put32, so bigEndian switches header and samples
 * together.
 */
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

QByteArray WavWriter::build(const WavFormat &format)
{
    // Integer division gives 0 below 8 bits, so one byte is the minimum: 16 bits give 2, 4 bits
    // give 1.
    const int bytesPerSample = format.bits / 8 > 0 ? format.bits / 8 : 1;
    const quint32 dataSize = quint32(format.frames) * format.channels * bytesPerSample;
    QByteArray out;
    out.append(format.bigEndian ? "RIFX" : "RIFF");
    // The size leaves out the first 8 bytes, so the header adds 44 - 8 = 36: 100 stereo frames of
    // 16 bits are 400 data bytes and give 436.
    put32(out, format.bigEndian, 36 + dataSize);
    out.append("WAVE");
    out.append("fmt ");
    put32(out, format.bigEndian, 16);
    put16(out, format.bigEndian, quint16(format.audioFormat));
    put16(out, format.bigEndian, quint16(format.channels));
    put32(out, format.bigEndian, quint32(format.sampleRate));
    put32(out, format.bigEndian, quint32(format.sampleRate) * format.channels * bytesPerSample);
    put16(out, format.bigEndian, quint16(format.channels * bytesPerSample));
    put16(out, format.bigEndian, quint16(format.bits));
    out.append("data");
    put32(out, format.bigEndian, dataSize);
    // A quiet 440 Hz tone.
    for (int i = 0; i < format.frames; ++i) {
        const double s = 0.2 * qSin(2 * M_PI * 440.0 * i / format.sampleRate);
        for (int c = 0; c < format.channels; ++c) {
            // 16-bit samples are signed around 0, 8-bit ones unsigned around 128; at amplitude 0.2
            // the latter stay between 103 and 153.
            if (format.bits == 16)
                put16(out, format.bigEndian, quint16(qint16(s * 32767)));
            else
                out.append(char(uchar(128 + int(s * 127))));
        }
    }
    return out;
}

bool WavWriter::write(const QString &path, const WavFormat &format)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(build(format)) >= 0;
}
