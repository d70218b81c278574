#ifndef SOUNDPLAYER_H
#define SOUNDPLAYER_H

#include <QAtomicInt>
#include <QAudioFormat>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QVector>

class SoundPlayerPrivate;

// Plays sounds in a thread of its own, each through its own audio output, so that they may
// overlap; requests beyond the limit of active outputs are dropped. The first player of the
// process loads the audio plugin in its thread, so that the plugin's answer to a lost sound
// server (its outputs closed, its connection released) runs there, between the outputs' own
// calls, never beside them in another thread.
class SoundPlayer : public QThread
{
    Q_OBJECT
public:
    struct Entry
    {
        QString path; // null: the file cannot be played
        QAudioFormat format;
        int headerLength = 0;
        qint64 samplesLength = 0; // whole frames only
    };

    explicit SoundPlayer(QObject *parent = nullptr);
    ~SoundPlayer() override;

    // One entry per path, in order; always true.
    bool setFiles(const QStringList &paths);
    Entry entry(int index) const;
    int entryCount() const;

    // The player thread has its worker: requests made before are dropped.
    bool isReady() const;
    // Outputs now playing.
    int activeOutputs() const { return m_active.loadAcquire(); }
    // Of those, the outputs not yet handed all of their sound. Each is handed all of it at its
    // start, within what the sound server buffers: a write that meets a stream the server has
    // just dropped costs the audio plugin its lock for good, so the fewer writes, the better.
    int feedingOutputs() const { return m_feeding.loadAcquire(); }
    // Ends the thread's loop and waits for it; the outputs still playing are stopped and
    // deleted there, before it ends.
    void stop();

    static const int ActiveOutputLimit = 10;

public slots:
    void play(int index);

signals:
    // Every request, as the player thread handled it: started or dropped.
    void requestHandled(int index, const QString &path, bool started);
    // An output was released: completed when all of the sound was handed to it, otherwise
    // after an error or a stream that stopped playing.
    void soundEnded(const QString &path, bool completed);

protected:
    void run() override;

private:
    friend class SoundPlayerPrivate;

    mutable QMutex m_entriesLock; // the GUI thread replaces the entries the player reads
    QVector<Entry> m_entries;
    mutable QMutex m_workerLock;
    SoundPlayerPrivate *m_worker = nullptr;
    QAtomicInt m_active;
    QAtomicInt m_feeding;
    QSemaphore m_audioLoaded;
};

#endif // SOUNDPLAYER_H
