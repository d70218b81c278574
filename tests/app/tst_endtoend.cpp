#include "stepfixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TaskResult
{
    QString name;
    QString result;
    QMap<QString, QString> info; // the task's own key information
    QMap<double, double> values; // its "Values" group, by frequency
    QMap<QString, QString> reads; // its "Read Result" group
};

struct Report
{
    QString readerId;
    QList<TaskResult> tasks;
    QStringList names() const
    {
        QStringList n;
        for (const TaskResult &t : tasks)
            n << t.name;
        return n;
    }
    QString results() const
    {
        QString r;
        for (const TaskResult &t : tasks)
            r += t.result;
        return r;
    }
};

// The demo graph, in its order, as the report names its steps.
const QStringList DemoSteps = {"SamBa",
                               "ClearEeprom",
                               "SwitchToUsart",
                               "SetSettingsPerm",
                               "HiddenSettings",
                               "AntennaCountSettings",
                               "ReflectedPowerSettings",
                               "CheckStatusReg",
                               "ReadTest",
                               "GPOTest",
                               "SpectrumAnalyzer",
                               "ReflectedPower",
                               "ChangeReaderConnection",
                               "Update",
                               "Quillon",
                               "SwitchSystem",
                               "Reboot",
                               "BOSSA"};

const QString SpectrumPlot = "^Spectrum Analyzer Measurement Hameg";

// What the operator is asked, in the order of the demo graph (Return accepts each).
const QStringList OperatorWindows = {"^Replug$",
                                     "^Check Status Register$",
                                     "^Test Reading - Test$",
                                     "^GPO Test - Test$",
                                     SpectrumPlot,
                                     "^Reflected Power Measurement$",
                                     "^Result$",
                                     "^Replug$"};

// One operator run can take a minute on a loaded machine.
const int RunTimeoutMs = 240000;

} // namespace

static bool showsStrip(const QImage &screen, Qt::GlobalColor colour);

// Whether the link at path is still the one of that inode.
static bool isSameLink(const QString &path, ino_t inode)
{
    struct stat link;
    return ::lstat(QFile::encodeName(path).constData(), &link) == 0 && S_ISLNK(link.st_mode)
            && link.st_ino == inode;
}

// The real program on a virtual X server, against the demo's simulated peers (the script the
// README's run command uses), driven by X input as an operator would.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyStepInOneRun();
    void operatorRejectsPlot();
    void readerVanishesInTheMiddleOfAStep();

private:
    QString xdotool(const QStringList &args, int timeoutMs = 20000, bool *ok = nullptr,
                    bool *finished = nullptr);
    QString waitForWindow(const QString &title, int timeoutMs = RunTimeoutMs);
    bool isVisible(const QString &window, const QString &title);
    // Gives the window the input focus and waits until the X server has it there: a key goes
    // to whichever window has the focus when it is pressed.
    bool focus(const QString &window, int timeoutMs = 60000);
    // Presses key on the window once it has the focus, and waits until the window is gone.
    bool answer(const QString &title, const QString &key);
    bool pressOnMainWindow(const QString &key);
    // Waits until the run has ended (the strip turns red: every run here ends in a failed
    // step), presses Stop Report once and waits until the report is written whole; the new
    // report's path, empty after timeoutMs. One press only: a second one would start a run.
    QString stopReport(int timeoutMs = RunTimeoutMs);
    Report readReport(const QString &path) const;
    // Starts a run and accepts every operator window before the one titled until.
    void startAndAccept(const QString &until);
    // Stop Report; the report holds the steps up to failedStep, which failed, the strip is
    // red and the screen is saved as shot.
    void checkPartialReport(const QString &shot, const QString &failedStep, Report *report);
    QImage screenshot(const QString &name);
    QProcessEnvironment displayEnvironment() const;
    // The display's server, lock and sockets in one line, for failure messages.
    QString displayState() const;
    QStringList reports() const;

    QTemporaryDir tmp;
    QString demo;
    QMap<QString, QString> peers;
    QMap<QString, ino_t> comLinks; // path, inode of the link
    QProcess xvfb;
    QString display;
    QString xvfbPid;
    QProcess demoPeers;
    QProcess program;
    QString mainWindow;
};

