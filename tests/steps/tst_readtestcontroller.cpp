/*
 * Runs the tag reading step end to end against a simulated reader. A StepFixture holds the
 * simulator, the settings graph and the recordings; a test adds the step to it, writes values into
 * the graph, calls initGraph to load and check them, and then runs the step or opens its dialog.
 * Both block in a modal window, so the ModalAnswers callback that operates the window must be set
 * up before the call. Results are read from the recorded messages, the simulator's state, the
 * commands it received and the report. The sound player from initTestCase serves all tests, and
 * init empties its request list before each one.
 */
#include "modalanswers.h"
#include "pulsenullsink.h"
#include "readtestcontroller.h"
#include "readtestcontrollergui.h"
#include "readtestcontrollersettings.h"
#include "resource.h"
#include "siminterrupt.h"
#include "simtageventbuilder.h"
#include "soundmanager.h"
#include "soundplayer.h"
#include "stepfixture.h"
#include "wavwriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <limits>

namespace {

ReadTestController *asRead(Controller *step)
{
    return qobject_cast<ReadTestController *>(step);
}

// Makes the simulator report one read of a tag on antenna 1. The id is hex text, so "e2003412"
// becomes four bytes and shows up in the window as E2-00-34-12. The frame arrives through the
// event loop, so callers wait for the table to change instead of comparing at once.
void sendTag(StepFixture &f, const char *idHex)
{
    f.sim().sendFrame(SimInterrupt::cyclicInventory(
            SimTagEventBuilder().tagId(QByteArray::fromHex(idHex)).antenna(1).items()));
}

// The table as "id=count" per row, counts from the user-role value.
QStringList rows(const ReadTestControllerGui *window)
{
    QStringList list;
    // The stored number is read instead of the cell text because operatorWindow edits a cell's
    // text, which must not pass for a count.
    const QStandardItemModel &m = window->model();
    for (int r = 0; r < m.rowCount(); ++r)
        list << m.item(r, 0)->text() + "=" + QString::number(m.item(r, 1)->data(256).toUInt());
    return list;
}

// The cyclic inventory commands the program sent, in order: "start" or "stop". The reader
// object sends one more stop when it is deleted at the end of the step.
QStringList inventoryCommands(const StepFixture &f)
{
    QStringList list;
    for (const QByteArray &wire : f.requests()) {
        SimFrame frame;
        // A payload of the single byte 1 counts as a start; a different payload, even an empty
        // one, counts as a stop. Requests that do not decode are skipped.
        if (SimFrame::decode(wire, &frame) && frame.cmd1 == 0x50 && frame.cmd2 == 0x02)
            list << (frame.payload == QByteArray(1, '\1') ? "start" : "stop");
    }
    return list;
}

QPushButton *button(QWidget *window, const char *name)
{
    return window->findChild<QPushButton *>(name);
}

// Gives each reported count as "name=text:type", so "AA=2:3" is tag AA with the text 2 in a value
// of type 3. A report without the group returns "missing", which keeps it apart from a group that
// is there but has no tags, which returns an empty list.
QStringList reportedCounts(const ReportTask *task)
{
    QStringList list;
    const ReportValue *result = task->value.child("Read Result");
    if (!result)
        return {"missing"};
    for (const ReportValue &v : result->children)
        list << v.name + "=" + v.text + ":" + QString::number(v.type);
    return list;
}

} // namespace

// QtTest runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name. initTestCase runs once; init runs before each test and
// again before each data row.
class TestReadTestController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void settingsFromTheGraph();
    void unsendableValuesAreRefused_data();
    void unsendableValuesAreRefused();
    void settingsDialog();
    void radioSettings_data();
    void radioSettings();
    void radioFailures_data();
    void radioFailures();
    void operatorWindow();
    void proceedOnFirstRead();
    void escapeRejects();

private:
    PulseNullSink m_pulse;
    // Holds the system-wide ini settings during the run, which keeps the tests away from those of
    // the machine. The directory is removed together with the test object.
    QTemporaryDir m_dir;
    // The index of every sound request the player handled; requests of a test may still come
    // in during the next one, so each test reads with a sound position of its own.
    QList<int> m_soundRequests;
};

