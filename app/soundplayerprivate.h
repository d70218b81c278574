#ifndef SOUNDPLAYERPRIVATE_H
#define SOUNDPLAYERPRIVATE_H

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimer>

class QAudioOutput;
class QFile;
class SoundPlayer;

// The player thread's worker: owns the outputs now playing and their files.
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
    QMap<QAudioOutput *, QFile *> m_outputs;

    // No output plays longer than its sound and its buffer: a sound shorter than the output's
    // first write never reports the idle state, and an output whose stream the sound server
    // killed stays active without playing. Either is stopped once that time has passed.
    struct Timing
    {
        QElapsedTimer started;
        qint64 playUSecs = 0;
    };
    QHash<QAudioOutput *, Timing> m_timings;
    QSet<QAudioOutput *> m_playedOut;
    QTimer m_watchdog;
};

#endif // SOUNDPLAYERPRIVATE_H
