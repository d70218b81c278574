#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <memory>

#include "pulsenullsink.h"
#include "resource.h"
#include "soundmanager.h"
#include "soundplayer.h"
#include "wavwriter.h"

// A process that played sounds ends whole, its exit handlers included, after its sound server
// went away: the audio plugin's last act at exit takes its sound-server lock, which a thread
// that ended may still hold. Each row is a child process of this program with a bound on its
// end; the child's lines on its standard output say how far it came. (The server goes before
// the child ends, as in every test here: the plugin's last word to a server still there is
// said without its lock, beside its own thread.)
namespace {

const char ChildFlag[] = "-play-then-end";

// The child: plays the repository's one sound a number of times, waits until each output was
// handed all of its sound, says "playing" and waits to be told that the server is gone; then,
// as told:
//   "played"    (every sound played whole before "playing") ends;
//   "runs on"   waits, without running this thread's events, until every output was
//               released: the server's loss is the player thread's own business; then ends;
//   "at once"   ends at once.
// It ends through its owner (as the program does) or, without one, by the application's end
// (as the tests do).
int playThenEnd(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString dir = args.value(2), how = args.value(3);
    const int plays = args.value(4).toInt();
    const bool owned = args.value(5) == QLatin1String("owned");
    auto say = [](const char *line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };

    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir);
    auto owner = std::make_unique<QObject>();
    Resource::create(owner.get());
    SoundManager *manager = SoundManager::create(owned ? owner.get() : nullptr);
    SoundPlayer *player = manager->player();
    int started = 0, whole = 0, ended = 0;
    QObject::connect(player, &SoundPlayer::requestHandled, &app,
                     [&](int, const QString &, bool ok) { started += ok ? 1 : 0; });
    QObject::connect(player, &SoundPlayer::soundEnded, &app, [&](const QString &, bool all) {
        ++ended;
        whole += all ? 1 : 0;
    });
    auto eventsUntil = [](const std::function<bool()> &done) {
        const QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    };
    if (manager->soundNames().size() != 1 || !eventsUntil([&] { return player->isReady(); }))
        return 10;
    for (int i = 0; i < plays; ++i)
        manager->playSound(0);
    if (!eventsUntil([&] { return started == plays; }))
        return 11;
    // Handed all of their sound: what the server then does to them meets no write.
    if (!eventsUntil([&] { return player->feedingOutputs() == 0; }))
        return 15;

    if (how == QLatin1String("played")
        && (!eventsUntil([&] { return ended == plays; }) || whole != plays))
        return 12;
    say("playing");
    char line[16] = {};
    if (!std::fgets(line, sizeof line, stdin) || qstrcmp(line, "gone\n") != 0)
        return 13;
    if (how == QLatin1String("runs on")) {
        const QDeadlineTimer deadline(10000);
        while (player->activeOutputs() > 0 && !deadline.hasExpired())
            QThread::msleep(5);
        if (player->activeOutputs() > 0)
            return 14;
    }
    say("ending");
    owner.reset();
    return 0;
}

QByteArray wav(int bits, int channels, int frames)
{
    WavFormat format;
    format.bits = bits;
    format.channels = channels;
    format.frames = frames;
    return WavWriter::build(format);
}

} // namespace

class TestSoundPlayerEnd : public QObject
{
    Q_OBJECT
private slots:
    void processEnds_data();
    void processEnds();
};

void TestSoundPlayerEnd::processEnds_data()
{
    QTest::addColumn<QByteArray>("sound");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("plays");
    QTest::addColumn<bool>("owned");

    // The file ends inside the last 16-bit frame.
    QTest::newRow("samples ending inside a frame")
            << wav(16, 1, 801) + QByteArray(1, '\0') << "played" << 3 << true;
    // An odd-sized chunk after the samples, as tagging programs append.
    QTest::newRow("a chunk after the samples")
            << wav(16, 2, 400) + QByteArray("LIST\x03\0\0\0abc", 11) << "played" << 3 << true;
    // Minute-long sounds still playing when the server goes.
    const QByteArray longSound = wav(16, 1, 8000 * 60);
    const int many = SoundPlayer::ActiveOutputLimit;
    QTest::newRow("the server gone while sounds play, the station runs on")
            << longSound << "runs on" << many << true;
    QTest::newRow("the server gone, then at once the application's end")
            << longSound << "at once" << many << false;
}

void TestSoundPlayerEnd::processEnds()
{
    QFETCH(QByteArray, sound);
    QFETCH(QString, how);
    QFETCH(int, plays);
    QFETCH(bool, owned);

    PulseNullSink pulse;
    QString error;
    QVERIFY2(pulse.start(&error), qPrintable(error));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Where the child's repositories lie: the system scope of its settings is this folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.path());
    const QString sounds = Resource::repositoryPath(Resource::Sound);
    QVERIFY(QDir().mkpath(sounds));
    QFile file(sounds + "/sound.wav");
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(sound) == sound.size());
    file.close();

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {ChildFlag, dir.path(), how, QString::number(plays),
                 owned ? "owned" : "unowned"});
    QVERIFY2(child.waitForStarted(20000), qPrintable(child.errorString()));
    QByteArray out;
    // Lines, with a bound for each: a loaded machine may take long to start the sounds, the
    // end itself must come quickly.
    auto seen = [&](const QByteArray &line, int ms) {
        const QDeadlineTimer deadline(ms);
        while (!out.contains(line + '\n') && !deadline.hasExpired()
               && child.state() == QProcess::Running) {
            child.waitForReadyRead(qBound<qint64>(1, deadline.remainingTime(), 100));
            out += child.readAllStandardOutput();
        }
        out += child.readAllStandardOutput();
        return out.contains(line + '\n');
    };
    auto failure = [&](const char *what) {
        QByteArray text = what;
        if (child.state() == QProcess::NotRunning)
            text += child.exitStatus() == QProcess::NormalExit
                    ? "; it returned " + QByteArray::number(child.exitCode())
                    : QByteArray("; it crashed");
        return text + "; its output:\n" + out + child.readAllStandardError();
    };
    QVERIFY2(seen("playing", 60000), failure("no sounds played").constData());
    pulse.kill();
    child.write("gone\n");
    QVERIFY2(seen("ending", 60000), failure("the child did not come to its end").constData());
    if (!child.waitForFinished(15000)) {
        child.kill();
        child.waitForFinished(5000);
        QFAIL(failure("the child had not ended 15 s after its last line").constData());
    }
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             failure("the child's end failed").constData());
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], ChildFlag) == 0)
        return playThenEnd(argc, argv);
    QCoreApplication app(argc, argv);
    TestSoundPlayerEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soundplayerend.moc"
