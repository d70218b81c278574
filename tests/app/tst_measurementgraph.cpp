// The test and measurement steps as one graph of the application object: created, saved,
// opened again and run with Start All against the simulated reader (its own thread, TCP) and
// the simulated analyzer (its own thread, a pty), every operator window and acceptance dialog
// answered from the event loop, ending in the report file with every documented value.
#include "controller.h"
#include "graphacceptancedialog.h"
#include "graphrunfixture.h"
#include "ptypair.h"
#include "scriptedquestions.h"
#include "simanalyzer.h"
#include "simanalyzerdump.h"
#include "simanalyzerreaction.h"
#include "simanalyzerthread.h"
#include "simreader.h"
#include "simresponse.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include <cmath>
#include <memory>

namespace {

// Plays the operator for the whole run: accepts every plot ("Test OK"), answers Yes to every
// question, and keeps what each showed.
class Operator : public QObject
{
public:
    // While a modal window is open its event loop still delivers this timer, so look() can answer
    // the window in the middle of the run.
    Operator()
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, &Operator::look);
        timer.start();
    }

    // What a plot showed, copied before the dialog is accepted, because it may be gone afterwards.
    struct Plot
    {
        QString windowTitle;
        QString title;
        int samples = 0;
    };
    QList<Plot> plots;
    // Yes to every question a step asks.
    ScriptedQuestions questions{{true, true, true, true, true}};
    QStringList others; // object names of other modal windows, closed

private:
    // Runs on every tick and handles each modal window once: last remembers the window already
    // answered, and a branch that has to wait sets it back to null so that the next tick looks
    // again.
    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == last)
            return;
        // Set before any click, so that a tick arriving while the click is being handled does not
        // answer the same window twice.
        last = modal;
        if (auto *dialog = qobject_cast<GraphAcceptanceDialog *>(modal)) {
            plots << Plot{dialog->windowTitle(), dialog->plot()->title().text(),
                          int(dialog->curve()->dataSize())};
            dialog->grab().save(QCoreApplication::applicationDirPath()
                                + QStringLiteral("/measurementgraph_plot%1.png").arg(plots.size()));
            if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("okPushButton")))
                ok->click();
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // The box is answered so that the run does not hang, but its title lands in others,
            // which the test expects to be empty.
            others << box->windowTitle();
            QAbstractButton *yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->button(QMessageBox::Ok))->click();
            return;
        }
        if (modal->objectName() == QLatin1String("ReadTestControllerGuiClass")) {
            // Test OK once both tags in the field are in the table.
            auto *table = modal->findChild<QAbstractItemView *>(QStringLiteral("tagTableView"));
            if (!table || !table->model() || table->model()->rowCount() < 2) {
                last = nullptr;
                return;
            }
            // Taken before the click closes the window; the test later expects both tags.
            readTestRows = table->model()->rowCount();
            modal->findChild<QPushButton *>(QStringLiteral("okPushButton"))->click();
            return;
        }
        if (modal->objectName() == QLatin1String("GpoTestControllerGuiClass")) {
            // Test OK once the outputs were switched a few times.
            if (++gpoLooks < 10) {
                // The first nine looks end here and the tenth accepts, which leaves the step
                // several timer intervals of 5 ms to switch its outputs.
                last = nullptr;
                return;
            }
            modal->findChild<QPushButton *>(QStringLiteral("okPushButton"))->click();
            gpoAccepted = true;
            return;
        }
        // A window not known here is closed and recorded, so the run goes on and the test fails at
        // the end with its name.
        others << modal->objectName();
        modal->close();
    }

public:
    int readTestRows = 0;
    int gpoLooks = 0;
    bool gpoAccepted = false;

private:
    QTimer timer;
    // A QPointer turns null when the window is destroyed, so a later window at the same address is
    // not taken for the one already answered.
    QPointer<QWidget> last;
};