void TestReadTestController::initTestCase()
{
    QString error;
    QVERIFY2(m_pulse.start(&error), qPrintable(error));
    // setPath does not affect QSettings objects that already exist, so it has to come before
    // Resource::create.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_dir.path());
    Resource::create();
    const QString sounds = Resource::repositoryPath(Resource::Sound);
    QVERIFY(QDir().mkpath(sounds));
    WavFormat format;
    format.frames = 200;
    // Written as ding, then beep, but listed by name: position 0 is beep.wav and position 1 is
    // ding.wav. The tests that choose a sound by position rely on this order.
    QVERIFY(WavWriter::write(sounds + "/ding.wav", format));
    QVERIFY(WavWriter::write(sounds + "/beep.wav", format));
    Resource::instance()->initRepositories();
    SoundManager *manager = SoundManager::create();
    QCOMPARE(manager->soundNames(), QStringList({"beep.wav", "ding.wav"}));
    // The player becomes ready some time after its creation; without the wait, the first tests
    // could ask for sounds too early.
    QTRY_VERIFY_WITH_TIMEOUT(manager->player()->isReady(), 30000);
    // The index is noted whatever the player reports in the other two arguments, so the tests
    // count requests and not successful playback.
    connect(manager->player(), &SoundPlayer::requestHandled, this,
            [this](int index, const QString &, bool) { m_soundRequests << index; });
}

void TestReadTestController::init()
{
    m_soundRequests.clear();
}

void TestReadTestController::settingsFromTheGraph()
{
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Test Reading");
    QVERIFY(asRead(step));
    QCOMPARE(step->key, QStringLiteral("ReadTest"));
    QCOMPARE(step->name, QStringLiteral("Test Reading"));
    QVERIFY(step->hasSettings && !step->replugAfter && !step->longWaitAfter);
    QCOMPARE(asRead(step)->dialog()->windowTitle(), QStringLiteral("Test Reading - Settings"));
    QCOMPARE(asRead(step)->window()->windowTitle(), QStringLiteral("Test Reading - Test"));
    QVERIFY(f.initGraph());
    const QStringList defaults{" Attenuation:          0",     " AntennaIndex:         1",
                               " Sound Index:          0",     " Frequency:            1",
                               " FixedFrequency:       865.7", " ProceedOnFirstRead:   0"};
    // Only the last six messages are compared, so whatever else was logged before the settings
    // does not matter.
    QCOMPARE(f.recording(step).messages.mid(f.recording(step).messages.size() - 6), defaults);

    // No sound is kept as 4294967295 and reads back as none; an antenna keeps its low 8 bits.
    f.setStepValue(step, "ReadSoundIndex", 4294967295u);
    // 258 is 0x102; its low 8 bits are 0x02, so antenna 2 is what the step ends up with.
    f.setStepValue(step, "AntennaIndex", 258);
    f.setStepValue(step, "FixedFrequency", 902.75);
    f.setStepValue(step, "ProceedOnFirstRead", true);
    f.syncGraph();
    QVERIFY(f.initGraph());
    const ReadTestController::Settings s = asRead(step)->currentSettings();
    // 4294967295 is the largest 32-bit unsigned number and has the same bits as -1 in a signed
    // one. The log and the saved graph show the unsigned form, the settings struct the signed one.
    QCOMPARE(s.readSoundIndex, -1);
    QCOMPARE(int(s.antennaIndex), 2);
    QVERIFY(f.recording(step).messages.contains(" Sound Index:          4294967295"));
    QVERIFY(f.recording(step).messages.contains(" FixedFrequency:       902.75"));

    // With the group removed first, the six keys counted below can only come from saveSettings and
    // not from the earlier setStepValue calls.
    f.graph().remove("ReadTest_0");
    step->saveSettings(f.graphDir());
    f.syncGraph();
    f.graph().beginGroup("ReadTest_0");
    QCOMPARE(f.graph().childKeys().size(), 6);
    QCOMPARE(f.graph().value("Attenuation").toString(), QStringLiteral("0"));
    QCOMPARE(f.graph().value("AntennaIndex").toString(), QStringLiteral("2"));
    QCOMPARE(f.graph().value("ReadSoundIndex").toString(), QStringLiteral("4294967295"));
    QCOMPARE(f.graph().value("Frequency").toString(), QStringLiteral("1"));
    QCOMPARE(f.graph().value("FixedFrequency").toDouble(), 902.75);
    QCOMPARE(f.graph().value("ProceedOnFirstRead").toBool(), true);
    f.graph().endGroup();
}

