#include "soundplayer.h"

#include "soundformat.h"
#include "soundplayerprivate.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>

#include <utility>

SoundPlayer::SoundPlayer(QObject *parent)
    : QThread(parent)
{
    start(QThread::InheritPriority);
    // setFiles() asks for the default device: by then the plugin must have been loaded there.
    if (isRunning())
        m_audioLoaded.acquire();
}

SoundPlayer::~SoundPlayer()
{
    stop();
}

void SoundPlayer::stop()
{
    quit();
    // The thread body releases the worker and its outputs before it ends.
    wait();
}

bool SoundPlayer::setFiles(const QStringList &paths)
{
    QVector<Entry> entries;
    entries.reserve(paths.size());
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    for (const QString &path : paths) {
        entries.append(Entry());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const SoundFormat sound(&file);
        if (!device.isNull() && device.isFormatSupported(sound.format()))
            entries.last() =
                    Entry{path, sound.format(), sound.headerLength(), sound.samplesLength()};
    }
    QMutexLocker lock(&m_entriesLock);
    m_entries = entries;
    return true;
}

SoundPlayer::Entry SoundPlayer::entry(int index) const
{
    QMutexLocker lock(&m_entriesLock);
    return index >= 0 && index < m_entries.size() ? m_entries.at(index) : Entry();
}

int SoundPlayer::entryCount() const
{
    QMutexLocker lock(&m_entriesLock);
    return m_entries.size();
}

bool SoundPlayer::isReady() const
{
    QMutexLocker lock(&m_workerLock);
    return m_worker != nullptr;
}

void SoundPlayer::play(int index)
{
    QMutexLocker lock(&m_workerLock);
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, "_q_play", Qt::QueuedConnection, Q_ARG(int, index));
}