// The simulated analyzer on one end of a pty pair in its own thread.
class Analyzer
{
public:
    // Opens the pty pair and then serves its first end from the thread; the application gets the
    // second end through port(). sim() may be used only after this has returned true, since there
    // is no thread before.
    bool start()
    {
        if (!pty.start())
            return false;
        thread = std::make_unique<SimAnalyzerThread>(pty.first());
        return thread->startAndWait();
    }
    // The thread works on the pty's first end, so it has to stop before the pair is closed.
    ~Analyzer() { thread.reset(); }

    SimAnalyzer *sim() const { return thread->analyzer(); }
    QString port() const { return pty.second(); }

    PtyPair pty;
    std::unique_ptr<SimAnalyzerThread> thread;
};

// The analysis function of the sweep: a = kHz / 1000 - 870, b = 0, G = 1 at every point.
void answerSweep(SimReader &sim)
{
    sim.setHandler(0xF0, 0x02, [](const SimFrame &request, SimReaderContext &) {
        const QByteArray &p = request.payload;
        if (p.size() < 5 || quint8(p.at(0)) != 1)
            return SimResponse::failure(0x01);
        // Three bytes, highest first: 0x0D, 0x32, 0xE8 give 865000 kHz. The casts to quint8 keep
        // bytes from 0x80 up from being extended with their sign.
        const quint32 kHz = (quint32(quint8(p.at(2))) << 16) | (quint32(quint8(p.at(3))) << 8)
                | quint8(p.at(4));
        QByteArray data(3, char(0));
        // The division drops the fraction: 865000 and 865500 both give 865 - 870 = -5, and 868000
        // gives -2.
        data[0] = char(int(kHz / 1000) - 870);
        data[2] = char(1);
        // One length byte, here 3, goes before the data.
        return SimResponse::ok(QByteArray(1, char(data.size())) + data);
    });
}

// "name:type" of every value of a task, in file order.
QStringList typed(const ReportTask &task)
{
    QStringList list;
    for (const ReportValue &value : task.value.children)
        list << QStringLiteral("%1:%2").arg(value.name).arg(value.type);
    return list;
}

} // namespace

class tst_MeasurementGraph : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyStepInOneRun();
};

void tst_MeasurementGraph::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Parvion GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
}

