/*
 * Tests SoundManager and its SoundPlayer together, from files in the sound repository to sounds
 * that are played or refused. initTestCase() starts one sound server and one manager for the whole
 * class, and init() empties the repository before each test. A test writes WAV files, rescans, and
 * asks for sounds by their index. The player's answers arrive as signals, which record() collects
 * in lists that the tests wait on with the QTRY macros. The last two tests send addFileRequest
 * signals and read the answer from the arguments passed by reference.
 */
#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "pulsenullsink.h"
#include "resource.h"
#include "soundmanager.h"
#include "soundplayer.h"
#include "wavwriter.h"

// Sounds played through Qt Multimedia into a private PulseAudio daemon's null sink.
class TestSoundManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void emptyRepository();
    void namesAndIndexMapping();
    void entriesByFormat();
    void limitOfOutputs();
    void addFileRequest_data();
    void addFileRequest();
    void replaceAsked();

private:
    struct Handled
    {
        int index;
        QString path;
        bool started;
    };
    QString soundPath(const QString &name) const
    {
        return Resource::repositoryPath(Resource::Sound) + QLatin1Char('/') + name;
    }
    void rescan();
    void record(SoundPlayer *player);
    static void answerNextBox(QMessageBox::StandardButton button);

    PulseNullSink m_pulse;
    QTemporaryDir m_dir;
    SoundManager *m_manager = nullptr;
    // Answers in the order they arrived; the tests rely on this being the order of their requests
    // and look them up by position.
    QList<Handled> m_handled;
    QStringList m_ended;
    int m_completed = 0;
};

void TestSoundManager::initTestCase()
{
    QString error;
    QVERIFY2(m_pulse.start(&error), qPrintable(error));
    // Must come before Resource::create(): the repositories are located through the system-scope
    // settings, which this moves into the temporary folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_dir.path());
    Resource::create();
    m_manager = SoundManager::create();
    QVERIFY(SoundManager::instance() == m_manager);
    // The player becomes ready some time after its creation, so no test may ask for a sound before
    // this wait is over.
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->player()->isReady(), 30000);
    record(m_manager->player());
}

void TestSoundManager::cleanupTestCase()
{
    m_manager->player()->stop();
    QCOMPARE(m_manager->player()->activeOutputs(), 0);
}

void TestSoundManager::init()
{
    // Every test starts from an empty repository and no sound playing.
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->player()->activeOutputs(), 0, 30000);
    // Runs once the outputs are free. Qt Test calls init() before every data row too, so each row
    // of addFileRequest() also finds an empty repository.
    QDir(Resource::repositoryPath(Resource::Sound)).removeRecursively();
    rescan();
    m_handled.clear();
    m_ended.clear();
    m_completed = 0;
}

void TestSoundManager::rescan()
{
    // The resource's view of the folders is renewed first, then the manager builds its list of
    // sounds. Tests must call this after writing files into the repository by hand.
    Resource::instance()->initRepositories();
    QVERIFY(m_manager->rescan());
}

void TestSoundManager::record(SoundPlayer *player)
{
    // With this as context object, signals emitted on another thread are queued to the test's
    // thread. The lists therefore need no lock, but they grow only while events are processed, as
    // the QTRY macros do.
    connect(player, &SoundPlayer::requestHandled, this,
            [this](int index, const QString &path, bool started) {
                m_handled.append({index, path, started});
            });
    connect(player, &SoundPlayer::soundEnded, this, [this](const QString &path, bool completed) {
        m_ended.append(path);
        // m_ended takes every sound that ended, m_completed counts just those played to their end,
        // so comparing both shows whether one was cut off.
        m_completed += completed ? 1 : 0;
    });
}

// Must be called before the action that opens the box, since that action does not return until the
// box is closed. The timer fires inside the box's own event loop and clicks the button there.
void TestSoundManager::answerNextBox(QMessageBox::StandardButton button)
{
    QTimer::singleShot(50, [button]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // No box is open yet, so look again in another 50 ms.
            answerNextBox(button);
            return;
        }
        box->button(button)->click();
    });
}

void TestSoundManager::emptyRepository()
{
    QVERIFY(m_manager->soundNames().isEmpty());
    // Even a request that cannot be met is answered, with started false.
    m_manager->playSound(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_handled.size(), 1, 30000);
    QVERIFY(!m_handled.first().started);
}

