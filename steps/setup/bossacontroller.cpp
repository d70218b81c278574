#include "bossacontroller.h"

#include "bossacontrollersettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

namespace {

const int StartTimeoutMs = 2000;

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

BossaController::BossaController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : Controller(QStringLiteral("BOSSA"), QStringLiteral("Flashing with BOSSA"), true, true, true,
                 index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("BossaController"))
    , settingsDialog(new BossaControllerSettings(parentWidget))
    , progressTimer(new QTimer(this))
    , process(new QProcess(this))
{
    // The output stays in the process's buffers: a failure shows it.
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &BossaController::finished);
    progressTimer->setInterval(25);
    connect(progressTimer, &QTimer::timeout, this, &Controller::progressFloating);
    settingsDialog->setWindowTitle(name + QStringLiteral(" - ") + tr("Settings"));
}

BossaController::~BossaController()
{
    // No end notification may reach a step (or a run) that is being torn down.
    process->disconnect();
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(StartTimeoutMs);
    }
    delete process;
    delete progressTimer;
    delete settingsDialog;
}

QString BossaController::groupName() const
{
    return key + QLatin1Char('_') + QString::number(index);
}

void BossaController::loadSettings(QDir graphDir)
{
    const QDir programDir(programFolder());
    settings.exe = programFolder() + QDir::separator() + QStringLiteral("bossa") + QDir::separator()
            + QStringLiteral("bossac.exe");
    settings.connection = QStringLiteral("COM5");
    settings.bootloader.clear();
    settings.verify = false;
    if (!graphSettings)
        return;

    graphSettings->beginGroup(groupName());
    const QString exe = graphSettings->value(QStringLiteral("Path")).toString();
    if (!exe.isEmpty())
        settings.exe = QDir::cleanPath(programDir.absoluteFilePath(exe));
    const QString connection = graphSettings->value(QStringLiteral("Connection")).toString();
    if (!connection.isEmpty())
        settings.connection = connection;
    const QString bootloader = graphSettings->value(QStringLiteral("Bootloader")).toString();
    if (!bootloader.isEmpty())
        settings.bootloader = QDir::cleanPath(graphDir.absoluteFilePath(bootloader));
    settings.verify = graphSettings->value(QStringLiteral("Verify"), false).toBool();
    graphSettings->endGroup();
}

void BossaController::saveSettings(QDir graphDir)
{
    if (!graphSettings)
        return;
    const QDir programDir(programFolder());
    graphSettings->beginGroup(groupName());
    // An empty field leaves no key, so that loading gives the default.
    const auto store = [this](const QString &key, const QString &value) {
        if (value.isEmpty())
            graphSettings->remove(key);
        else
            graphSettings->setValue(key, value);
    };
    store(QStringLiteral("Path"),
          settings.exe.isEmpty() ? QString() : programDir.relativeFilePath(settings.exe));
    store(QStringLiteral("Connection"), settings.connection);
    store(QStringLiteral("Bootloader"),
          settings.bootloader.isEmpty() ? QString()
                                        : graphDir.relativeFilePath(settings.bootloader));
    graphSettings->setValue(QStringLiteral("Verify"), settings.verify);
    graphSettings->endGroup();
}

bool BossaController::checkSettings()
{
    QString problems;
    if (!isFile(settings.exe))
        problems += tr("BOSSA EXE is either not set or invalid. \n");
    if (settings.connection.isEmpty())
        problems += tr("Connection is not set. \n");
    if (!isFile(settings.bootloader))
        problems += tr("Bootloader is either not set or invalid. \n");
    if (!problems.isEmpty()) {
        showErrorMsg(tr("Settings invalid or missing\n") + problems);
        return false;
    }
    showMessage(tr("Settings:"));
    showMessage(QStringLiteral(" BOSSA EXE:         ") + settings.exe);
    showMessage(QStringLiteral(" Connection:        ") + settings.connection);
    showMessage(QStringLiteral(" Bootloader:        ") + settings.bootloader);
    return true;
}

void BossaController::showSettings()
{
    if (settingsDialog->exec(&settings) != QDialog::Accepted)
        return;
    setInitState(checkSettings());
    emitSettingsChanged();
}

QStringList BossaController::arguments(const Settings &settings)
{
    QStringList arguments{QStringLiteral("--port=") + settings.connection, QStringLiteral("-d"),
                          QStringLiteral("--unlock"), QStringLiteral("--erase"),
                          QStringLiteral("--write")};
    if (settings.verify)
        arguments << QStringLiteral("--verify");
    arguments << QStringLiteral("--boot=1") << settings.bootloader;
    return arguments;
}

void BossaController::run()
{
    setState(Running);
    document(QStringLiteral("bootloaderFile"), settings.bootloader);

    const QStringList args = arguments(settings);
    showMessage(tr("Starting: ") + settings.exe + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
    // The dumps of a failure hold only this run's output.
    if (process->isOpen()) {
        process->readAllStandardError();
        process->readAllStandardOutput();
    }
    process->start(settings.exe, args, QIODevice::ReadWrite);
    if (!process->waitForStarted(StartTimeoutMs)) {
        // A start that comes too late must not end the run a second time.
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(StartTimeoutMs);
        }
        emit errorMsg(tr("Could not start BOSSA"));
        setResult(false);
        return;
    }
    showMessage(tr("BOSSA started\n"));
    waiting = true;
    progressTimer->start();
}

void BossaController::showOutputs()
{
    showMessage(tr("BOSSA STANDARD output:\n") + QString::fromUtf8(process->readAllStandardOutput())
                + QLatin1Char('\n'));
    showMessage(tr("BOSSA ERROR output:\n") + QString::fromUtf8(process->readAllStandardError())
                + QLatin1Char('\n'));
}

void BossaController::finished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (!waiting)
        return;
    waiting = false;
    progressTimer->stop();
    // A crash reports the signal as its code, which could read as 0: never a success.
    if (exitStatus == QProcess::CrashExit) {
        showErrorMsg(tr("BOSSA crashed"));
        showOutputs();
        setResult(false);
        return;
    }
    showMessage(tr("BOSSA returned ") + QString::number(exitCode) + QLatin1Char('\n'));
    if (exitCode == 0) {
        setResult(true);
        return;
    }
    showOutputs();
    setResult(false);
}