void tst_EndToEnd::initTestCase()
{
    for (const char *tool : {"Xvfb", "xdpyinfo", "xdotool", "socat", "bossac"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(QString("%1 is needed (scripts/setup.sh installs it)").arg(tool)));
    }
    if (::geteuid() != 0)
        QSKIP("the demo links its ports as /dev/COMn, which needs root");
    QVERIFY(tmp.isValid());
    demo = tmp.filePath("demo");

    // Both scripts hold their part until their input ends: this process's end closes it,
    // whichever way it ends, and they stop their servers and remove their locks and links.
    // The X server's script locks its display as X servers do and tells it once a client is
    // answered there.
    xvfb.setProcessChannelMode(QProcess::MergedChannels);
    xvfb.start("bash", {QString(SOURCE_DIR) + "/scripts/xvfb.sh", "cat"});
    QVERIFY(xvfb.waitForStarted());
    QByteArray told;
    QElapsedTimer waited;
    waited.start();
    while (!told.contains('\n') && xvfb.state() == QProcess::Running && waited.elapsed() < 90000) {
        xvfb.waitForReadyRead(500);
        told += xvfb.readAll();
    }
    const QList<QByteArray> words = told.trimmed().split(' ');
    QVERIFY2(words.size() == 4 && words[0] == "display" && words[2] == "pid", told.constData());
    display = QString::fromLatin1(words[1]);
    xvfbPid = QString::fromLatin1(words[3]);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("BUILD_DIR", QDir::cleanPath(QString(TOOLS_BIN_DIR) + "/.."));
    env.insert("DEMO_DIR", demo);
    demoPeers.setProcessEnvironment(env);
    demoPeers.setProcessChannelMode(QProcess::MergedChannels);
    // The lock under which demos choose their COM names is held here until the demo says that
    // it waits for it (once, naming the lock), as it does while another demo or test run
    // holds it. Taken once another suite's demo has let go of it; never handed on to a child.
    const int comLock = ::open("/tmp/sorvane-com.lock", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(comLock >= 0);
    QCOMPARE(::flock(comLock, LOCK_EX), 0);
    demoPeers.start("bash", {QString(SOURCE_DIR) + "/scripts/demo.sh", "cat"});
    QVERIFY(demoPeers.waitForStarted());
    QByteArray said;
    const auto hear = [&](const QByteArray &text) {
        QElapsedTimer listened;
        listened.start();
        while (!said.contains(text) && demoPeers.state() == QProcess::Running
               && listened.elapsed() < 60000) {
            demoPeers.waitForReadyRead(500);
            said += demoPeers.readAll();
        }
        return said.contains(text);
    };
    const bool toldWait = hear("waiting for /tmp/sorvane-com.lock: another demo or a test run");
    ::close(comLock);
    QVERIFY2(toldWait, said.constData());
    QVERIFY2(hear("\nready\n"), said.constData());
    // It names the holder: this test.
    const QRegularExpression waitLine(
            "(^|\n)waiting for /tmp/sorvane-com\\.lock: another demo or a test run holds it"
            " \\(pid "
            + QString::number(QCoreApplication::applicationPid())
            + ": [^\n]*tst_endtoend[^\n]*\\)\n");
    QCOMPARE(QString::fromLocal8Bit(said).count(waitLine), 1);
    QFile list(demo + "/peers");
    QVERIFY(list.open(QIODevice::ReadOnly));
    for (const QByteArray &line : list.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            peers.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    QVERIFY(!peers.value("READER_ID").isEmpty());
    // Known by inode: once the script removed one, another suite's demo may take the name.
    // The Clear EEPROM console's link is made anew for every opening of its port.
    for (const char *port : {"READER_COM", "ANALYZER_COM", "BOSSA_COM"}) {
        struct stat link;
        const QByteArray path = QFile::encodeName("/dev/" + peers.value(port));
        QVERIFY2(::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode), path.constData());
        comLinks.insert(QString::fromLocal8Bit(path), link.st_ino);
    }

    program.setProcessEnvironment(displayEnvironment());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Its console: the trace at the level the program ships with.
    program.setStandardOutputFile(demo + "/sorvane.out");
    program.start(QString(TOOLS_BIN_DIR) + "/../app/sorvane", QStringList());
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    // The operator opens the demo graph through the file dialog.
    mainWindow = waitForWindow("^Sorvane$", 60000);
    QVERIFY2(!mainWindow.isEmpty(),
             qPrintable(QString("the main window did not appear (the program %1); %2")
                                .arg(program.state() == QProcess::Running
                                             ? QString("runs")
                                             : QString("ended with %1").arg(program.exitCode()),
                                     displayState())));
    QVERIFY(pressOnMainWindow("ctrl+o"));
    const QString dialog = waitForWindow("^Load Graph$", 60000);
    QVERIFY2(!dialog.isEmpty(), "the file dialog did not open");
    QVERIFY2(focus(dialog), "the file dialog did not get the focus");
    // The dialog opens in the demo folder: the bare file name is enough.
    xdotool({"type", "--delay", "30", "demo.ini"});
    xdotool({"key", "Return"});
    QVERIFY2(waitForWindow("^demo.ini$", 60000) == mainWindow, "the graph did not load");
    // The file dialog gave the focus back as it closed: the next key goes to the main window.
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({"getwindowfocus"}), mainWindow, 60000);
}