void SoundPlayer::run()
{
    // Loads the audio plugin unless an earlier player did: its sound-server connection lives
    // in the thread that loaded it.
    QAudioDeviceInfo::defaultOutputDevice();
    m_audioLoaded.release();
    auto *worker = new SoundPlayerPrivate(this);
    {
        QMutexLocker lock(&m_workerLock);
        m_worker = worker;
    }
    exec();
    {
        QMutexLocker lock(&m_workerLock);
        m_worker = nullptr;
    }
    delete worker;
    // The outputs released before the end go too, here, before the thread does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

SoundSamples::SoundSamples(const QString &path, qint64 start, qint64 length,
                           QAtomicInt *feeding)
    : m_file(path)
    , m_start(start)
    , m_length(length)
    , m_feeding(feeding)
{
}

SoundSamples::~SoundSamples()
{
    fed();
}

bool SoundSamples::open(OpenMode mode)
{
    if (mode != ReadOnly || !m_file.open(QIODevice::ReadOnly) || !m_file.seek(m_start)
        || !QIODevice::open(ReadOnly | Unbuffered))
        return false;
    m_counted = true;
    m_feeding->ref();
    if (m_length == 0)
        fed();
    return true;
}

void SoundSamples::fed()
{
    if (std::exchange(m_counted, false))
        m_feeding->deref();
}

bool SoundSamples::seek(qint64 pos)
{
    return pos >= 0 && pos <= m_length && QIODevice::seek(pos) && m_file.seek(m_start + pos);
}

qint64 SoundSamples::readData(char *data, qint64 maxSize)
{
    const qint64 read = m_file.read(data, qMin(maxSize, m_length - pos()));
    if (read >= 0 && pos() + read >= m_length)
        fed();
    return read;
}

qint64 SoundSamples::writeData(const char *, qint64)
{
    return -1;
}

namespace {

// Time allowed beyond the sound and its buffer before an output is stopped.
const qint64 PlayedOutMarginUSecs = 1000000;
// Beyond the sound, more than the audio plugin reads at once; the sound server caps the whole.
const qint64 BufferRoomUSecs = 100000;
const qint64 MaxBufferBytes = 16 * 1024 * 1024;

} // namespace

SoundPlayerPrivate::SoundPlayerPrivate(SoundPlayer *player)
    : m_player(player)
{
    m_watchdog.setInterval(50);
    connect(&m_watchdog, &QTimer::timeout, this, &SoundPlayerPrivate::_q_checkPlayedOut);
}

SoundPlayerPrivate::~SoundPlayerPrivate()
{
    // Deleting an output runs the audio plugin's event loop, which can fire the watchdog:
    // nothing may still be listed by then.
    m_watchdog.stop();
    const auto outputs = std::exchange(m_outputs, {});
    m_timings.clear();
    m_playedOut.clear();
    for (auto it = outputs.begin(); it != outputs.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->stop();
        delete it.key();
        delete it.value();
    }
    m_player->m_active.storeRelease(0);
}

void SoundPlayerPrivate::_q_play(int index)
{
    const SoundPlayer::Entry entry = m_player->entry(index);
    auto *samples = new SoundSamples(entry.path, entry.headerLength, entry.samplesLength,
                                     &m_player->m_feeding);
    if (entry.path.isNull() || m_outputs.size() > SoundPlayer::ActiveOutputLimit
        || !samples->open(QIODevice::ReadOnly)) {
        delete samples;
        emit m_player->requestHandled(index, entry.path, false);
        return;
    }
    auto *output = new QAudioOutput(entry.format);
    // The audio plugin reports an underrun from the sound server's own thread: such a report
    // is queued to this thread, the others arrive at once. The output is only named, never
    // dereferenced, until it is found among the outputs still playing.
    connect(output, &QAudioOutput::stateChanged, this,
            [this, output](QAudio::State) { outputStateChanged(output); });
    m_outputs.insert(output, samples);
    m_player->m_active.storeRelease(m_outputs.size());
    // All of the sound fits in the output's buffer, so it is handed over at the start, with
    // room for one more of the plugin's reads: it reads only while a whole period is free, and
    // the sound starts only once all of it is there.
    const qint64 room = entry.format.bytesForDuration(BufferRoomUSecs);
    output->setBufferSize(int(qMin<qint64>(entry.samplesLength + room, MaxBufferBytes)));
    output->start(samples);
    if (m_outputs.contains(output)) {
        Timing &timing = m_timings[output];
        timing.started.start();
        timing.soundUSecs = entry.format.durationForBytes(entry.samplesLength);
        timing.playUSecs = timing.soundUSecs + entry.format.durationForBytes(output->bufferSize())
                + PlayedOutMarginUSecs;
        m_watchdog.start();
    }
    // An output that fails at once has already stopped and been released.
    emit m_player->requestHandled(index, entry.path, m_outputs.contains(output));
}

void SoundPlayerPrivate::outputStateChanged(QAudioOutput *output)
{
    const auto it = m_outputs.constFind(output);
    if (it == m_outputs.constEnd())
        return;
    // A queued report may be stale: the output's state now is what counts.
    // Idle once the sound's time is over, its stream still there: everything was played (all
    // of it was handed over at the start, so an underrun before that time, as at the start of
    // a busy machine, is not the end and the output goes on; a dropped stream's room reads as
    // -1). Stopped: the output gave up (an error, a lost server) or the watchdog stopped it;
    // it would otherwise keep counting against the limit for good.
    const QAudio::State state = output->state();
    const auto timing = m_timings.constFind(output);
    const bool soundTimeOver = timing != m_timings.constEnd()
            && timing->started.nsecsElapsed() / 1000 >= timing->soundUSecs;
    if (state == QAudio::IdleState && it.value()->atEnd() && soundTimeOver
        && output->bytesFree() >= 0)
        release(output, true);
    else if (state == QAudio::StoppedState)
        release(output, m_playedOut.contains(output));
}

void SoundPlayerPrivate::release(QAudioOutput *output, bool completed)
{
    SoundSamples *samples = m_outputs.take(output);
    m_timings.remove(output);
    m_playedOut.remove(output);
    if (m_outputs.isEmpty())
        m_watchdog.stop();
    m_player->m_active.storeRelease(m_outputs.size());
    const QString path = samples->path();
    output->disconnect(this);
    // Stopped before it goes: the plugin's destructor runs this thread's events, among them
    // a feed it queued for itself, which would write to its released stream unless the
    // output is stopped.
    output->stop();
    output->deleteLater();
    samples->deleteLater();
    emit m_player->soundEnded(path, completed);
}

void SoundPlayerPrivate::_q_checkPlayedOut()
{
    const auto outputs = m_outputs.keys();
    for (QAudioOutput *output : outputs) {
        const auto timing = m_timings.constFind(output);
        if (timing == m_timings.constEnd()
            || timing->started.nsecsElapsed() / 1000 < timing->playUSecs)
            continue;
        // All of it was handed over at the start: it played unless the server dropped its
        // stream, whose free room then reads as -1.
        const bool completed = m_outputs.value(output)->atEnd() && output->bytesFree() >= 0;
        if (completed)
            m_playedOut.insert(output);
        output->stop(); // reports the stopped state, which releases it
        if (m_outputs.contains(output))
            release(output, completed);
    }
}
