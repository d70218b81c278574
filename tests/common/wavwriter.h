#ifndef WAVWRITER_H
#define WAVWRITER_H

#include <QByteArray>
#include <QString>

// Builds WAV files with the canonical 44-byte header for the sound tests.
struct WavFormat
{
    bool bigEndian = false; // RIFX instead of RIFF
    int bits = 8;
    int channels = 1;
    int sampleRate = 8000;
    int frames = 800;
    int audioFormat = 1; // 1: PCM
};

class WavWriter
{
public:
    static QByteArray build(const WavFormat &format);
    static bool write(const QString &path, const WavFormat &format);
};

#endif // WAVWRITER_H
