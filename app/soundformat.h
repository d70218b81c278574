#ifndef SOUNDFORMAT_H
#define SOUNDFORMAT_H

#include <QAudioFormat>

class QFile;

// The audio format of a WAV file, read from its canonical 44-byte header, and where its samples
// lie.
class SoundFormat
{
public:
    explicit SoundFormat(QFile *file);

    QAudioFormat format() const { return m_format; }
    // Where the samples start: 44 after an accepted header, 0 otherwise.
    int headerLength() const { return m_headerLength; }
    // The bytes of whole frames after the header, up to the end of the data chunk the header
    // names, else to the end of the file: a chunk after the samples is not sound, and an output
    // must never be handed part of a frame.
    qint64 samplesLength() const { return m_samplesLength; }

private:
    bool readWaveHeader(QFile *file);

    QAudioFormat m_format;
    int m_headerLength = 0;
    qint64 m_samplesLength = 0;
    qint64 m_dataLength = -1; // as the header names it; -1: to the end of the file
};

#endif // SOUNDFORMAT_H
