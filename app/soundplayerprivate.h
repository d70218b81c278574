#ifndef SOUNDPLAYERPRIVATE_H
#define SOUNDPLAYERPRIVATE_H

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimer>

class QAudioOutput;
class SoundPlayer;

// The samples of one sound as its output reads them: whole frames of the data only. The audio
// plugin fails a write that ends inside a frame and then keeps its sound-server lock for good,
// which hangs every later sound and the process's end.
class SoundSamples : public QIODevice
{
    Q_OBJECT
public:
    // feeding counts the open samples not yet read to their end.
    SoundSamples(const QString &path, qint64 start, qint64 length, QAtomicInt *feeding);
    ~SoundSamples() override;

    bool open(OpenMode mode) override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }
    bool seek(qint64 pos) override;
    QString path() const { return m_file.fileName(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    void fed();

    QFile m_file;
    qint64 m_start;
    qint64 m_length;
    QAtomicInt *m_feeding;
    bool m_counted = false;
};

// The player thread's worker: owns the outputs now playing and their samples.
class SoundPlayerPrivate : public QObject
{
    Q_OBJECT
public:
    explicit SoundPlayerPrivate(SoundPlayer *player);
    ~SoundPlayerPrivate() override;

private slots:
    void _q_play(int index);
    void _q_checkPlayedOut();

private:
    void outputStateChanged(QAudioOutput *output);
    void release(QAudioOutput *output, bool completed);

    friend class SoundPlayer;
    SoundPlayer *m_player;
    QMap<QAudioOutput *, SoundSamples *> m_outputs;

    // No output plays longer than its sound and its buffer: a sound shorter than the output's
    // first write never reports the idle state, and an output whose stream the sound server
    // killed stays active without playing. Either is stopped once that time has passed.
    struct Timing
    {
        QElapsedTimer started;
        qint64 soundUSecs = 0; // an idle output is done only after this
        qint64 playUSecs = 0;
    };
    QHash<QAudioOutput *, Timing> m_timings;
    QSet<QAudioOutput *> m_playedOut;
    QTimer m_watchdog;
};

#endif // SOUNDPLAYERPRIVATE_H
