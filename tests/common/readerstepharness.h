#ifndef READERSTEPHARNESS_H
#define READERSTEPHARNESS_H

// What the tests of the reader-parameter steps share on top of the step fixture: a reader that
// is no MOX reader, the frames of a run, the report task of a run and dialog answers.

#include "controller.h"
#include "documentationcontroller.h"
#include "globalsettings.h"
#include "qzatprotocolhandlerzat.h"
#include "qzatzatreader.h"
#include "readercontroller.h"
#include "simclientdevice.h"
#include "simframe.h"
#include "simreader.h"
#include "stepfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMetaObject>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// A reader of the ZAT protocol that is no MOX reader.
class PlainZatReader : public QzatZatReader
{
public:
    using QzatZatReader::QzatZatReader;
    int initDeviceSpecific() override { return 0; }
    void getRssiChildInfo(QStringList &, QList<int> &, QList<int> &, QStringList &) override { }
    QString notificationName(uchar) override { return QString(); }
    void applicationInterruptInfo(const QByteArray &,
                                  QMap<uint, QPair<QString, QString>> &) override
    { }
    QByteArray convertRssi(const QByteArray &, const QByteArray &rssi) override { return rssi; }
    QString triggerName(const QByteArray &, int) override { return QString(); }
    QString stateName(const QByteArray &, ushort) override { return QString(); }
};

// The step of class Step run on a PlainZatReader: the factory creates MOX readers only, so
// this stands in for the connection part of the run and leaves the step's work, its result
// and the restore to the step and its base.
template<class Step>
class OnPlainReader : public Step
{
public:
    OnPlainReader(SimReader *sim, uint index, uint count)
        : Step(index, count, nullptr, nullptr)
        , sim(sim)
    { }

protected:
    void run() override
    {
        this->setState(Controller::Running);
        int type = 0;
        QIODevice *device = SimClientDevice::open(*sim, QStringLiteral("tcp"), &type);
        if (!device) {
            this->showErrorMsg(QStringLiteral("no connection"));
            this->setResult(false);
            return;
        }
        auto *reader = new PlainZatReader(new QzatProtocolHandlerZAT(device, type), this);
        reader->initDevice();
        this->reader = reader;
        QMetaObject::invokeMethod(this, "doTest", Qt::QueuedConnection);
    }

private:
    SimReader *sim;
};

// The step fixture with what these tests ask of it again and again: one step at position 0,
// its signals since the last run started, the frames the simulated reader received and the
// step's task as the report file holds it.
class ReaderStepHarness
{
public:
    ReaderStepHarness()
        : sim(fixture.sim())
        , globals(fixture.globals())
        , graph(&fixture.graph())
    { }

    // The base connection: the simulated reader over "tcp" or a socat pty pair ("serial").
    bool connect(const QString &transport)
    {
        const bool ok
                = transport == QLatin1String("tcp") ? fixture.connectTcp() : fixture.connectPty();
        if (!ok)
            qWarning("%s", qPrintable(fixture.errorString()));
        return ok;
    }

    // Writes key = value pairs into a group of the graph file.
    void writeGroup(const QString &group, const QVariantMap &values)
    {
        graph->beginGroup(group);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            graph->setValue(it.key(), it.value());
        graph->endGroup();
    }

    Controller *create(const QString &catalogueName)
    {
        step = fixture.addStep(catalogueName);
        return step;
    }
    // A step built by the test, at position 0.
    Controller *take(Controller *created)
    {
        step = fixture.adoptStep(created);
        return step;
    }

    bool init() { return fixture.initGraph(); }
    QString graphPath() const { return fixture.graphDir().path(); }

    // Runs the step with a report record open and reads the report back; true when the step
    // gave exactly one result.
    bool run(int timeoutMs = 20000)
    {
        fixture.clearRecordings();
        sim.clearRecording();
        fixture.startReport();
        fixture.runStep(step, timeoutMs);
        // Nothing may finish twice.
        QTest::qWait(20);
        report = fixture.finishReport();
        return fixture.recording(step).finished.size() == 1;
    }

