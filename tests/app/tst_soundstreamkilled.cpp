#include <QTemporaryDir>
#include <QtTest>

#include "pulsenullsink.h"
#include "soundplayer.h"
#include "wavwriter.h"

// Outputs whose streams the sound server killed stop playing without telling: they are
// released once their sound could have played, so they do not use up the outputs for good.
class TestSoundStreamKilled : public QObject
{
    Q_OBJECT
private slots:
    void sinkRemoved();
};

void TestSoundStreamKilled::sinkRemoved()
{
    PulseNullSink pulse;
    QString error;
    QVERIFY2(pulse.start(&error), qPrintable(error));
    QTemporaryDir dir;
    WavFormat format;
    format.frames = 8000 * 2; // two seconds
    const QString path = dir.filePath("tone.wav");
    QVERIFY(WavWriter::write(path, format));

    SoundPlayer player;
    QVERIFY(player.setFiles({path}));
    QVERIFY(!player.entry(0).path.isNull());
    QTRY_VERIFY_WITH_TIMEOUT(player.isReady(), 30000);
    int started = 0, ended = 0, completed = 0;
    connect(&player, &SoundPlayer::requestHandled, this,
            [&](int, const QString &, bool ok) { started += ok ? 1 : 0; });
    connect(&player, &SoundPlayer::soundEnded, this, [&](const QString &, bool whole) {
        ++ended;
        completed += whole ? 1 : 0;
    });
    for (int i = 0; i < 12; ++i)
        player.play(0);
    QTRY_COMPARE_WITH_TIMEOUT(started, 11, 30000);
    QCOMPARE(player.activeOutputs(), 11);

    QVERIFY2(pulse.removeSink(), qPrintable(pulse.log()));
    QTRY_COMPARE_WITH_TIMEOUT(ended, 11, 60000);
    QCOMPARE(completed, 0);
    QCOMPARE(player.activeOutputs(), 0);
    // The outputs are free again.
    player.play(0);
    QTRY_COMPARE_WITH_TIMEOUT(started, 12, 30000);
    player.stop();
    QCOMPARE(player.activeOutputs(), 0);
}

QTEST_MAIN(TestSoundStreamKilled)
#include "tst_soundstreamkilled.moc"
