/*
 * Runs Controller steps against a simulated reader and gathers what a test checks: emitted
 * signals, frames sent and the report file. A connect call points m_globals at the simulator,
 * addStep or adoptStep ties a step's signals to its StepRecording, and initGraph hands the steps
 * the graph settings and m_globals. The waits pump the event loop until a new finished signal has
 * been recorded. finishReport then closes the process-wide record and parses its file.
 */
#include "stepfixture.h"

#include "documentationcontroller.h"
#include "ptypair.h"
#include "simframe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QXmlStreamReader>

// Searches the direct children only and returns the first match, or null. The pointer leads into
// this value's own list, so it must not outlive the value or a change to the list.
const ReportValue *ReportValue::child(const QString &childName) const
{
    for (const ReportValue &c : children) {
        if (c.name == childName)
            return &c;
    }
    return nullptr;
}

const ReportTask *ReportFile::task(const QString &key) const
{
    for (const ReportTask &t : tasks) {
        if (t.name == key)
            return &t;
    }
    return nullptr;
}

StepFixture::StepFixture()
{
    closeOpenRecord();
    m_graph = std::make_unique<QSettings>(graphPath(), QSettings::IniFormat);
    QDir(m_dir.path()).mkdir(QStringLiteral("reports"));
}

StepFixture::~StepFixture()
{
    // This body runs before the members are destroyed, so the temporary folder that the report
    // path leads into still exists.
    closeOpenRecord();
    // Steps (and any reader they still hold) go while the simulator still answers.
    qDeleteAll(m_owner.children());
}

void StepFixture::closeOpenRecord()
{
    DocumentationController *report = DocumentationController::instance();
    if (report->isRecording()) {
        // The path is set before finishing, so a record left over from elsewhere is written to
        // this fixture's folder and not to wherever it was pointed before.
        report->setReportPath(reportDir());
        report->finishRecord();
    }
}

bool StepFixture::connectTcp()
{
    m_tcpPort = m_sim.listenTcp();
    if (!m_tcpPort) {
        m_error = QStringLiteral("the simulated reader does not listen on 127.0.0.1");
        return false;
    }
    // Interface 1 is TCP, so the port name stays empty; connectPty passes 0 for serial and leaves
    // the address empty instead.
    setBaseConnection(1, QString(), tcpAddress());
    return true;
}

bool StepFixture::connectPty()
{
    m_pty = std::make_unique<PtyPair>();
    if (!m_pty->start()) {
        m_error = m_pty->errorString();
        return false;
    }
    // The pair has to be running before its ends are used. The simulator takes the first end and
    // the steps open the second; swapping one of them alone would put both on the same end.
    if (!m_sim.openSerial(m_pty->first())) {
        m_error = QStringLiteral("the simulated reader cannot open ") + m_pty->first();
        return false;
    }
    setBaseConnection(0, m_pty->second(), QString());
    return true;
}

QString StepFixture::tcpAddress() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_tcpPort);
}

QString StepFixture::ptyPath() const
{
    return m_pty ? m_pty->second() : QString();
}

void StepFixture::setBaseConnection(uint interfaceType, const QString &port, const QString &address)
{
    m_globals.setReaderInterface(interfaceType);
    m_globals.setReaderPort(port);
    m_globals.setReaderAddress(address);
}

QString StepFixture::graphPath() const
{
    return m_dir.filePath(QStringLiteral("graph.ini"));
}

QString StepFixture::reportDir() const
{
    return m_dir.filePath(QStringLiteral("reports"));
}

Controller *StepFixture::addStep(const QString &catalogueName)
{
    // The step is numbered as the last of the graph: with two steps present the third gets index 2
    // and count 3. The earlier steps keep their smaller count until initGraph numbers them all
    // again.
    Controller *step = Controller::createController(catalogueName, uint(m_steps.size()),
                                                    uint(m_steps.size() + 1), nullptr, &m_owner);
    if (step)
        adoptStep(step);
    return step;
}

Controller *StepFixture::adoptStep(Controller *step)
{
    // Steps from addStep have this parent already; for a step made by the test this is where
    // ownership moves to the fixture.
    step->setParent(&m_owner);
    m_steps << step;
    watch(step);
    return step;
}

QList<Controller *> StepFixture::steps() const
{
    QList<Controller *> list;
    // A QPointer turns null when its step is deleted elsewhere, so such steps drop out here and
    // initGraph numbers the rest without gaps.
    for (const QPointer<Controller> &step : m_steps) {
        if (step)
            list << step.data();
    }
    return list;
}