    const QStringList &messages() { return fixture.recording(step).messages; }
    const QStringList &errors() { return fixture.recording(step).errors; }
    bool lastOk()
    {
        const auto &finished = fixture.recording(step).finished;
        return !finished.isEmpty() && finished.constLast().second;
    }
    QString allMessages() { return messages().join(QLatin1Char('\n')); }

    // Payloads received under cmd1-cmd2 during the last run, in order.
    QList<QByteArray> payloadsOf(quint8 cmd1, quint8 cmd2) const
    {
        QList<QByteArray> payloads;
        for (const QByteArray &wire : sim.receivedFrames()) {
            SimFrame frame;
            if (SimFrame::decode(wire, &frame) && frame.cmd1 == cmd1 && frame.cmd2 == cmd2)
                payloads << frame.payload;
        }
        return payloads;
    }
    // The exact wire bytes of the frames received during the last run, without those the
    // reader object sends by itself when it configures its heartbeat and when it is deleted
    // (Set Heartbeat 03-02, Set Antenna Power 03-03, Cyclic Inventory 50-02).
    QList<QByteArray> stepFrames() const
    {
        QList<QByteArray> frames;
        for (const QByteArray &wire : sim.receivedFrames()) {
            SimFrame frame;
            if (!SimFrame::decode(wire, &frame))
                continue;
            const quint16 key = frame.key();
            if (key != 0x0302 && key != 0x0303 && key != 0x5002)
                frames << wire;
        }
        return frames;
    }
    // stepFrames() from the first frame of cmd1-cmd2 on.
    QList<QByteArray> framesFrom(quint8 cmd1, quint8 cmd2) const
    {
        const QList<QByteArray> all = stepFrames();
        for (int i = 0; i < all.size(); ++i) {
            SimFrame frame;
            if (SimFrame::decode(all.at(i), &frame) && frame.cmd1 == cmd1 && frame.cmd2 == cmd2)
                return all.mid(i);
        }
        return {};
    }
    static QByteArray setParamFrame(quint16 address, const QByteArray &value)
    {
        QByteArray payload;
        payload.append(char(address >> 8)).append(char(address & 0xFF));
        payload.append(char(value.size())).append(value);
        return SimFrame::encode(0x03, 0x30, payload);
    }
    int restores() const { return payloadsOf(0x03, 0x20).size(); }
    // The simulated reader refuses the parameter write (03-30) to address, and takes any other.
    void failParameterWrite(quint16 address)
    {
        sim.setHandler(0x03, 0x30, [address](const SimFrame &request, SimReaderContext &) {
            const QByteArray &p = request.payload;
            const quint16 at = quint16((quint8(p.at(0)) << 8) | quint8(p.at(1)));
            return at == address ? SimResponse::failure(0x01) : SimResponse::ok();
        });
    }

    // The step's task in the report file of the last run (empty when there was none).
    ReportTask reportTask() const
    {
        const ReportTask *task = step ? report.task(step->key) : nullptr;
        return task ? *task : ReportTask();
    }
    bool taskFiled() const { return step && report.task(step->key); }
    // Its documented values as name -> text, and their report types in file order.
    QVariantMap documented() const
    {
        QVariantMap values;
        for (const ReportValue &value : reportTask().value.children)
            values.insert(value.name, value.text);
        return values;
    }
    QList<int> documentedTypes() const
    {
        QList<int> types;
        for (const ReportValue &value : reportTask().value.children)
            types << value.type;
        return types;
    }

    // Answers the next modal dialog from the event loop: change() sets its widgets, then it
    // is accepted (or rejected). Each dialog leaves a picture of itself in the build folder.
    static void answerDialog(const std::function<void(QDialog *)> &change, bool accept)
    {
        QTimer::singleShot(0, [change, accept]() {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                answerDialog(change, accept);
                return;
            }
            if (change)
                change(dialog);
            dialog->grab().save(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                + dialog->objectName() + QStringLiteral(".png"));
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    }

    // A named widget of a dialog; the test stops when there is none.
    template<class W>
    static W *widget(QWidget *dialog, const char *name)
    {
        return StepFixture::widget<W>(dialog, name);
    }

    StepFixture fixture;
    SimReader &sim;
    GlobalSettings &globals;
    QSettings *graph;
    Controller *step = nullptr; // owned by the fixture
    ReportFile report;
};

#endif // READERSTEPHARNESS_H