void TestSoundManager::namesAndIndexMapping()
{
    WavFormat format;
    format.frames = 400;
    QVERIFY(WavWriter::write(soundPath("ding.wav"), format));
    QVERIFY(WavWriter::write(soundPath("beep.wav"), format));
    rescan();
    // The names come sorted, not in the order of writing: index 0 is beep.wav and index 1 is
    // ding.wav.
    QCOMPARE(m_manager->soundNames(), QStringList({"beep.wav", "ding.wav"}));

    m_manager->playSound(1);
    m_manager->playSound(0);
    // The index just past the end and a negative one are both refused, and each still gets its
    // answer.
    m_manager->playSound(2);
    m_manager->playSound(-1);
    QTRY_COMPARE_WITH_TIMEOUT(m_handled.size(), 4, 30000);
    QVERIFY(m_handled.at(0).started);
    QCOMPARE(QFileInfo(m_handled.at(0).path).fileName(), QStringLiteral("ding.wav"));
    QVERIFY(m_handled.at(1).started);
    QCOMPARE(QFileInfo(m_handled.at(1).path).fileName(), QStringLiteral("beep.wav"));
    QVERIFY(!m_handled.at(2).started);
    QVERIFY(!m_handled.at(3).started);
    // Both short sounds play to their end and free their outputs.
    QTRY_COMPARE_WITH_TIMEOUT(m_ended.size(), 2, 20000);
    QCOMPARE(m_completed, 2);
    QCOMPARE(m_manager->player()->activeOutputs(), 0);
}

void TestSoundManager::entriesByFormat()
{
    WavFormat u8;
    QVERIFY(WavWriter::write(soundPath("a_u8.wav"), u8));
    WavFormat s16;
    s16.bits = 16;
    s16.channels = 2;
    s16.sampleRate = 44100;
    QVERIFY(WavWriter::write(soundPath("b_s16.wav"), s16));
    s16.bigEndian = true;
    QVERIFY(WavWriter::write(soundPath("c_s16be.wav"), s16));
    WavFormat wide;
    wide.bits = 24;
    QVERIFY(WavWriter::write(soundPath("d_24bit.wav"), wide));
    rescan();

    SoundPlayer *player = m_manager->player();
    // The unplayable file keeps its entry, so indexes into the entries and into the names stay in
    // step.
    QCOMPARE(player->entryCount(), 4);
    QCOMPARE(player->entry(0).path, soundPath("a_u8.wav"));
    QCOMPARE(player->entry(0).headerLength, 44);
    QCOMPARE(player->entry(1).format.sampleSize(), 16);
    QCOMPARE(player->entry(1).format.sampleType(), QAudioFormat::SignedInt);
    QCOMPARE(player->entry(1).format.byteOrder(), QAudioFormat::LittleEndian);
    QCOMPARE(player->entry(2).format.byteOrder(), QAudioFormat::BigEndian);
    // A refused header falls back to 8-bit signed samples, which the sink does not take.
    QVERIFY(player->entry(3).path.isNull());

    for (int i = 0; i < 4; ++i)
        m_manager->playSound(i);
    QTRY_COMPARE_WITH_TIMEOUT(m_handled.size(), 4, 30000);
    QVERIFY(m_handled.at(0).started);
    QVERIFY(m_handled.at(1).started);
    QVERIFY(m_handled.at(2).started);
    QVERIFY(!m_handled.at(3).started);
    QTRY_COMPARE_WITH_TIMEOUT(m_ended.size(), 3, 20000);
    QCOMPARE(m_completed, 3);
}

void TestSoundManager::limitOfOutputs()
{
    WavFormat longSound;
    longSound.frames = 8000 * 120; // two minutes: still playing when the test ends
    QVERIFY(WavWriter::write(soundPath("long.wav"), longSound));
    WavFormat shortSound;
    // 800 frames at 8000 Hz last a tenth of a second, so this sound soon frees its output.
    shortSound.frames = 800;
    QVERIFY(WavWriter::write(soundPath("short.wav"), shortSound));
    rescan();
    QCOMPARE(m_manager->soundNames(), QStringList({"long.wav", "short.wav"}));

    // Ten long ones and a short one fill the eleven outputs; four more are dropped.
    for (int i = 0; i < 10; ++i)
        m_manager->playSound(0);
    m_manager->playSound(1);
    for (int i = 0; i < 4; ++i)
        m_manager->playSound(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_handled.size(), 15, 30000);
    int started = 0;
    for (const Handled &h : qAsConst(m_handled))
        started += h.started ? 1 : 0;
    QCOMPARE(started, 11);
    // Eleven started in all and none of them among the last four, so it was the first eleven
    // requests that got the outputs.
    for (int i = 11; i < 15; ++i)
        QVERIFY(!m_handled.at(i).started);

    // When the short one has ended, the next request plays again.
    QTRY_COMPARE_WITH_TIMEOUT(m_ended.size(), 1, 20000);
    QCOMPARE(QFileInfo(m_ended.first()).fileName(), QStringLiteral("short.wav"));
    QCOMPARE(m_manager->player()->activeOutputs(), 10);
    // Ten long sounds still play, so the first of these two requests takes the eleventh output and
    // the second finds none.
    m_manager->playSound(0);
    m_manager->playSound(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_handled.size(), 17, 30000);
    QVERIFY(m_handled.at(15).started);
    QVERIFY(!m_handled.at(16).started);

    // Stopping the thread releases every output still playing.
    m_manager->player()->stop();
    QCOMPARE(m_manager->player()->activeOutputs(), 0);
    // The player is shared by all tests and has to run again for those that follow. Without the
    // stop, the two-minute sounds would also outlast the 30 s that init() waits for free outputs.
    m_manager->player()->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_manager->player()->isReady(), 30000);
}