void tst_EndToEnd::cleanupTestCase()
{
    if (program.state() != QProcess::NotRunning) {
        program.terminate();
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished(2000);
        }
    }
    for (QProcess *script : {&demoPeers, &xvfb}) {
        if (script->state() == QProcess::NotRunning)
            continue;
        script->closeWriteChannel();
        if (!script->waitForFinished(30000)) {
            script->terminate();
            if (!script->waitForFinished(10000)) {
                script->kill();
                script->waitForFinished(2000);
            }
        }
    }
    // Whatever the demo script left (it was killed) goes all the same; then it fails.
    QStringList left;
    const QString console = "/dev/" + peers.value("EEPROM_COM");
    if (peers.contains("EEPROM_COM") && demoPeers.exitStatus() != QProcess::NormalExit
        && QFileInfo(console).isSymLink()) {
        QFile::remove(console);
        left << console;
    }
    for (auto it = comLinks.cbegin(); it != comLinks.cend(); ++it) {
        if (isSameLink(it.key(), it.value())) {
            QFile::remove(it.key());
            left << it.key();
        }
    }
    // The lock is the server's as long as it holds its pid; a server started afterwards may
    // hold the number by now.
    QFile lock("/tmp/.X" + display.mid(1) + "-lock");
    if (!display.isEmpty() && lock.open(QIODevice::ReadOnly)
        && lock.readAll().trimmed() == xvfbPid.toLatin1())
        left << displayState();
    QVERIFY2(left.isEmpty(), qPrintable("left behind: " + left.join(", ")));
}

QString tst_EndToEnd::displayState() const
{
    QProcess state;
    state.setProcessChannelMode(QProcess::MergedChannels);
    state.start("bash",
                {"-c",
                 QString(". '%1/scripts/xvfb.sh' && xvfb_state %2 %3")
                         .arg(SOURCE_DIR, display, xvfbPid)});
    state.waitForFinished(20000);
    return QString::fromLocal8Bit(state.readAll()).trimmed();
}

QProcessEnvironment tst_EndToEnd::displayEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Its own home: the file dialog opens in the demo folder, its settings stay there.
    env.insert("HOME", demo);
    env.remove("XDG_CONFIG_HOME");
    return env;
}

QString tst_EndToEnd::xdotool(const QStringList &args, int timeoutMs, bool *ok, bool *finished)
{
    QProcess p;
    p.setProcessEnvironment(displayEnvironment());
    p.start("xdotool", args);
    const bool done = p.waitForFinished(timeoutMs);
    if (!done) {
        p.kill();
        p.waitForFinished(1000);
    }
    if (ok)
        *ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (finished)
        *finished = done && p.exitStatus() == QProcess::NormalExit;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString tst_EndToEnd::waitForWindow(const QString &title, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs && program.state() == QProcess::Running) {
        bool ok = false;
        const QString found = xdotool({"search", "--onlyvisible", "--name", title}, 10000, &ok);
        if (ok && !found.isEmpty())
            return found.section('\n', 0, 0);
        QTest::qWait(200);
    }
    return QString();
}

