#ifndef SOUNDFORMAT_H
#define SOUNDFORMAT_H

#include <QAudioFormat>

class QFile;

// The audio format of a WAV file, read from its canonical 44-byte header.
class SoundFormat
{
public:
    explicit SoundFormat(QFile *file);

    QAudioFormat format() const { return m_format; }
    // Where the samples start: 44 after an accepted header, 0 otherwise.
    int headerLength() const { return m_headerLength; }

private:
    bool readWaveHeader(QFile *file);

    QAudioFormat m_format;
    int m_headerLength = 0;
};

#endif // SOUNDFORMAT_H