void TestSoundManager::addFileRequest_data()
{
    QTest::addColumn<QString>("file");
    // Compared letter by letter with what the manager reports.
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("result");
    QTest::newRow("absent") << "absent.wav"
                            << "The file does not exist." << false;
    QTest::newRow("folder") << "folder.wav"
                            << "The data type is not a file." << false;
    QTest::newRow("upper-case suffix") << "LOUD.WAV"
                                       << "Unkown file type." << false;
    QTest::newRow("text") << "notes.txt"
                          << "Unkown file type." << false;
    QTest::newRow("new sound") << "fresh.wav"
                               << "The sound file was successfully added to the repository."
                               << true;
}

void TestSoundManager::addFileRequest()
{
    QFETCH(QString, file);
    const QString incoming = m_dir.path() + "/incoming/";
    // A folder with a sound's suffix, so that its name alone gives no reason to refuse it. The
    // call also creates the incoming folder that the files below need.
    QDir().mkpath(incoming + "folder.wav");
    QVERIFY(WavWriter::write(incoming + "LOUD.WAV", WavFormat()));
    // Holds proper WAV content, so the refusal can only come from its name.
    QVERIFY(WavWriter::write(incoming + "notes.txt", WavFormat()));
    QVERIFY(WavWriter::write(incoming + "fresh.wav", WavFormat()));

    bool yesToAll = false, result = false;
    QString message;
    // The handler runs within the emit and writes its answer into the last three arguments, which
    // can be read right after it.
    emit Resource::instance()->addFileRequest(QFileInfo(incoming + file), yesToAll, result,
                                              message);
    QTEST(message, "message");
    QTEST(result, "result");
    // The repository gains the file exactly when the request reports success.
    QCOMPARE(m_manager->soundNames().contains(file), result);

    // A request another handler has taken is left alone.
    message = "taken";
    result = true;
    emit Resource::instance()->addFileRequest(QFileInfo(incoming + "fresh.wav"), yesToAll, result,
                                              message);
    QCOMPARE(message, QStringLiteral("taken"));
}

void TestSoundManager::replaceAsked()
{
    // The repository's copy lies in a sub folder; the new one arrives with the same name.
    WavFormat old;
    old.frames = 100;
    QDir().mkpath(soundPath("sub"));
    QVERIFY(WavWriter::write(soundPath("sub/tone.wav"), old));
    rescan();
    const QString incoming = m_dir.path() + "/new/tone.wav";
    QDir().mkpath(QFileInfo(incoming).absolutePath());
    WavFormat newer;
    newer.frames = 300;
    QVERIFY(WavWriter::write(incoming, newer));

    bool yesToAll = false, result = false;
    QString message;
    // Armed before the emit, which blocks while the question is open.
    answerNextBox(QMessageBox::No);
    emit Resource::instance()->addFileRequest(QFileInfo(incoming), yesToAll, result, message);
    QCOMPARE(message, QStringLiteral("File should not be replaced."));
    QVERIFY(!result);
    // Still the old file: a 44-byte header and 100 frames of one byte.
    QCOMPARE(QFileInfo(soundPath("sub/tone.wav")).size(), qint64(144));

    answerNextBox(QMessageBox::YesToAll);
    emit Resource::instance()->addFileRequest(QFileInfo(incoming), yesToAll, result, message);
    QVERIFY(result);
    QVERIFY(yesToAll);
    // The replaced copy is gone from its sub folder, and the new one lies at the top of the
    // repository with 44 + 300 bytes. Were both kept, the name would be listed twice.
    QVERIFY(!QFileInfo::exists(soundPath("sub/tone.wav")));
    QCOMPARE(QFileInfo(soundPath("tone.wav")).size(), qint64(344));
    QCOMPARE(m_manager->soundNames(), QStringList({"tone.wav"}));
    // The test did not call rescan() here, so the manager has renewed the player's entries itself.
    QCOMPARE(m_manager->player()->entry(0).path, soundPath("tone.wav"));

    // With Yes to All given, the next file of the series replaces without a question.
    newer.frames = 500;
    QVERIFY(WavWriter::write(incoming, newer));
    // The last success left this true, and a request arriving with true counts as taken by another
    // handler.
    result = false;
    // No answer is armed this time: a box opened here would stay open and hold up the test.
    emit Resource::instance()->addFileRequest(QFileInfo(incoming), yesToAll, result, message);
    QVERIFY(result);
    QCOMPARE(QFileInfo(soundPath("tone.wav")).size(), qint64(544));
}

// The message boxes need a full QApplication, which this macro creates when Qt Widgets is in use.
QTEST_MAIN(TestSoundManager)
#include "tst_soundmanager.moc"