void StepFixture::setStepValue(Controller *step, const QString &key, const QVariant &value)
{
    // The group is built from the index the step has now: key "A" at index 2 and value "x" give
    // "A_2/x". If initGraph later changes the index, values written before stay under the old
    // group.
    m_graph->setValue(step->key + QLatin1Char('_') + QString::number(step->index) + QLatin1Char('/')
                              + key,
                      value);
}

void StepFixture::syncGraph()
{
    // The values must be on disk before the new object reads the file. The old QSettings is
    // destroyed by the assignment, so a reference taken from graph() has to be fetched again.
    m_graph->sync();
    m_graph = std::make_unique<QSettings>(graphPath(), QSettings::IniFormat);
}

bool StepFixture::initGraph()
{
    const QList<Controller *> list = steps();
    // Index and count are settled for the whole list before the first init, so no step is
    // initialised with stale numbers.
    for (int i = 0; i < list.size(); ++i) {
        list.at(i)->index = uint(i);
        list.at(i)->count = uint(list.size());
    }
    m_globals.resize(uint(list.size()));
    bool allOk = true;
    // init stands left of the &&, so it runs for the later steps too after one has failed; the
    // other way round the first failure would skip them.
    for (Controller *step : list)
        allOk = step->init(graphDir(), m_graph.get(), &m_globals) && allOk;
    return allOk;
}

void StepFixture::startReport()
{
    DocumentationController *report = DocumentationController::instance();
    report->setReportPath(reportDir());
    report->startRecord();
}

void StepFixture::start(Controller *step)
{
    step->clear();
    step->start();
}

bool StepFixture::waitForFinished(Controller *step, int timeoutMs)
{
    // Only a finish after this point counts, however many were recorded earlier. A step that was
    // never watched has an empty recording, so waiting for it runs into the timeout.
    const int before = m_recordings.value(step).finished.size();
    QDeadlineTimer deadline(timeoutMs);
    while (m_recordings.value(step).finished.size() <= before) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool StepFixture::runStep(Controller *step, int timeoutMs)
{
    // Counted before start(), because a finish inside start() would already be part of the count
    // waitForFinished begins with, and that wait would then last until the timeout.
    const int before = m_recordings.value(step).finished.size();
    start(step);
    // A step may end inside start() already.
    if (m_recordings.value(step).finished.size() <= before && !waitForFinished(step, timeoutMs)) {
        qWarning("the step did not finish within %d s; so far:\n%s", timeoutMs / 1000,
                 qPrintable(m_recordings.value(step).log.join(QLatin1Char('\n'))));
        return false;
    }
    // At least one entry exists here, since the count has grown; the newest one belongs to this
    // run.
    const bool ok = m_recordings.value(step).finished.constLast().second;
    if (!ok)
        qInfo("the step finished with a failed result:\n%s",
              qPrintable(m_recordings.value(step).log.join(QLatin1Char('\n'))));
    return ok;
}

StepRecording &StepFixture::recording(Controller *step)
{
    return m_recordings[step];
}

// The recordings are emptied in place and not removed from the map: the lambdas in watch keep
// pointers to them.
void StepFixture::clearRecordings()
{
    for (StepRecording &r : m_recordings)
        r.clear();
}

// Each signal is stored twice, by kind and as a line in log, so a test can check both values and
// the order across signals. Watching a step a second time would record each of its signals twice.
void StepFixture::watch(Controller *step)
{
    StepRecording *r = &m_recordings[step];
    // QMap nodes stay where they are while other keys are added.
    connect(step, &Controller::message, this, [r](const QString &text) {
        r->messages << text;
        r->log << QStringLiteral("message: ") + text;
    });
    connect(step, &Controller::errorMsg, this, [r](const QString &text) {
        r->errors << text;
        r->log << QStringLiteral("error: ") + text;
    });
    connect(step, &Controller::stateChanged, this, [r](Controller::STATE state) {
        r->states << state;
        r->log << QStringLiteral("state: %1").arg(int(state));
    });
    connect(step, &Controller::initStateChanged, this, [r](bool ok) {
        r->initStates << ok;
        r->log << QStringLiteral("init: %1").arg(ok ? 1 : 0);
    });
    connect(step, &Controller::progressExact, this, [r](int percent) {
        r->progress << percent;
        r->log << QStringLiteral("progress: %1").arg(percent);
    });
    connect(step, &Controller::progressFloating, this, [r] {
        ++r->progressTicks;
        r->log << QStringLiteral("tick");
    });
    connect(step, &Controller::cleared, this, [r] {
        ++r->clearedCount;
        r->log << QStringLiteral("cleared");
    });
    connect(step, &Controller::settingsChanged, this, [r] {
        ++r->settingsChangedCount;
        r->log << QStringLiteral("settingsChanged");
    });
    connect(step, &Controller::finished, this, [r](uint index, bool ok) {
        r->finished << qMakePair(index, ok);
        r->log << QStringLiteral("finished: %1 %2").arg(index).arg(ok ? 1 : 0);
    });
}

ReportFile StepFixture::finishReport()
{
    DocumentationController *report = DocumentationController::instance();
    if (!report->isRecording()) {
        ReportFile none;
        none.error = QStringLiteral("no report record is open");
        return none;
    }
    report->finishRecord();
    const QString path = report->lastReportFile();
    if (path.isEmpty()) {
        ReportFile none;
        none.error = QStringLiteral("no report file was written");
        return none;
    }
    return readReport(path);
}

namespace {

// Expects the reader on a start element and returns on the matching end element. A nested "info"
// is consumed by the recursive call together with its end, so the next end seen here is the
// element's own. Indentation between children is dropped: a task holding one info named "x" with
// text 1 gets empty text and one child with text "1".
ReportValue readValue(QXmlStreamReader &xml)
{
    ReportValue value;
    value.name = xml.attributes().value(QStringLiteral("name")).toString();
    value.type = xml.attributes().value(QStringLiteral("type")).toInt();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters() && !xml.isWhitespace())
            value.text += xml.text();
        else if (xml.isStartElement() && xml.name() == QLatin1String("info"))
            value.children << readValue(xml);
        else if (xml.isEndElement())
            break;
    }
    return value;
}

} // namespace

