#include "programstepfixture.h"

#include "documentationcontroller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QtTest>

ProgramStepFixture::ProgramStepFixture()
    : graph(nullptr)
{
    graph = new QSettings(dir.filePath(QStringLiteral("graph.ini")), QSettings::IniFormat);
    globals.resize(1);
    setStandin("STANDIN_RECORD", QFile::encodeName(recordPath()));
    setStandin("STANDIN_SCRIPT", QFile::encodeName(scriptCopyPath()));
}

ProgramStepFixture::~ProgramStepFixture()
{
    m_step.reset();
    for (const QByteArray &name : qAsConst(setVariables))
        qunsetenv(name.constData());
    DocumentationController::instance()->clear();
    delete graph;
}

bool ProgramStepFixture::create(const QString &typeName, uint index, uint count)
{
    m_step.reset(Controller::createController(typeName, index, count, nullptr, nullptr));
    if (!m_step)
        return false;
    if (globals.recordCount() < int(count))
        globals.resize(count);
    Controller *s = m_step.get();
    QObject::connect(s, &Controller::message, [this](const QString &text) {
        messages << text;
        texts << text;
    });
    QObject::connect(s, &Controller::errorMsg, [this](const QString &text) {
        errors << text;
        texts << text;
    });
    QObject::connect(s, &Controller::finished,
                     [this](uint index, bool ok) { finishedCalls << qMakePair(index, ok); });
    QObject::connect(s, &Controller::stateChanged,
                     [this](Controller::STATE state) { states << state; });
    QObject::connect(s, &Controller::progressFloating, [this] { ++progressTicks; });
    return true;
}

bool ProgramStepFixture::init()
{
    graph->sync();
    return m_step->init(QDir(dir.path()), graph, &globals);
}

void ProgramStepFixture::start()
{
    messages.clear();
    errors.clear();
    texts.clear();
    finishedCalls.clear();
    states.clear();
    progressTicks = 0;
    DocumentationController::instance()->clear();
    DocumentationController::instance()->startRecord();
    m_step->start();
}

bool ProgramStepFixture::waitFinished(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (finishedCalls.isEmpty() && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    return !finishedCalls.isEmpty();
}

void ProgramStepFixture::destroyStep()
{
    m_step.reset();
}

bool ProgramStepFixture::taskRecord(TaskRecord *record) const
{
    const QList<TaskRecord> tasks = DocumentationController::instance()->taskRecords();
    for (const TaskRecord &task : tasks) {
        if (m_step && task.key == m_step->key && task.index == m_step->index) {
            *record = task;
            return true;
        }
    }
    return false;
}

QByteArray ProgramStepFixture::savedGraph()
{
    const QString path = dir.filePath(QStringLiteral("saved.ini"));
    QFile::remove(path);
    {
        QSettings saved(path, QSettings::IniFormat);
        QSettings *original = m_step->graphSettings;
        // The step saves into whatever graph it was given; hand it the fresh one for a moment.
        m_step->graphSettings = &saved;
        m_step->saveSettings(QDir(dir.path()));
        m_step->graphSettings = original;
        saved.sync();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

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

QString ProgramStepFixture::standinPath()
{
    return QStringLiteral(TOOLS_BIN_DIR "/standin");
}

QList<QByteArray> ProgramStepFixture::recordedArguments() const
{
    QFile file(recordPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = file.readAll();
    if (all.endsWith('\n'))
        all.chop(1);
    return all.split('\n');
}

void ProgramStepFixture::setStandin(const QByteArray &name, const QByteArray &value)
{
    qputenv(name.constData(), value);
    if (!setVariables.contains(name))
        setVariables << name;
}