void TestReadTestController::unsendableValuesAreRefused_data()
{
    QTest::addColumn<uint>("attenuation");
    QTest::addColumn<int>("mode");
    // Passed as text so that a row can put "nan" and "inf" into the graph, just as a hand-edited
    // graph might hold them.
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QStringList>("reasons"); // empty: the check passes
    // Both values sit exactly on their limits: 65535 is the largest 16-bit number, and 16777.215
    // MHz is 16777215 kHz, or 0xFFFFFF, the largest number three bytes can hold. One kHz more, as
    // in "beyond three bytes", needs a fourth byte.
    QTest::newRow("largest attenuation") << 65535u << 0 << "16777.215" << QStringList();
    QTest::newRow("attenuation beyond 16 bits")
            << 65536u << 1 << "865.7" << QStringList{"Attenuation is beyond 65535 steps. \n"};
    QTest::newRow("negative") << 0u << 0 << "-1" << QStringList{"Fixed frequency is negative. \n"};
    QTest::newRow("not a number") << 0u << 0 << "nan"
                                  << QStringList{"Fixed frequency is no finite number. \n"};
    QTest::newRow("infinite") << 0u << 0 << "inf"
                              << QStringList{"Fixed frequency is no finite number. \n"};
    QTest::newRow("beyond three bytes")
            << 0u << 0 << "16777.216" << QStringList{"Fixed frequency is beyond 16777.215 MHz. \n"};
    // Shows that the check does not stop at the first problem: both reasons are given, attenuation
    // first.
    QTest::newRow("both") << 70000u << 0 << "-865.7"
                          << QStringList{"Attenuation is beyond 65535 steps. \n",
                                         "Fixed frequency is negative. \n"};
    // Other modes do not send the fixed frequency.
    QTest::newRow("ETSI keeps an odd fixed value") << 0u << 1 << "nan" << QStringList();
}

void TestReadTestController::unsendableValuesAreRefused()
{
    QFETCH(uint, attenuation);
    QFETCH(int, mode);
    QFETCH(QString, fixed);
    QFETCH(QStringList, reasons);
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Test Reading");
    f.setStepValue(step, "Attenuation", attenuation);
    f.setStepValue(step, "Frequency", mode);
    f.setStepValue(step, "FixedFrequency", fixed);
    f.syncGraph();
    // initGraph returns the verdict of the check, so a row without reasons must succeed and each
    // other row must fail.
    QCOMPARE(f.initGraph(), reasons.isEmpty());
    if (reasons.isEmpty()) {
        QCOMPARE(f.recording(step).errors, QStringList());
    } else {
        // All reasons arrive in a single error entry below one heading. They are joined without a
        // separator because each reason brings its own line end.
        QCOMPARE(f.recording(step).errors,
                 QStringList("\nERROR: Settings invalid or missing\n" + reasons.join(QString())));
    }
}

