#ifndef STEPFIXTURE_H
#define STEPFIXTURE_H

#include "controller.h"
#include "globalsettings.h"
#include "simreader.h"

#include <QDir>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>

#include <memory>

class PtyPair;

// What one step said during a test: every signal it emitted, in order of emission.
struct StepRecording
{
    QStringList messages; // message(text)
    QStringList errors; // errorMsg(text), "\nERROR: " included
    QList<Controller::STATE> states; // stateChanged(state)
    QList<bool> initStates; // initStateChanged(ok)
    QList<int> progress; // progressExact(percent)
    int progressTicks = 0; // progressFloating()
    int clearedCount = 0; // cleared()
    int settingsChangedCount = 0; // settingsChanged()
    QList<QPair<uint, bool>> finished; // finished(index, ok)
    // All of the above as "message: ...", "error: ...", "state: N", "init: 0|1",
    // "progress: N", "tick", "cleared", "settingsChanged", "finished: index ok".
    QStringList log;

    void clear() { *this = StepRecording(); }
};

// One value of the report: an "info" element (or a task's own content).
struct ReportValue
{
    QString name; // the "name" attribute (empty for a task)
    int type = 0; // the "type" attribute
    QString text; // the element's text (empty for maps)
    QList<ReportValue> children; // nested "info" elements, in file order

    const ReportValue *child(const QString &childName) const;
};

struct ReportTask
{
    QString name;
    uint index = 0;
    QString finished;
    bool result = false;
    ReportValue value; // type and "info" children of the "task" element
};

// A report file read back. The file has two top-level elements, "reader" and "production".
struct ReportFile
{
    bool valid = false; // false: no file, or not the expected shape (see error)
    QString error;
    QString path;
    QString fileName;
    QString declaration; // the first line
    QStringList topLevel; // names of the top-level elements, in order
    QStringList readerElements; // names of the elements inside "reader", in order
    QMap<QString, QString> reader; // element name -> text
    QString started; // attributes of "production"
    QString finished;
    QList<ReportTask> tasks; // in file order

    const ReportTask *task(const QString &key) const; // the first task of that key
};

// The fixture of step tests: a simulated reader (in its own thread) reached over TCP on
// 127.0.0.1 or over a socat pty pair, a GlobalSettings pointing at it, a graph INI file and a
// report folder in a temporary folder, the steps of a small graph with their recorded signals,
// and the report read back. Every step test uses one per test function.
//
//   StepFixture f;
//   QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));   // or f.connectPty()
//   Controller *step = f.addStep("Test Reading");
//   f.setStepValue(step, "SomeKey", 5);                        // its group in the graph file
//   QVERIFY(f.initGraph());                                     // resize + init in order
//   f.startReport();
//   f.start(step);
//   QVERIFY(f.waitForFinished(step));
//   QCOMPARE(f.recording(step).errors, QStringList());
//   ReportFile report = f.finishReport();
//   QCOMPARE(report.task("ReadTest")->value.child("x")->text, "1");
//
// The report record is process-wide; the fixture closes a record left open before and after.
class StepFixture : public QObject
{
public:
    StepFixture();
    ~StepFixture() override;

    SimReader &sim() { return m_sim; }
    GlobalSettings &globals() { return m_globals; }
    QString errorString() const { return m_error; }

    // --- Connections to the simulated reader -------------------------------------------------
    // The simulator listens on 127.0.0.1; the base connection becomes TCP "127.0.0.1:port".
    bool connectTcp();
    // A fresh socat pty pair: the simulator serves one end, the base connection becomes serial
    // with the other end's path as the port name.
    bool connectPty();
    quint16 tcpPort() const { return m_tcpPort; }
    QString tcpAddress() const; // "127.0.0.1:port"
    QString ptyPath() const; // the port name the steps open
    // Sets the base connection (interface, port, address) as the application does.
    void setBaseConnection(uint interfaceType, const QString &port, const QString &address);

    // --- The graph -----------------------------------------------------------------------------
    QDir graphDir() const { return QDir(m_dir.path()); }
    QString graphPath() const;
    QSettings &graph() { return *m_graph; }
    QString reportDir() const;
    // A step from the catalogue at the end of the graph; recorded from its creation on.
    Controller *addStep(const QString &catalogueName);
    // A step made by the test (e.g. a probe subclass), owned by the fixture from now on.
    Controller *adoptStep(Controller *step);
    QList<Controller *> steps() const;
    // Writes key=value into the step's group ("key_index") of the graph file.
    void setStepValue(Controller *step, const QString &key, const QVariant &value);
    // Writes the graph file and reads it back, as saving and reopening a graph would.
    void syncGraph();
    // What the application does when it initialises a graph: every step gets the graph's
    // count, GlobalSettings is reset to the base connection, then each step is initialised in
    // index order. True when every step's check passed.
    bool initGraph();

    // --- Runs ------------------------------------------------------------------------------
    // Opens a report record writing into reportDir().
    void startReport();
    // Starts the step as the run loop does (clear, then start).
    void start(Controller *step);
    // Long enough for a sanitizer build on a busy machine; the waits end as soon as the step does.
    static constexpr int StepTimeoutMs = 120000;
    // Processes events until the step emitted finished (once more than before), or timeout.
    bool waitForFinished(Controller *step, int timeoutMs = StepTimeoutMs);
    // Runs the step and waits for its end; returns its result (false also on timeout). When it
    // returns false it says why in the test log: the step's result and what it wrote, or that
    // it did not finish in time.
    bool runStep(Controller *step, int timeoutMs = StepTimeoutMs);
    StepRecording &recording(Controller *step);
    void clearRecordings();

    // --- Report ----------------------------------------------------------------------------
    // Closes the open record (writing its file) and reads the file back; an invalid
    // ReportFile when no file was written.
    ReportFile finishReport();
    static ReportFile readReport(const QString &path);

    // Frames the program sent to the simulator, without its answers to heartbeats.
    QList<QByteArray> requests() const;
    // How many of them are the command cmd1-cmd2.
    int requestCount(quint8 cmd1, quint8 cmd2) const;
    static QByteArray frame(quint8 cmd1, quint8 cmd2, const QByteArray &payload = QByteArray());

    // --- Dialogs ---------------------------------------------------------------------------
    // A widget of a form by its object name; the test stops when there is none.
    template<typename T>
    static T *widget(QWidget *form, const char *name)
    {
        T *found = form->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    // Clicks OK in the dialog's "buttonBox".
    static void pressOk(QWidget *dialog);

private:
    void watch(Controller *step);
    void closeOpenRecord();

    SimReader m_sim;
    std::unique_ptr<PtyPair> m_pty;
    quint16 m_tcpPort = 0;
    GlobalSettings m_globals;
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_graph;
    QObject m_owner; // parent of the steps; deleted before the simulator goes
    QList<QPointer<Controller>> m_steps;
    QMap<Controller *, StepRecording> m_recordings;
    QString m_error;
};

#endif // STEPFIXTURE_H
