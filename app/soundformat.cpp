/*
 * Finds out how a sound file is to be played: its sample format, where the samples start and how
 * many of their bytes to use. The constructor starts from the default format, and readWaveHeader()
 * replaces it only after every check has passed, so a refused header leaves the default and offset
 * 0. The length is then limited by the file and by the data size the header names.
 */
#include "soundformat.h"

#include <QFile>
#include <QtEndian>

namespace {

const int WaveHeaderLength = 44;

// What a file without an accepted header is played as.
QAudioFormat defaultFormat()
{
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleSize(8);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

} // namespace

SoundFormat::SoundFormat(QFile *file)
    : m_format(defaultFormat())
{
    if (file && file->fileName().endsWith(QLatin1String("wav"), Qt::CaseInsensitive)
        && readWaveHeader(file))
        m_headerLength = WaveHeaderLength;
    if (!file)
        return;
    qint64 length = qMax<qint64>(0, file->size() - m_headerLength);
    if (m_dataLength >= 0)
        length = qMin(length, m_dataLength);
    const int frame = m_format.bytesPerFrame();
    // Rounded down to whole frames: 1003 bytes of 16-bit stereo, 4 bytes a frame, become 1000. A
    // header naming zero channels makes the frame 0, which yields no samples instead of a division
    // by zero.
    m_samplesLength = frame > 0 ? length / frame * frame : 0;
}

bool SoundFormat::readWaveHeader(QFile *file)
{
    if (!file->isSequential() && !file->seek(0))
        return false;
    const QByteArray header = file->read(WaveHeaderLength);
    if (header.size() < WaveHeaderLength)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());

    // RIFX is the big-endian form of RIFF; the flag decides how the header's numbers are read and
    // the samples' byte order.
    const bool bigEndian = header.startsWith("RIFX");
    if ((!bigEndian && !header.startsWith("RIFF")) || header.mid(8, 4) != "WAVE"
        || header.mid(12, 4) != "fmt ")
        return false;

    auto u16 = [&](int at) {
        return bigEndian ? qFromBigEndian<quint16>(bytes + at)
                         : qFromLittleEndian<quint16>(bytes + at);
    };
    auto u32 = [&](int at) {
        return bigEndian ? qFromBigEndian<quint32>(bytes + at)
                         : qFromLittleEndian<quint32>(bytes + at);
    };
    if (u16(20) != 1)
        return false;
    const int bits = u16(34);
    if (bits != 8 && bits != 16)
        return false;

    QAudioFormat format;
    format.setChannelCount(u16(22));
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleRate(int(u32(24)));
    format.setSampleSize(bits);
    format.setByteOrder(bigEndian ? QAudioFormat::BigEndian : QAudioFormat::LittleEndian);
    // WAV keeps 8-bit samples unsigned and 16-bit ones signed. Read as signed, the 8-bit silence
    // level 128 would become -128.
    format.setSampleType(bits == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt);
    m_format = format;
    if (header.mid(36, 4) == "data")
        m_dataLength = u32(40);
    return true;
}