// Visible until a search that ran to its end does not find it.
bool tst_EndToEnd::isVisible(const QString &window, const QString &title)
{
    bool finished = false;
    const QString found
            = xdotool({"search", "--onlyvisible", "--name", title}, 60000, nullptr, &finished);
    return !finished || found.split('\n').contains(window);
}

bool tst_EndToEnd::focus(const QString &window, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs && program.state() == QProcess::Running) {
        xdotool({"windowfocus", "--sync", window}, 10000);
        if (xdotool({"getwindowfocus"}) == window)
            return true;
        QTest::qWait(100);
    }
    return false;
}

bool tst_EndToEnd::answer(const QString &title, const QString &key)
{
    const QString window = waitForWindow(title);
    if (window.isEmpty())
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < RunTimeoutMs && program.state() == QProcess::Running) {
        if (!focus(window))
            return !isVisible(window, title);
        xdotool({"key", key});
        // Pressed while the window had the focus: it goes, however long the program takes.
        // Only when the focus left the window while it stayed open can the key have missed
        // it; then it is pressed again.
        while (waited.elapsed() < RunTimeoutMs && program.state() == QProcess::Running) {
            if (!isVisible(window, title))
                return true;
            if (xdotool({"getwindowfocus"}) != window && isVisible(window, title))
                break;
            QTest::qWait(200);
        }
    }
    return false;
}

bool tst_EndToEnd::pressOnMainWindow(const QString &key)
{
    if (!focus(mainWindow))
        return false;
    xdotool({"key", key});
    return true;
}

QStringList tst_EndToEnd::reports() const
{
    return QDir(demo + "/reports").entryList({"*.xml"}, QDir::Files, QDir::Name);
}

QString tst_EndToEnd::stopReport(int timeoutMs)
{
    const QStringList before = reports();
    QElapsedTimer waited;
    waited.start();
    while (!showsStrip(screenshot("endtoend-waiting.png"), Qt::red)) {
        if (waited.elapsed() > timeoutMs || program.state() != QProcess::Running)
            return QString();
        QTest::qWait(200);
    }
    if (!pressOnMainWindow("Return"))
        return QString();
    while (waited.elapsed() < timeoutMs && program.state() == QProcess::Running) {
        for (const QString &name : reports()) {
            const QString path = demo + "/reports/" + name;
            if (!before.contains(name) && StepFixture::readReport(path).valid)
                return path;
        }
        QTest::qWait(200);
    }
    return QString();
}

// The report as the shared reader of report files reads it, flattened for these checks.
Report tst_EndToEnd::readReport(const QString &path) const
{
    const ReportFile file = StepFixture::readReport(path);
    if (!file.valid)
        qWarning() << "report" << path << file.error;
    Report report;
    report.readerId = file.reader.value("readerID");
    for (const ReportTask &t : file.tasks) {
        TaskResult task{t.name, t.result ? "1" : "0", {}, {}, {}};
        for (const ReportValue &info : t.value.children) {
            if (info.name == QLatin1String("Values")) {
                for (const ReportValue &point : info.children)
                    task.values.insert(point.name.toDouble(), point.text.toDouble());
            } else if (info.name == QLatin1String("Read Result")) {
                for (const ReportValue &tag : info.children)
                    task.reads.insert(tag.name, tag.text);
            } else {
                task.info.insert(info.name, info.text);
            }
        }
        report.tasks.append(task);
    }
    return report;
}

QImage tst_EndToEnd::screenshot(const QString &name)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    QProcess shot;
    shot.setProcessEnvironment(displayEnvironment());
    shot.start(QString(TOOLS_BIN_DIR) + "/xscreenshot", {path});
    shot.waitForFinished(10000);
    return QImage(path);
}

// The colour strip below the steps: its red or green is the only wide band of that colour on
// screen.
static bool showsStrip(const QImage &screen, Qt::GlobalColor colour)
{
    const QRgb shade = QColor(colour).lighter(150).rgb();
    for (int y = 0; y < screen.height(); ++y) {
        int run = 0;
        for (int x = 0; x < screen.width(); ++x) {
            run = (screen.pixel(x, y) & 0xffffff) == (shade & 0xffffff) ? run + 1 : 0;
            if (run >= 600)
                return true;
        }
    }
    return false;
}