ReportFile StepFixture::readReport(const QString &path)
{
    ReportFile report;
    report.path = path;
    report.fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report.error = QStringLiteral("cannot open ") + path;
        return report;
    }
    const QByteArray content = file.readAll();
    report.declaration = QString::fromUtf8(content.left(content.indexOf('\n')));

    // Two top-level elements are no well-formed document: read them inside a wrapper.
    QByteArray body = content;
    // XML allows a declaration only at the very start, where the wrapper tag will stand, so it is
    // cut off, including the two characters of its end mark.
    if (body.startsWith("<?xml"))
        body = body.mid(body.indexOf("?>") + 2);
    QXmlStreamReader xml(QByteArrayLiteral("<report>") + body + QByteArrayLiteral("</report>"));
    xml.readNextStartElement(); // the wrapper
    // readNextStartElement returns false at the end of the enclosing element. Each branch must
    // therefore consume its element completely, or the loops would lose their level.
    while (xml.readNextStartElement()) {
        const QString element = xml.name().toString();
        report.topLevel << element;
        if (element == QLatin1String("reader")) {
            while (xml.readNextStartElement()) {
                const QString item = xml.name().toString();
                report.readerElements << item;
                report.reader.insert(item, xml.readElementText());
            }
        } else if (element == QLatin1String("production")) {
            report.started = xml.attributes().value(QStringLiteral("started")).toString();
            report.finished = xml.attributes().value(QStringLiteral("finished")).toString();
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("task")) {
                    xml.skipCurrentElement();
                    continue;
                }
                ReportTask task;
                // The attributes are taken before readValue, which moves the reader on to the end
                // of the task.
                const QXmlStreamAttributes a = xml.attributes();
                task.name = a.value(QStringLiteral("name")).toString();
                task.index = a.value(QStringLiteral("index")).toUInt();
                task.finished = a.value(QStringLiteral("finished")).toString();
                task.result = a.value(QStringLiteral("result")) == QLatin1String("1");
                task.value = readValue(xml);
                report.tasks << task;
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // What was read before the error stays in the report, but valid remains false.
    if (xml.hasError()) {
        report.error = xml.errorString();
        return report;
    }
    report.valid = true;
    return report;
}

QByteArray StepFixture::frame(quint8 cmd1, quint8 cmd2, const QByteArray &payload)
{
    return SimFrame::encode(cmd1, cmd2, payload);
}

QList<QByteArray> StepFixture::requests() const
{
    const QByteArray heartBeatAnswer = frame(0x90, 0x01);
    QList<QByteArray> list;
    for (const QByteArray &f : m_sim.receivedFrames()) {
        // Whole frames are compared, so a 90-01 frame that carries a payload stays in the list.
        if (f != heartBeatAnswer)
            list << f;
    }
    return list;
}

int StepFixture::requestCount(quint8 cmd1, quint8 cmd2) const
{
    int n = 0;
    for (const QByteArray &wire : requests()) {
        SimFrame f;
        // A frame that cannot be decoded is not counted here, though requests() still lists it.
        if (SimFrame::decode(wire, &f) && f.cmd1 == cmd1 && f.cmd2 == cmd2)
            ++n;
    }
    return n;
}

void StepFixture::pressOk(QWidget *dialog)
{
    // The box must have an OK button, since button() gives null for one it lacks.
    widget<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}