void tst_MeasurementGraph::everyStepInOneRun()
{
    SimReader reader;
    const quint16 port = reader.listenTcp();
    QVERIFY(port != 0);
    answerSweep(reader);
    reader.updateState([](SimReaderState &s) {
        s.statusRegister = 0x5;
        // The higher tag is put first, while the report is expected to list the reads in ascending
        // order of name.
        s.tagsInField = {SimTagInField(QByteArray::fromHex("300833b2ddd9014000000002")),
                         SimTagInField(QByteArray::fromHex("300833b2ddd9014000000001"))};
        s.cyclicTagIntervalMs = 20;
    });
    Analyzer analyzer;
    QVERIFY(analyzer.start());
    // The 19 settings acknowledged, then a dump with its maximum at the marker point.
    QList<SimAnalyzerReaction> reactions;
    for (int i = 0; i < 19; ++i)
        reactions << SimAnalyzerReaction::normal();
    QByteArray counts(SimAnalyzerDump::ValueCount, char(200));
    // The single peak lies at the middle of the 2001 plotted points, where the marker stands at
    // 866.300 MHz, so the plot title must name the same frequency and level for marker and
    // maximum.
    counts[1000] = char(239);
    reactions << SimAnalyzerReaction::raw(SimAnalyzerDump::build(counts, "CF0866.300"));
    analyzer.sim()->queueReactions(reactions);

    const QStringList tasks{
            "Check Status Register", // 0
            "Test Reading", // 1
            "Test GPO", // 2
            "Spectrum Analyzer Hameg (MOX)", // 3
            "Measure Reflected Power (MOX)", // 4
    };
    GraphRunFixture g;
    // The settings point the graph to the simulated reader's port, which is why the reader must be
    // listening before this.
    QVERIFY2(g.create(tasks,
                      [&](Sorvane::Settings *s) {
                          s->baseConnection.interface = 1;
                          s->baseConnection.address = QStringLiteral("127.0.0.1:%1").arg(port);
                          s->longWaitTime = 20;
                          s->shortWaitTime = 0;
                      }),
             qPrintable(g.errorString()));
    // Each key is the step's group and the setting; the number in the group is the step's position
    // in tasks, so reordering tasks means renaming these keys.
    const QMap<QString, QVariant> stored{
            {"CheckStatusReg_0/ProceedOnZero", true},
            {"ReadTest_1/Attenuation", 5u},
            {"ReadTest_1/AntennaIndex", 1},
            {"ReadTest_1/ReadSoundIndex", 4294967295u}, // no sound
            {"ReadTest_1/Frequency", 0u},
            {"ReadTest_1/FixedFrequency", 866.3},
            {"ReadTest_1/ProceedOnFirstRead", false},
            {"GPOTest_2/GpoMode", 1},
            {"GPOTest_2/TestTime", 20u},
            {"GPOTest_2/GpoMask", 15u},
            {"SpectrumAnalyzer_3/SpecciPort", analyzer.port()},
            {"SpectrumAnalyzer_3/Timeout", 100u},
            {"ReflectedPower_4/StartFrequency", 865.0},
            {"ReflectedPower_4/StopFrequency", 868.0},
            {"ReflectedPower_4/Steps", 0.5},
            {"ReflectedPower_4/Timeout", 300u},
    };
    QVERIFY(g.fillSteps(stored));

    // Opened and saved by the steps themselves, every value comes back as it was stored.
    QVERIFY2(g.reload(), qPrintable(g.errorString()));
    g.save();
    // Values are compared as text, the form the INI file keeps: 865.0 has to come back as 865. A
    // step that dropped or changed a value while loading or saving shows up here.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        QCOMPARE(g.storedValue(it.key()), it.value().toString());

    QVERIFY2(g.reload(), qPrintable(g.errorString()));
    // Made only now, just before the run whose windows it answers, and alive until the checks
    // below have read what it kept.
    Operator op;
    QVERIFY2(g.runAll(120000), qPrintable(g.errorString()));
    QList<Controller::STATE> succeeded;
    for (int i = 0; i < tasks.size(); ++i)
        succeeded << Controller::Succeeded;
    QVERIFY2(g.states() == succeeded, qPrintable(g.stepErrors().join('\n')));
    QCOMPARE(g.boxes(), QStringList());
    QCOMPARE(op.others, QStringList());
    QCOMPARE(op.plots.size(), 2);
    QCOMPARE(op.plots.at(0).samples, 2001);
    QCOMPARE(op.plots.at(0).title,
             QStringLiteral("Marker   @866.300 MHz is -26.00 dBm\n"
                            "Maximum  @866.300 MHz is -26.00 dBm"));
    QCOMPARE(op.plots.at(1).title, QStringLiteral("Reflected Power"));
    // From 865 to 868 in steps of 0.5 gives 3 / 0.5 + 1 = 7 points.
    QCOMPARE(op.plots.at(1).samples, 7);

    const ReportFile report = g.report();
    QVERIFY2(report.valid, qPrintable(report.error));
    QCOMPARE(report.reader.value("readerID"), QStringLiteral("00123456"));
    QStringList names;
    for (const ReportTask &task : report.tasks) {
        // The name with its index, such as ReadTest1, checks that the tasks come in the order of
        // the graph.
        names << task.name + QString::number(task.index);
        QVERIFY2(task.result, qPrintable(task.name));
    }
    QCOMPARE(names,
             QStringList({"CheckStatusReg0", "ReadTest1", "GPOTest2", "SpectrumAnalyzer3",
                          "ReflectedPower4"}));

    // A register other than zero is put to the operator even with Proceed On Zero.
    QCOMPARE(op.questions.asked().size(), 1);
    QCOMPARE(op.questions.asked().first().title, QStringLiteral("Check Status Register"));
    QCOMPARE(typed(report.tasks.at(0)), QStringList{"Status Register:10"});
    QCOMPARE(report.tasks.at(0).value.child("Status Register")->text,
             QStringLiteral("0000000000000005"));

    const ReportTask &reading = report.tasks.at(1);
    QCOMPARE(op.readTestRows, 2);
    QCOMPARE(typed(reading), QStringList({"Attenuation:10", "Read Result:8"}));
    QCOMPARE(reading.value.child("Attenuation")->text, QStringLiteral("5"));
    const ReportValue *reads = reading.value.child("Read Result");
    QCOMPARE(reads->children.size(), 2);
    QVERIFY(reads->children.at(0).name < reads->children.at(1).name);
    for (const ReportValue &tag : reads->children) {
        QCOMPARE(tag.type, 3);
        // Text that is no number gives 0 and fails too.
        QVERIFY2(tag.text.toUInt() >= 1, qPrintable(tag.name + " " + tag.text));
    }

    QVERIFY(op.gpoAccepted);
    QCOMPARE(typed(report.tasks.at(2)), QStringList({"GpoMask:10", "GpoMode:10"}));
    // The stored mask 15 is written as eight hexadecimal digits.
    QCOMPARE(report.tasks.at(2).value.child("GpoMask")->text, QStringLiteral("0000000f"));
    QCOMPARE(report.tasks.at(2).value.child("GpoMode")->text, QStringLiteral("1"));

    const ReportTask &spectrum = report.tasks.at(3);
    QCOMPARE(typed(spectrum),
             QStringList({"Antenna:2", "Attenuation:2", "Attenuator:2", "Bandwidth:3",
                          "CenterFrequ:6", "Division:2", "MarkerFrequ:6", "RefLevel:6", "Span:6",
                          "TestFrequency:3", "TestPattern:3", "Timeout:3", "Values:8"}));
    QCOMPARE(spectrum.value.child("Timeout")->text, QStringLiteral("100"));
    QCOMPARE(spectrum.value.child("CenterFrequ")->text, QStringLiteral("866.3"));
    // The report keeps 1001 points, although the plot drew 2001.
    QCOMPARE(spectrum.value.child("Values")->children.size(), 1001);

    const ReportTask &sweep = report.tasks.at(4);
    QCOMPARE(typed(sweep),
             QStringList({"Antenna:2", "Attenuation:2", "Start-Frequency:6", "Steps:6",
                          "Stop-Frequency:6", "Timeout:3", "Values:8"}));
    QCOMPARE(sweep.value.child("Start-Frequency")->text, QStringLiteral("865"));
    QCOMPARE(sweep.value.child("Stop-Frequency")->text, QStringLiteral("868"));
    QCOMPARE(sweep.value.child("Steps")->text, QStringLiteral("0.5"));
    QCOMPARE(sweep.value.child("Timeout")->text, QStringLiteral("300"));
    const ReportValue *points = sweep.value.child("Values");
    QStringList frequencies;
    for (const ReportValue &point : points->children) {
        frequencies << point.name;
        QCOMPARE(point.type, 6);
    }
    // The names are the frequencies in text, whole ones without a decimal part; the first has to
    // be 865 for the check below to look at the right point.
    QCOMPARE(frequencies, QStringList({"865", "865.5", "866", "866.5", "867", "867.5", "868"}));
    // a = -5, b = 0, G = 1 at 865 MHz: 20 * log10(5).
    QVERIFY(qAbs(points->children.first().text.toDouble() - 20.0 * std::log10(5.0)) < 1e-6);

    // This picture goes to the working directory, unlike the plots, which are saved beside the
    // test program.
    g.app()->mainWindow()->grab().save(QStringLiteral("measurementgraph.png"));
}

QTEST_MAIN(tst_MeasurementGraph)
#include "tst_measurementgraph.moc"