void tst_EndToEnd::everyStepInOneRun()
{
    const QStringList before = reports();
    QVERIFY(pressOnMainWindow("Return")); // Start All
    for (const QString &title : OperatorWindows)
        QVERIFY2(answer(title, "Return"), qPrintable("no operator window " + title));
    // The last step, bossac flashing the simulated board, passes: the run ends by itself and
    // writes its report, with no Stop Report (whose Return would start the next run); the
    // report is read once it is whole.
    QString path;
    QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QString &name : reports())
                    if (!before.contains(name))
                        path = demo + "/reports/" + name;
                return !path.isEmpty() && StepFixture::readReport(path).valid;
            }(),
            RunTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(showsStrip(screenshot("endtoend.png"), Qt::green), 20000);

    const Report report = readReport(path);
    QCOMPARE(report.readerId, peers.value("READER_ID"));
    QVERIFY(QFileInfo(path).fileName().startsWith(report.readerId + " - "));
    QCOMPARE(report.names(), DemoSteps);
    QCOMPARE(report.results(), QString(DemoSteps.size(), '1'));
    QFile board(peers.value("BOSSA_OUTPUT"));
    QVERIFY(board.open(QIODevice::ReadOnly));
    const QByteArray boardLog = board.readAll();
    QVERIFY2(boardLog.contains(": page 31 written\n") && boardLog.contains(" gpnvm 0x00000002\n"),
             boardLog.constData());

    QMap<QString, TaskResult> task;
    for (const TaskResult &t : report.tasks)
        task.insert(t.name, t);
    QCOMPARE(task["SetSettingsPerm"].info,
             (QMap<QString, QString>{
                     {"Attenuation", "5"}, {"EpcSize", "12"}, {"LinkFrequency", "2"}}));
    QCOMPARE(task["AntennaCountSettings"].info.value("Antenna Count"), QString("2"));
    QCOMPARE(task["CheckStatusReg"].info.value("Status Register"), QString(16, '0'));
    // Both tags of the simulated field were read.
    QCOMPARE(task["ReadTest"].reads.keys(),
             QStringList({"30-08-33-B2-DD-D9-01-40-00-00-00-01",
                          "30-08-33-B2-DD-D9-01-40-00-00-00-02"}));
    QCOMPARE(task["GPOTest"].info.value("GpoMask"), QString("0000000f"));

    // The simulated analyzer's carrier sits in the middle of the span, on the marker.
    const TaskResult &spectrum = task["SpectrumAnalyzer"];
    QCOMPARE(spectrum.info.value("MarkerFrequ"), QString("866.3"));
    QCOMPARE(spectrum.values.size(), 1001);
    QCOMPARE(spectrum.values.firstKey(), 865.8);
    QCOMPARE(spectrum.values.lastKey(), 866.8);
    double peakAt = 0, peak = -1000;
    for (auto it = spectrum.values.cbegin(); it != spectrum.values.cend(); ++it) {
        if (it.value() > peak) {
            peak = it.value();
            peakAt = it.key();
        }
    }
    // The report keys hold six digits: the 2001 points of the 1 MHz span share 1001 keys,
    // so the peak may sit on the key beside the marker.
    QVERIFY2(qAbs(peakAt - 866.3) < 0.0015, qPrintable(QString::number(peakAt)));
    QVERIFY2(peak > -40.0, qPrintable(QString::number(peak)));
    QVERIFY(spectrum.values.first() < -90.0 && spectrum.values.last() < -90.0);

    // The simulated reader's sweep answer: a dip at 868 MHz, |MHz - 868| + 2 as the ratio.
    const TaskResult &sweep = task["ReflectedPower"];
    QCOMPARE(sweep.values.size(), 17);
    for (auto it = sweep.values.cbegin(); it != sweep.values.cend(); ++it) {
        const double expected = 20.0 * std::log10(qAbs(int(it.key()) - 868) + 2.0);
        QVERIFY2(qAbs(it.value() - expected) < 1e-4,
                 qPrintable(QString("%1 MHz: %2").arg(it.key()).arg(it.value())));
    }
    QCOMPARE(task["Update"].info.value("firmwareFile"), demo + "/firmware.pvn");

    // A quiet console: nothing the simulated peers do is refused or warned about. A copy stays
    // beside the screenshot for a look.
    QFile console(demo + "/sorvane.out");
    QVERIFY(console.open(QIODevice::ReadOnly));
    const QByteArray said = console.readAll();
    QFile copy(QDir(QCoreApplication::applicationDirPath()).filePath("endtoend-console.txt"));
    if (copy.open(QIODevice::WriteOnly))
        copy.write(said);
    QStringList complaints;
    for (const QByteArray &line : said.split('\n')) {
        if (line.contains("NOK") || line.contains("WARNING: ") || line.contains("ERROR: "))
            complaints << QString::fromLatin1(line.trimmed());
    }
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join('\n')));
}

