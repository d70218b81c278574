#include "programstepfixture.h"

#include "documentationcontroller.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

ProgramStepFixture::ProgramStepFixture()
{
    setStandin("STANDIN_RECORD", QFile::encodeName(recordPath()));
    setStandin("STANDIN_SCRIPT", QFile::encodeName(scriptCopyPath()));
}

ProgramStepFixture::~ProgramStepFixture()
{
    // A program still running is killed by its step, with the environment still in place.
    delete m_step.data();
    // The variables belong to the whole test process and would otherwise reach programs started by
    // later tests.
    for (const QByteArray &name : qAsConst(m_variables))
        qunsetenv(name.constData());
}

bool ProgramStepFixture::create(const QString &typeName, uint index, const QString &filler)
{
    // An index of 2 puts fillers at positions 0 and 1, so the tested step comes third.
    for (uint i = 0; i < index; ++i) {
        if (!addStep(filler.isEmpty() ? typeName : filler))
            return false;
    }
    m_step = addStep(typeName);
    m_key = m_step.data();
    return m_step;
}

void ProgramStepFixture::start()
{
    // A finish left from an earlier run would make waitFinished return at once.
    rec().clear();
    DocumentationController::instance()->clear();
    startReport();
    StepFixture::start(m_step.data());
}

qint64 ProgramStepFixture::startHanging(int timeoutMs)
{
    // This stays set for later starts as well, until it is overwritten or the fixture goes.
    setStandin("STANDIN_WAIT_MS", "forever");
    start();
    QDeadlineTimer deadline(timeoutMs);
    // The record file is the sign that the program runs, so none may be there from an earlier run.
    // A step that finishes first ends the wait with 0.
    while (!QFile::exists(recordPath())) {
        if (deadline.hasExpired() || !rec().finished.isEmpty())
            return 0;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    auto *process = m_step ? m_step->findChild<QProcess *>() : nullptr;
    return process ? process->processId() : 0;
}

bool ProgramStepFixture::waitFinished(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Looked at before the deadline, so a step already finished gives true even with a timeout of
    // 0.
    while (rec().finished.isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void ProgramStepFixture::destroyStep()
{
    // The pointer clears itself, so the destructor's delete then meets null, which does nothing.
    delete m_step.data();
}

QStringList ProgramStepFixture::rowTexts()
{
    QStringList texts;
    for (const QString &entry : rec().log) {
        // The numbers are the prefix lengths, 9 for "message: " and 7 for "error: ", so "error:
        // timeout" gives "timeout". Other entries are left out.
        if (entry.startsWith(QLatin1String("message: ")))
            texts << entry.mid(9);
        else if (entry.startsWith(QLatin1String("error: ")))
            texts << entry.mid(7);
    }
    return texts;
}

bool ProgramStepFixture::taskRecord(TaskRecord *record) const
{
    const QList<TaskRecord> tasks = DocumentationController::instance()->taskRecords();
    for (const TaskRecord &task : tasks) {
        // Key and index together tell apart several steps of one kind. After destroyStep() nothing
        // matches.
        if (m_step && task.key == m_step->key && task.index == m_step->index) {
            *record = task;
            return true;
        }
    }
    return false;
}

QByteArray ProgramStepFixture::savedGraph()
{
    const QString path = graphDir().filePath(QStringLiteral("saved.ini"));
    // Keys from an earlier call would otherwise survive in the file and mix with the new ones.
    QFile::remove(path);
    {
        QSettings saved(path, QSettings::IniFormat);
        QSettings *original = m_step->graphSettings;
        // The step saves into the graph it was given; hand it the fresh one for a moment.
        m_step->graphSettings = &saved;
        m_step->saveSettings(graphDir());
        // Put back before saved goes out of scope, or the step would keep a pointer to a dead
        // object.
        m_step->graphSettings = original;
        saved.sync();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The timer has no parent and polls until a modal widget appears, so an unused answer waits for
// whichever comes next.
void ProgramStepFixture::answerModal(std::function<void(QWidget *)> answer)
{
    // Polls from the event loop: the dialog shows only once its exec() runs.
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

QString ProgramStepFixture::writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

QString ProgramStepFixture::standinPath()
{
    return QStringLiteral(TOOLS_BIN_DIR "/standin");
}

QString ProgramStepFixture::recordPath() const
{
    return graphDir().filePath(QStringLiteral("standin-args.txt"));
}

QString ProgramStepFixture::scriptCopyPath() const
{
    return graphDir().filePath(QStringLiteral("standin-script.txt"));
}

QList<QByteArray> ProgramStepFixture::recordedArguments() const
{
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = file.readAll();
    // Without this the final line end would give an extra empty argument: "a\nb\n" becomes a and
    // b.
    if (all.endsWith('\n'))
        all.chop(1);
    return all.split('\n');
}

void ProgramStepFixture::setStandin(const QByteArray &name, const QByteArray &value)
{
    qputenv(name.constData(), value);
    // Noted once however often it is set, for the destructor to unset.
    if (!m_variables.contains(name))
        m_variables << name;
}
