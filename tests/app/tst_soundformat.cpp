/*
 * Checks how SoundFormat reads a WAV header and how many bytes of samples it finds in a file. The
 * _data() slots build file contents in memory with WavWriter, some of them then cut, extended or
 * altered, and store the expected results beside them. For each row the matching test writes the
 * content into a temporary folder, reopens the file for reading and hands it to a SoundFormat. The
 * last test covers a file whose read position has already moved.
 */
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "soundformat.h"
#include "wavwriter.h"

// Reads the WAV header of generated files; no audio device involved.
class TestSoundFormat : public QObject
{
    Q_OBJECT
private slots:
    void header_data();
    void header();
    void samples_data();
    void samples();
    void notSeekedBack();

private:
    // Writes content into file, then opens it for reading.
    static bool holding(QFile &file, const QByteArray &content)
    {
        // The byte count is compared because a short write would leave a truncated file, and the
        // row would then test something else.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        // Closing flushes the buffered bytes and must come before the reopening, as open() fails
        // on a file that is already open.
        file.close();
        return file.open(QIODevice::ReadOnly);
    }

    QTemporaryDir m_dir;
};

void TestSoundFormat::header_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("byteOrder");
    QTest::addColumn<int>("sampleType");

    const int le = QAudioFormat::LittleEndian, be = QAudioFormat::BigEndian;
    const int u = QAudioFormat::UnSignedInt, s = QAudioFormat::SignedInt;
    // One object serves the four accepted rows and keeps its changes from row to row, which is why
    // the last two both expect big-endian samples.
    WavFormat format;
    QTest::newRow("RIFF 8-bit mono")
            << "a.wav" << WavWriter::build(format) << true << 8000 << 1 << 8 << le << u;
    format.bits = 16;
    format.channels = 2;
    format.sampleRate = 44100;
    QTest::newRow("RIFF 16-bit stereo")
            << "b.wav" << WavWriter::build(format) << true << 44100 << 2 << 16 << le << s;
    format.bigEndian = true;
    QTest::newRow("RIFX 16-bit stereo")
            << "c.wav" << WavWriter::build(format) << true << 44100 << 2 << 16 << be << s;
    QTest::newRow("upper-case suffix")
            << "D.WAV" << WavWriter::build(format) << true << 44100 << 2 << 16 << be << s;

    // Refused headers keep the default: 22050 Hz, mono, 8-bit signed.
    const auto refused = [&](const char *row, const char *name, const QByteArray &content) {
        QTest::newRow(row) << name << content << false << 22050 << 1 << 8 << le << s;
    };
    WavFormat wide;
    wide.bits = 24;
    refused("24 bits", "e.wav", WavWriter::build(wide));
    WavFormat floats;
    floats.audioFormat = 3;
    refused("format 3", "f.wav", WavWriter::build(floats));
    // One byte less than the 44 of a complete header.
    refused("43 bytes", "g.wav", WavWriter::build(WavFormat()).left(43));
    refused("empty", "h.wav", QByteArray());
    QByteArray other = WavWriter::build(WavFormat());
    // Replacing four bytes by four keeps all offsets: chunk id at 0, form type at 8, format chunk
    // id at 12. Each of these rows spoils just one of them.
    other.replace(0, 4, "RIFY");
    refused("chunk id", "i.wav", other);
    QByteArray form = WavWriter::build(WavFormat());
    form.replace(8, 4, "WAVX");
    refused("form type", "j.wav", form);
    QByteArray fmt = WavWriter::build(WavFormat());
    fmt.replace(12, 4, "data");
    refused("format chunk id", "k.wav", fmt);
    // Only files named like WAV files are read at all.
    refused("other name", "l.raw", WavWriter::build(WavFormat()));
}

void TestSoundFormat::header()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);
    QFile file(m_dir.filePath(name));
    QVERIFY(holding(file, content));

    const SoundFormat sound(&file);
    // A refused header has length 0, so the file counts as samples from its first byte.
    QCOMPARE(sound.headerLength(), accepted ? 44 : 0);
    const QAudioFormat format = sound.format();
    QTEST(format.sampleRate(), "rate");
    QTEST(format.channelCount(), "channels");
    QTEST(format.sampleSize(), "bits");
    QTEST(int(format.byteOrder()), "byteOrder");
    QTEST(int(format.sampleType()), "sampleType");
    QCOMPARE(format.codec(), QStringLiteral("audio/pcm"));
}

void TestSoundFormat::samples_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("length");

    const auto wav = [](int bits, int channels, int frames) {
        WavFormat format;
        format.bits = bits;
        format.channels = channels;
        format.frames = frames;
        return WavWriter::build(format);
    };
    QTest::newRow("the data chunk") << "a.wav" << wav(8, 1, 800) << qint64(800);
    // The added byte is half a 16-bit frame and does not count: 801 frames of 2 bytes make 1602.
    QTest::newRow("a file ending inside a frame")
            << "b.wav" << wav(16, 1, 801) + QByteArray(1, '\0') << qint64(1602);
    // 400 frames of 4 bytes make 1600. The 11 bytes behind them are an id, the size 3 and three
    // bytes of content; the length is given because the literal contains null bytes.
    QTest::newRow("a chunk after the data")
            << "c.wav" << wav(16, 2, 400) + QByteArray("LIST\x03\0\0\0abc", 11) << qint64(1600);
    // Of 200 sample bytes 197 are left: 98 whole frames and one odd byte, so 196 count.
    QTest::newRow("a data chunk cut short") << "d.wav" << wav(16, 1, 100).left(44 + 197)
                                            << qint64(196);
    QByteArray unnamed = wav(8, 1, 800) + "tail";
    // The data chunk's id lies at offset 36. With another id there, the four bytes of "tail" count
    // as well: 800 + 4.
    unnamed.replace(36, 4, "fact");
    QTest::newRow("no data chunk named: to the end") << "e.wav" << unnamed << qint64(804);
    // Played from its first byte as 8-bit mono.
    QTest::newRow("no header") << "f.raw" << wav(16, 1, 801) << qint64(44 + 1602);
}

void TestSoundFormat::samples()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFile file(m_dir.filePath(name));
    QVERIFY(holding(file, content));
    QTEST(SoundFormat(&file).samplesLength(), "length");
}

void TestSoundFormat::notSeekedBack()
{
    // A file read past its header is read again from its start.
    QFile file(m_dir.filePath(QStringLiteral("m.wav")));
    QVERIFY(holding(file, WavWriter::build(WavFormat())));
    // Asks for more than the 44 header bytes, so a SoundFormat reading on from here would miss the
    // header.
    file.read(50);
    QCOMPARE(SoundFormat(&file).headerLength(), 44);
}

QTEST_GUILESS_MAIN(TestSoundFormat)
#include "tst_soundformat.moc"