void tst_EndToEnd::operatorRejectsPlot()
{
    startAndAccept(SpectrumPlot);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(answer(SpectrumPlot, "Escape"));
    Report report;
    checkPartialReport("endtoend-rejected.png", "SpectrumAnalyzer", &report);
}

void tst_EndToEnd::startAndAccept(const QString &until)
{
    QVERIFY(pressOnMainWindow("Return")); // Start All: a new record
    for (const QString &title : OperatorWindows.mid(0, OperatorWindows.indexOf(until)))
        QVERIFY2(answer(title, "Return"), qPrintable("no operator window " + title));
    QVERIFY2(!waitForWindow(until).isEmpty(), qPrintable("no operator window " + until));
}

void tst_EndToEnd::checkPartialReport(const QString &shot, const QString &failedStep,
                                      Report *report)
{
    const QString path = stopReport();
    QVERIFY2(!path.isEmpty(), "Stop Report wrote no report");
    const QImage screen = screenshot(shot);
    *report = readReport(path);
    QCOMPARE(report->readerId, peers.value("READER_ID"));
    QCOMPARE(report->names(), DemoSteps.mid(0, DemoSteps.indexOf(failedStep) + 1));
    QCOMPARE(report->results(), QString(report->tasks.size() - 1, '1') + "0");
    QVERIFY(showsStrip(screen, Qt::red));
}

void tst_EndToEnd::readerVanishesInTheMiddleOfAStep()
{
    startAndAccept(SpectrumPlot);
    QVERIFY(!QTest::currentTestFailed());

    // While the plot waits for the operator nothing goes to the reader; the sweep after it
    // opens the reader, identifies it and sets it up: the reader is unplugged in there.
    QFile vanish(peers.value("READER_VANISH"));
    QVERIFY(vanish.open(QIODevice::WriteOnly));
    vanish.write("20\n");
    vanish.close();
    const auto readerSaid = [this](const QByteArray &text) {
        QFile output(peers.value("READER_OUTPUT"));
        return output.open(QIODevice::ReadOnly) && output.readAll().contains(text);
    };
    QTRY_VERIFY_WITH_TIMEOUT(readerSaid("\narmed: 20 frames from now, at frame "), 10000);
    QVERIFY(answer(SpectrumPlot, "Return"));
    QTRY_VERIFY_WITH_TIMEOUT(readerSaid("\nvanished at frame "), RunTimeoutMs);
    // Its COM name went with it, as a device's node does: a run started now would open no
    // pseudo-terminal that got the number of the reader's.
    const QString readerLink = "/dev/" + peers.value("READER_COM");
    QVERIFY2(!isSameLink(readerLink, comLinks.value(readerLink)), qPrintable(readerLink));

    // The sweep fails by itself, no operator window opens, and the program still answers:
    // Stop Report writes everything up to the failed step, the measurement before it whole.
    Report report;
    checkPartialReport("endtoend-vanished.png", "ReflectedPower", &report);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(report.tasks.at(report.tasks.size() - 2).values.size(), 1001);
    QCOMPARE(program.state(), QProcess::Running);
}

int main(int argc, char *argv[])
{
    // Three operator runs of the whole station; QtTest's default of five minutes is too short
    // on a loaded machine.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1500000");
    QApplication app(argc, argv);
    tst_EndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endtoend.moc"
