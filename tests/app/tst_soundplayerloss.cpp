/*
 * Plays one long WAV file on eleven outputs at once, kills the sound server under them, and checks
 * that each output reports an end that was not completed and that none stays active. Its own main
 * takes the place of the usual test macro, because the process has to leave in a special way
 * afterwards.
 */
#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <QtTest>

#include "pulsenullsink.h"
#include "soundplayer.h"
#include "wavwriter.h"

// Outputs that stop because the sound server went away are released like finished ones.
class TestSoundPlayerLoss : public QObject
{
    Q_OBJECT
private slots:
    void serverLost();
};

void TestSoundPlayerLoss::serverLost()
{
    PulseNullSink pulse;
    QString error;
    QVERIFY2(pulse.start(&error), qPrintable(error));
    QTemporaryDir dir;
    WavSpec spec;
    // 960000 frames: the sound must still be playing when the server is killed, or an output could
    // end as completed and fail the check on endedIdle.
    spec.frames = 8000 * 120;
    const QString path = dir.filePath("long.wav");
    QVERIFY(WavWriter::write(path, spec));

    SoundPlayer player;
    QVERIFY(player.setFiles({path}));
    QVERIFY(!player.entry(0).path.isNull());
    QTRY_VERIFY(player.isReady());
    int started = 0, ended = 0, endedIdle = 0;
    connect(&player, &SoundPlayer::requestHandled, this,
            [&](int, const QString &, bool ok) { started += ok ? 1 : 0; });
    connect(&player, &SoundPlayer::soundEnded, this, [&](const QString &, bool completed) {
        ++ended;
        endedIdle += completed ? 1 : 0;
    });
    for (int i = 0; i < 11; ++i)
        player.play(0);
    QTRY_COMPARE(started, 11);
    QCOMPARE(player.activeOutputs(), 11);

    pulse.kill();
    QTRY_COMPARE_WITH_TIMEOUT(ended, 11, 30000);
    QCOMPARE(endedIdle, 0);
    QCOMPARE(player.activeOutputs(), 0);
}

int main(int argc, char **argv)
{
    // Declared outside the block, so the code survives while app and test are destroyed at its
    // end.
    int result;
    {
        QApplication app(argc, argv);
        TestSoundPlayerLoss test;
        result = QTest::qExec(&test, argc, argv);
    }
    // The audio library's own teardown aborts once its server was lost: leave without it.
    fflush(stdout);
    fflush(stderr);
    // _Exit runs no exit handlers or static destructors and need not flush stdio, hence the
    // flushes before it.
    std::_Exit(result);
}
#include "tst_soundplayerloss.moc"
