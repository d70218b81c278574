#ifndef READERSTEPHARNESS_H
#define READERSTEPHARNESS_H

// What the tests of the reader-parameter steps share: a simulated reader reached over TCP on
// 127.0.0.1 or over a pseudo-terminal, a graph file in a temporary folder, the step made by
// the factory, its recorded signals and its task record as the report keeps it.

#include "controller.h"
#include "documentationcontroller.h"
#include "globalsettings.h"
#include "qzatprotocolhandlerzat.h"
#include "qzatzatreader.h"
#include "readercontroller.h"
#include "simclientdevice.h"
#include "simframe.h"
#include "simreader.h"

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
#include <QTemporaryDir>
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

class ReaderStepHarness
{
public:
    ReaderStepHarness()
        : graph(new QSettings(dir.filePath(QStringLiteral("graph.ini")), QSettings::IniFormat))
    {
        DocumentationController::instance()->clear();
        DocumentationController::instance()->startRecord();
    }
    ~ReaderStepHarness()
    {
        delete step;
        DocumentationController::instance()->clear();
    }

    // The connection of every position: the simulated reader over "tcp" or "serial".
    bool connect(const QString &transport, uint count = 1)
    {
        if (transport == QLatin1String("tcp")) {
            const quint16 port = sim.listenTcp();
            if (!port)
                return false;
            globals.setReaderInterface(1);
            globals.setReaderAddress(QStringLiteral("127.0.0.1:%1").arg(port));
        } else {
            const QString path = sim.openPty();
            if (path.isEmpty())
                return false;
            globals.setReaderInterface(0);
            globals.setReaderPort(path);
        }
        globals.resize(count);
        return true;
    }

    // Writes key = value pairs into the group of a step before it is initialised.
    void writeGroup(const QString &group, const QVariantMap &values)
    {
        graph->beginGroup(group);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            graph->setValue(it.key(), it.value());
        graph->endGroup();
        graph->sync();
    }

    // Takes the step (from the factory or built by the test) and records its signals.
    Controller *take(Controller *created)
    {
        delete step;
        step = created;
        messages.clear();
        errors.clear();
        finishedCount = 0;
        if (!step)
            return nullptr;
        QObject::connect(step, &Controller::message, [this](const QString &m) { messages << m; });
        QObject::connect(step, &Controller::errorMsg, [this](const QString &m) { errors << m; });
        QObject::connect(step, &Controller::finished, [this](uint, bool ok) {
            ++finishedCount;
            lastOk = ok;
        });
        return step;
    }
    Controller *create(const QString &catalogueName, uint index = 0, uint count = 1)
    {
        return take(Controller::createController(catalogueName, index, count, nullptr, nullptr));
    }

    bool init() { return step->init(QDir(dir.path()), graph.get(), &globals); }

    // Starts the step and waits for its one result; false when none came.
    bool run(int timeoutMs = 20000)
    {
        messages.clear();
        errors.clear();
        finishedCount = 0;
        sim.clearRecording();
        step->start();
        QElapsedTimer clock;
        clock.start();
        while (finishedCount == 0 && clock.elapsed() < timeoutMs)
            QTest::qWait(5);
        // Nothing may finish twice.
        QTest::qWait(20);
        return finishedCount == 1;
    }

    // Payloads received under cmd1-cmd2 since the run started, in order.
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
    // The exact wire bytes of the frames received since the run started, without those the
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
    static QByteArray frame(quint8 cmd1, quint8 cmd2, const QByteArray &payload = QByteArray())
    {
        return SimFrame::encode(cmd1, cmd2, payload);
    }
    int restores() const { return payloadsOf(0x03, 0x20).size(); }

    // The task record the step filed with the report, and its documentation.
    TaskRecord lastTask() const
    {
        const QList<TaskRecord> tasks = DocumentationController::instance()->taskRecords();
        return tasks.isEmpty() ? TaskRecord() : tasks.last();
    }
    QVariantMap documented() const { return lastTask().value.toMap(); }

    QString allMessages() const { return messages.join(QLatin1Char('\n')); }

    // Answers the next modal dialog from the event loop: change() sets its widgets, then it
    // is accepted (or rejected).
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
        W *found = dialog->findChild<W *>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }

    SimReader sim;
    QTemporaryDir dir;
    std::unique_ptr<QSettings> graph;
    GlobalSettings globals;
    Controller *step = nullptr;
    QStringList messages;
    QStringList errors;
    int finishedCount = 0;
    bool lastOk = false;
};

#endif // READERSTEPHARNESS_H
