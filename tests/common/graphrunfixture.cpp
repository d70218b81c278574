/*
 * Takes a graph through its life inside a temporary folder: create() builds and saves it through
 * the application object, fillSteps() edits the stored file, reload() opens it in a fresh
 * application, and runAll() runs it so that report() can read the result. The steps share the
 * graph file, not an application object, which is replaced in between. Failures of create(),
 * reload() and a run that times out leave their reason in m_error.
 */
#include "graphrunfixture.h"

#include "controller.h"
#include "documentationcontroller.h"
#include "qzatsettingscache.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QTimer>

GraphRunFixture::GraphRunFixture()
{
    // The settings cache and the station settings stay inside the test's folder.
    const QString config = m_dir.filePath(QStringLiteral("config"));
    // These paths hold for the whole process and affect only QSettings objects made later, so they
    // are set before any application exists. Two fixtures alive at once would both use the later
    // one's folder.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, config + QStringLiteral("/user"));
        QSettings::setPath(format, QSettings::SystemScope, config + QStringLiteral("/system"));
    }
    QDir().mkpath(reportDir());
}

GraphRunFixture::~GraphRunFixture()
{
    dropApp();
    DocumentationController *record = DocumentationController::instance();
    if (record->isRecording()) {
        // A record still open is finished into a folder of its own, which must exist first, so it
        // does not add a file to those report() counts.
        record->setReportPath(m_dir.filePath(QStringLiteral("left-open")));
        QDir().mkpath(record->reportPath());
        record->finishRecord();
    }
    // The settings cache saves into this folder while it exists; the next fixture opens it
    // in its own.
    QzatSettingsCache::shutdown();
}

QString GraphRunFixture::graphPath() const
{
    return m_dir.filePath(QStringLiteral("line.ini"));
}

QString GraphRunFixture::reportDir() const
{
    return m_dir.filePath(QStringLiteral("reports"));
}

void GraphRunFixture::makeApp()
{
    dropApp();
    m_app = new Sorvane;
    m_dialogs = new AnsweringDialogs;
    m_app->setDialogs(m_dialogs);
}

void GraphRunFixture::dropApp()
{
    delete m_app;
    m_app = nullptr;
    // Only cleared, not deleted: the dialogs were handed to the application, and this pointer must
    // not be used after it is gone.
    m_dialogs = nullptr;
}

bool GraphRunFixture::create(const QStringList &tasks,
                             const std::function<void(Sorvane::Settings *)> &runSettings)
{
    makeApp();
    m_dialogs->files = QStringList{graphPath()};
    m_dialogs->selection = tasks;
    // The report path is set first, so runSettings may still replace it. It must hold a callable,
    // since calling an empty std::function throws.
    m_dialogs->onSettings = [this, runSettings](Sorvane::Settings *s) {
        s->reportPath = reportDir();
        runSettings(s);
        return true;
    };
    m_app->createGraphRequest();
    // Catches tasks that did not become steps: three tasks and two steps give "the graph holds 2
    // of 3 steps".
    if (m_app->graphSteps().size() != tasks.size()) {
        m_error = QStringLiteral("the graph holds %1 of %2 steps")
                          .arg(m_app->graphSteps().size())
                          .arg(tasks.size());
        return false;
    }
    m_app->saveGraphRequest();
    dropApp();
    return true;
}

bool GraphRunFixture::fillSteps(const QMap<QString, QVariant> &values)
{
    // No application may still hold the old values while the file is changed; reload() then reads
    // the new ones.
    dropApp();
    QSettings file(graphPath(), QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
        file.setValue(it.key(), it.value());
    // Writes the values out now, so that the status below covers the writing too.
    file.sync();
    return file.status() == QSettings::NoError;
}

bool GraphRunFixture::reload()
{
    makeApp();
    if (!m_app->loadGraph(graphPath())) {
        m_error = QStringLiteral("the graph did not load: ") + m_dialogs->boxes.join('\n');
        return false;
    }
    m_stepErrors.clear();
    for (Controller *step : m_app->graphSteps()) {
        const QString name = step->key + QLatin1Char('_') + QString::number(step->index);
        // With the step as context, the connection ends when the step is deleted. It is made after
        // loading, so messages sent during the load are not collected; a step with key "a" and
        // index 2 reports as "a_2: text".
        QObject::connect(step, &Controller::errorMsg, step, [this, name](const QString &text) {
            m_stepErrors << name + QStringLiteral(": ") + text.trimmed();
        });
        if (!step->initOk) {
            m_error = QStringLiteral("the check of ") + step->key + QLatin1Char('_')
                    + QString::number(step->index) + QStringLiteral(" failed");
            return false;
        }
    }
    return true;
}

void GraphRunFixture::save()
{
    if (m_app)
        m_app->saveGraphRequest();
}

QString GraphRunFixture::storedValue(const QString &key) const
{
    // Reads the file, not the running application: changes there show only after save().
    QSettings file(graphPath(), QSettings::IniFormat);
    return file.contains(key) ? file.value(key).toString() : QString();
}

bool GraphRunFixture::runAll(int timeoutMs)
{
    if (!m_app)
        return false;
    m_app->startAllRequest();
    QDeadlineTimer deadline(timeoutMs);
    // The run advances through events in this thread, so they are processed here instead of
    // sleeping. True means only that nothing is running any more, which also holds if the run
    // never started; states() tells how the steps ended. After a timeout the run is not stopped.
    while (m_app->isRunning()) {
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("the run did not end in time");
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QList<Controller::STATE> GraphRunFixture::states() const
{
    QList<Controller::STATE> list;
    if (m_app) {
        for (Controller *step : m_app->graphSteps())
            list << step->state;
    }
    return list;
}

bool GraphRunFixture::closedInEventLoop(const std::function<void()> &close)
{
    bool hung = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        hung = true;
        QCoreApplication::quit();
    });
    guard.start(StepFixture::StepTimeoutMs);
    // Queued so that close runs inside exec(): a quit() made before the loop starts would have no
    // effect. The loop must be ended by what close sets off, otherwise the guard ends it and the
    // result is false.
    QTimer::singleShot(0, close);
    QCoreApplication::exec();
    return !hung;
}

ReportFile GraphRunFixture::report() const
{
    const QStringList files = QDir(reportDir()).entryList({QStringLiteral("*.xml")}, QDir::Files);
    // Exactly one report is expected; none or several give an error such as "2 report files"
    // rather than a guess at which to read.
    if (files.size() != 1) {
        ReportFile none;
        none.error = QStringLiteral("%1 report files").arg(files.size());
        return none;
    }
    return StepFixture::readReport(QDir(reportDir()).filePath(files.first()));
}