void TestReadTestController::settingsDialog()
{
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Test Reading");
    // These values are accepted by the graph check but do not fit the dialog: 150 is above the box
    // limit of 99, 7 and 5 lie beyond the lists, and 902.756 has one decimal too many. They show
    // what happens to such values when the dialog is accepted.
    f.setStepValue(step, "Attenuation", 150);
    f.setStepValue(step, "AntennaIndex", 7);
    f.setStepValue(step, "ReadSoundIndex", 5);
    f.setStepValue(step, "Frequency", 2);
    f.setStepValue(step, "FixedFrequency", 902.756);
    QVERIFY(f.initGraph());
    ReadTestControllerSettings *dialog = asRead(step)->dialog();
    QCOMPARE(dialog->findChild<QLabel *>("moduleLabel")->text(), QStringLiteral("Read Test"));
    auto *attenuation = dialog->findChild<QSpinBox *>("attenuationSpinBox");
    auto *antenna = dialog->findChild<QComboBox *>("antennaComboBox");
    auto *sound = dialog->findChild<QComboBox *>("soundComboBox");
    auto *frequency = dialog->findChild<QComboBox *>("frequencyComboBox");
    auto *fixed = dialog->findChild<QDoubleSpinBox *>("frequencyDoubleSpinBox");
    auto *proceed = dialog->findChild<QCheckBox *>("proceedOnFirstReadCheckBox");
    auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
    QVERIFY(attenuation && antenna && sound && frequency && fixed && proceed && buttons);

    // Starts the count of settings changes at zero, so that only the dialog can raise it.
    f.clearRecordings();
    // The edit to 3 must be dropped on Cancel: the step keeps 150, although the box could not even
    // show that value, and no change is signalled.
    ModalAnswers cancel({[&](QWidget *) {
        attenuation->setValue(3);
        buttons->button(QDialogButtonBox::Cancel)->click();
    }});
    step->showSettings();
    QCOMPARE(asRead(step)->currentSettings().attenuation, 150u);
    QCOMPARE(f.recording(step).settingsChangedCount, 0);

    // Values beyond the boxes show at their limits; positions beyond the lists select nothing.
    ModalAnswers ok({[&](QWidget *) {
        QCOMPARE(attenuation->value(), 99);
        QCOMPARE(antenna->currentIndex(), -1);
        QCOMPARE(sound->count(), 2);
        QCOMPARE(sound->itemText(0), QStringLiteral("beep.wav"));
        QCOMPARE(sound->currentIndex(), -1);
        QCOMPARE(frequency->currentIndex(), 2);
        QCOMPARE(fixed->value(), 902.76);
        proceed->setChecked(true);
        buttons->button(QDialogButtonBox::Ok)->click();
    }});
    step->showSettings();
    const ReadTestController::Settings s = asRead(step)->currentSettings();
    // Accepting takes over what the widgets show, even where nobody touched them: 150 becomes 99
    // and 902.756 becomes 902.76.
    QCOMPARE(s.attenuation, 99u);
    // The antenna number is the list position plus one, so an empty selection gives -1 + 1 = 0.
    // Position 3, chosen further down, gives antenna 4.
    QCOMPARE(int(s.antennaIndex), 0);
    QCOMPARE(s.readSoundIndex, -1);
    QCOMPARE(s.frequency, 2);
    QCOMPARE(s.fixedFrequency, 902.76);
    QVERIFY(s.proceedOnFirstRead);
    // Six settings were taken over, but the change is signalled once per accepted dialog, not once
    // per value.
    QCOMPARE(f.recording(step).settingsChangedCount, 1);

    ModalAnswers choose({[&](QWidget *) {
        sound->setCurrentIndex(1);
        antenna->setCurrentIndex(3);
        buttons->button(QDialogButtonBox::Ok)->click();
    }});
    step->showSettings();
    QCOMPARE(asRead(step)->currentSettings().readSoundIndex, 1);
    QCOMPARE(int(asRead(step)->currentSettings().antennaIndex), 4);
}

void TestReadTestController::radioSettings_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("fixed");
    QTest::addColumn<QList<quint32>>("plan"); // empty: no frequency command
    QList<quint32> fcc25;
    // Runs from 903000 to 927000 kHz in steps of 1000, which makes 25 channels; the upper bound
    // itself is left out.
    for (quint32 f = 903000; f < 928000; f += 1000)
        fcc25 << f;
    QList<quint32> fcc50;
    // Runs from 902750 to 927250 kHz in steps of 500, which makes 50 channels.
    for (quint32 f = 902750; f < 927750; f += 500)
        fcc50 << f;
    QTest::newRow("fixed 865.7") << 0 << 865.7 << QList<quint32>{865700};
    QTest::newRow("fixed 902.75") << 0 << 902.75 << QList<quint32>{902750};
    // 865.7009 MHz is 865700.9 kHz; cutting gives 865700, where rounding would give 865701.
    QTest::newRow("fixed fraction cut off") << 0 << 865.7009 << QList<quint32>{865700};
    QTest::newRow("ETSI") << 1 << 865.7 << QList<quint32>{865700, 866300, 866900, 867500};
    QTest::newRow("FCC 25") << 2 << 865.7 << fcc25;
    QTest::newRow("FCC 50") << 3 << 865.7 << fcc50;
    // A mode outside the known ones is no error: the step still runs and passes, and leaves the
    // reader's frequencies alone.
    QTest::newRow("unknown mode") << 9 << 865.7 << QList<quint32>();
}

void TestReadTestController::radioSettings()
{
    QFETCH(int, mode);
    QFETCH(double, fixed);
    QFETCH(QList<quint32>, plan);
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    // Four antennas make antenna 3 selectable. The frequency list starts as {1}, which is in none
    // of the plans, so a matching list afterwards must have been set by the step.
    f.sim().updateState([](SimReaderState &s) {
        s.antennaCount = 4;
        s.maxAttenuation = 99;
        s.frequenciesKHz = {1};
    });
    Controller *step = f.addStep("Test Reading");
    f.setStepValue(step, "Attenuation", 7);
    f.setStepValue(step, "AntennaIndex", 3);
    f.setStepValue(step, "Frequency", mode);
    f.setStepValue(step, "FixedFrequency", fixed);
    QVERIFY(f.initGraph());
    ModalAnswers answers({[](QWidget *w) { button(w, "okPushButton")->click(); }});
    f.startReport();
    QVERIFY(f.runStep(step));

    const SimReaderState s = f.sim().state();
    QCOMPARE(int(s.attenuation), 7);
    QCOMPARE(s.antennaSequence, (QList<QPair<quint8, quint32>>{{3, 2000}}));
    // This firmware revision takes the older RF command codes.
    QCOMPARE(f.requestCount(0x02, 0x82), plan.isEmpty() ? 0 : 1);
    if (!plan.isEmpty()) {
        QCOMPARE(s.frequenciesKHz, plan);
        QCOMPARE(int(s.frequencyMode), 0);
    }
    // The reader restores its settings after the test.
    QCOMPARE(s.settingsRestored, 1);
    const ReportFile report = f.finishReport();
    const ReportTask *task = report.task("ReadTest");
    // The test passed with no tag read: pressing OK is enough for success, and "Read Result" is
    // then present but empty.
    QVERIFY(task && task->result);
    QCOMPARE(task->value.child("Attenuation")->type, 10);
    QCOMPARE(task->value.child("Attenuation")->text, QStringLiteral("7"));
    QCOMPARE(task->value.child("Read Result")->type, 8);
    QCOMPARE(task->value.child("Read Result")->children.size(), 0);
}

void TestReadTestController::radioFailures_data()
{
    QTest::addColumn<int>("cmd1");
    QTest::addColumn<int>("cmd2");
    QTest::addColumn<QString>("error");
    // This firmware revision takes the older RF command codes.
    QTest::newRow("attenuation") << 0x02 << 0x81 << "Could not set attenuation.";
    QTest::newRow("antenna") << 0x06 << 0x01 << "Could not select Antenna #2";
    QTest::newRow("frequency") << 0x02 << 0x82 << "Could not set frequency.";
}

void TestReadTestController::radioFailures()
{
    QFETCH(int, cmd1);
    QFETCH(int, cmd2);
    QFETCH(QString, error);
    StepFixture f;
    QVERIFY2(f.connectPty(), qPrintable(f.errorString()));
    f.sim().updateState([](SimReaderState &s) { s.antennaCount = 4; });
    // Each row lets one of the three set-up commands fail. Frequency is left at its default mode
    // 1, which does send a frequency command, so the third row has something to fail on.
    f.sim().scriptAlways(quint8(cmd1), quint8(cmd2), SimResponse::failure(0x01));
    Controller *step = f.addStep("Test Reading");
    f.setStepValue(step, "AntennaIndex", 2);
    QVERIFY(f.initGraph());
    // No window should open here. The callback closes one that does, so that the run can end and
    // seen() can tell.
    ModalAnswers answers({[](QWidget *w) { w->close(); }});
    f.startReport();
    QVERIFY(!f.runStep(step));
    QCOMPARE(answers.seen(), 0);
    QCOMPARE(f.recording(step).errors, QStringList("\nERROR: " + error));
    // Only a start is ruled out; the list need not be empty, because the reader object still sends
    // its stop when deleted.
    QVERIFY(!inventoryCommands(f).contains("start"));
    const ReportFile report = f.finishReport();
    const ReportTask *task = report.task("ReadTest");
    QVERIFY(task && !task->result);
    // A set-up failure leaves the task in the report as failed, but without values: they are
    // missing, not zero or empty.
    QVERIFY(!task->value.child("Attenuation"));
    QVERIFY(!task->value.child("Read Result"));
}

// Plays a whole operator session from inside the window's modal loop. It sends seven reads: three
// at first, one after the cell edit, one after Clear and two after the restart. Each asks for a
// sound, so seven requests are expected, although the final table counts only three reads.
void TestReadTestController::operatorWindow()
{
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Test Reading");
    f.setStepValue(step, "ReadSoundIndex", 1);
    QVERIFY(f.initGraph());
    ReadTestControllerGui *window = asRead(step)->window();

    ModalAnswers answers({[&](QWidget *w) {
        QCOMPARE(w, window);
        QPushButton *start = button(w, "startButton");
        QCOMPARE(start->text(), QStringLiteral("Stop"));
        QCOMPARE(window->model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("TagId"));
        QCOMPARE(window->model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Count"));
        // Tags are sent only once the simulator has seen the start, so that no read comes before
        // the inventory is running.
        QTRY_COMPARE_WITH_TIMEOUT(inventoryCommands(f), QStringList{"start"}, 30000);

        // Rows in the order of each tag's first read, counts in place.
        sendTag(f, "e2003412");
        sendTag(f, "aa");
        sendTag(f, "e2003412");
        QTRY_COMPARE_WITH_TIMEOUT(rows(window), QStringList({"E2-00-34-12=2", "AA=1"}), 30000);
        QCOMPARE(window->model().item(0, 1)->text(), QStringLiteral("2"));
        // An edited cell is only text: the next read writes the count again.
        window->model().item(1, 1)->setText("99");
        sendTag(f, "aa");
        QTRY_COMPARE_WITH_TIMEOUT(rows(window), QStringList({"E2-00-34-12=2", "AA=2"}), 30000);
        // The text goes from the edited 99 to 2, not to 100, because the new count is built from
        // the stored number.
        QCOMPARE(window->model().item(1, 1)->text(), QStringLiteral("2"));
        window->grab().save(QCoreApplication::applicationDirPath()
                            + QStringLiteral("/readtest-window.png"));

        // Clear forgets everything: later reads start new rows at 1.
        button(w, "clearButton")->click();
        // Clear empties the table but does not touch the inventory: the button still offers Stop,
        // and the next tag is counted without a new start.
        QCOMPARE(window->model().rowCount(), 0);
        QCOMPARE(start->text(), QStringLiteral("Stop"));
        sendTag(f, "aa");
        QTRY_COMPARE_WITH_TIMEOUT(rows(window), QStringList({"AA=1"}), 30000);

        // Stop, Start, Stop: one command each, and counting goes on in the same rows.
        start->click();
        QCOMPARE(start->text(), QStringLiteral("Start"));
        start->click();
        QCOMPARE(start->text(), QStringLiteral("Stop"));
        sendTag(f, "aa");
        sendTag(f, "bbcc");
        QTRY_COMPARE_WITH_TIMEOUT(rows(window), QStringList({"AA=2", "BB-CC=1"}), 30000);
        start->click();
        // Compared without waiting, as the commands have reached the simulator by the time click
        // returns.
        QCOMPARE(inventoryCommands(f), QStringList({"start", "stop", "start", "stop"}));

        // A second start through the window's event loop belongs to the run still going.
        f.start(step);
        QCOMPARE(step->state, Controller::Running);
        button(w, "okPushButton")->click();
    }});
    f.startReport();
    QVERIFY(f.runStep(step));
    QCOMPARE(answers.seen(), 1);
    // Leaves time for a wrongly queued second run to finish, so that the single finish counted
    // next is conclusive.
    QTest::qWait(50);
    QCOMPARE(f.recording(step).finished.size(), 1);
    // Stopped by the operator already: no further stop command but the reader object's own.
    QCOMPARE(inventoryCommands(f), QStringList({"start", "stop", "start", "stop", "stop"}));
    // One sound request per read, with the chosen position.
    QTRY_COMPARE_WITH_TIMEOUT(m_soundRequests.count(1), 7, 30000);

    const ReportFile report = f.finishReport();
    const ReportTask *task = report.task("ReadTest");
    QVERIFY(task && task->result);
    // The report holds the table as it was at the end. AA was read four times in all, but the two
    // reads before Clear are gone, and so is E2-00-34-12.
    QCOMPARE(reportedCounts(task), QStringList({"AA=2:3", "BB-CC=1:3"}));
    QCOMPARE(task->value.child("Attenuation")->text, QStringLiteral("0"));
}

void TestReadTestController::proceedOnFirstRead()
{
    StepFixture f;
    QVERIFY2(f.connectPty(), qPrintable(f.errorString()));
    f.sim().updateState([](SimReaderState &s) {
        // The simulator reports this tag by itself every 20 ms while the inventory runs, so no
        // sendTag is needed.
        s.tagsInField = {SimTagInField(QByteArray::fromHex("3000aabb"))};
        s.cyclicTagIntervalMs = 20;
    });
    Controller *step = f.addStep("Test Reading");
    f.setStepValue(step, "ProceedOnFirstRead", true);
    f.setStepValue(step, "ReadSoundIndex", 4294967295u);
    QVERIFY(f.initGraph());
    f.startReport();
    // No ModalAnswers is set up for this run: it can return only if the first read closes the
    // window.
    QVERIFY(f.runStep(step));
    QVERIFY(!asRead(step)->window()->isVisible());
    // Started once and stopped when the window closed by itself.
    QCOMPARE(inventoryCommands(f), QStringList({"start", "stop", "stop"}));
    const ReportFile report = f.finishReport();
    const ReportTask *task = report.task("ReadTest");
    QVERIFY(task && task->result);
    const ReportValue *result = task->value.child("Read Result");
    QVERIFY(result);
    QCOMPARE(result->children.size(), 1);
    QCOMPARE(result->children.first().name, QStringLiteral("30-00-AA-BB"));
    // More reads can come in before the window has closed, so the number is not fixed. It is taken
    // from the report and then compared with the sound requests.
    const int reads = result->children.first().text.toInt();
    QVERIFY(reads >= 1);
    // Every counted read asked for the sound, with no sound chosen (-1).
    QTRY_COMPARE_WITH_TIMEOUT(m_soundRequests.count(-1), reads, 30000);

    // An accept posted by a late read of that test does not end the next one.
    f.setStepValue(step, "ProceedOnFirstRead", false);
    f.sim().updateState([](SimReaderState &s) { s.tagsInField.clear(); });
    QVERIFY(f.initGraph());
    ModalAnswers answers({[&](QWidget *w) {
        // Gives a leftover accept 100 ms to take effect. The field is empty now, so nothing else
        // could close the window early.
        QTest::qWait(100);
        QVERIFY(w->isVisible());
        // This button ends the test as failed, which is why runStep returns false below.
        button(w, "errorPushButton")->click();
    }});
    QVERIFY(!f.runStep(step));
    QCOMPARE(answers.seen(), 1);
}

// Escape counts as the operator's rejection: the run fails without an error message, the inventory
// is stopped, and the reads made so far still reach the report.
void TestReadTestController::escapeRejects()
{
    StepFixture f;
    QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
    Controller *step = f.addStep("Test Reading");
    QVERIFY(f.initGraph());
    ModalAnswers answers({[&](QWidget *w) {
        sendTag(f, "01");
        QTRY_COMPARE_WITH_TIMEOUT(rows(asRead(step)->window()), QStringList({"01=1"}), 30000);
        QTest::keyClick(w, Qt::Key_Escape);
    }});
    f.startReport();
    QVERIFY(!f.runStep(step));
    QCOMPARE(f.recording(step).errors, QStringList());
    QCOMPARE(inventoryCommands(f), QStringList({"start", "stop", "stop"}));
    // The graph leaves ReadSoundIndex at its default 0, so the one read asks for position 0.
    QTRY_COMPARE_WITH_TIMEOUT(m_soundRequests.count(0), 1, 30000);
    const ReportFile report = f.finishReport();
    const ReportTask *task = report.task("ReadTest");
    QVERIFY(task && !task->result);
    QCOMPARE(reportedCounts(task), QStringList({"01=1:3"}));
}

QTEST_MAIN(TestReadTestController)
#include "tst_readtestcontroller.moc"
