#include "sambacontroller.h"

#include "externalprogram.h"
#include "flashingpaths.h"
#include "sambacontrollersettings.h"

#include <QDateTime>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#    include <fcntl.h>
#    include <unistd.h>
#endif

namespace {

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// TCL reads a double-quoted word back unchanged when these characters are escaped.
QString tclQuoted(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('$')
            || c == QLatin1Char('[') || c == QLatin1Char(']'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

SamBaController::SamBaController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : SettingsStep(QStringLiteral("SamBa"), QStringLiteral("Flashing with SAM-BA"), true, true,
                   index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SamBaController"))
    , program(new ExternalProgram(this, ExternalProgram::FloatingProgress))
{
    connect(program, &ExternalProgram::ended, this, &SamBaController::finished);
    connect(program, &ExternalProgram::timedOut, this, &SamBaController::timedOut);
}

SamBaController::~SamBaController()
{
    // The tool goes first: it may still read the script.
    delete program;
    removeScript();
}

const GraphFields<SamBaController::Settings> &SamBaController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    using Base = GraphFileValues::Base;
    using Empty = GraphFileValues::Empty;
    static const Fields fields{
            Fields::path(QStringLiteral("Path"), &Settings::exe, Base::ProgramFolder,
                         QStringLiteral(" SamBa EXE:         ")),
            Fields::text(QStringLiteral("Connection"), &Settings::connection, Empty::IsDefault,
                         QStringLiteral(" Connection:        ")),
            Fields::text(QStringLiteral("Type"), &Settings::type, Empty::IsDefault,
                         QStringLiteral(" Type:              ")),
            Fields::path(QStringLiteral("Bootloader"), &Settings::bootloader, Base::GraphFolder,
                         QStringLiteral(" Bootloader:        ")),
    };
    return fields;
}

QStringList SamBaController::problems() const
{
    QStringList problems;
    if (!FlashingPaths::isFile(settings.exe))
        problems << tr("SamBa EXE is either not set or invalid. \n");
    // The tool takes both as plain arguments: a leading '-' would make them options, and no
    // real connection or board type begins with one.
    if (settings.connection.isEmpty())
        problems << tr("Connection is not set. \n");
    else if (settings.connection.startsWith(QLatin1Char('-')))
        problems << tr("Connection must not begin with '-'. \n");
    if (settings.type.isEmpty())
        problems << tr("Board Type is not set. \n");
    else if (settings.type.startsWith(QLatin1Char('-')))
        problems << tr("Board Type must not begin with '-'. \n");
    if (!FlashingPaths::isFile(settings.bootloader))
        problems << tr("Bootloader is either not set or invalid. \n");
    // A line break in the path would end the script's line and start another command.
    else if (hasControlCharacter(settings.bootloader))
        problems << tr("Bootloader path contains control characters. \n");
    return problems;
}

QString SamBaController::newScriptPath() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString stamp
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HH-mm-ss"));
    return QDir(folder).filePath(QStringLiteral("ZAT_SV_") + key + QLatin1Char('_')
                                 + QString::number(index) + QLatin1Char('_') + stamp
                                 + QStringLiteral(".tcl"));
}

QByteArray SamBaController::scriptContent(const QString &type, const QString &bootloader)
{
    const QString lineEnd = QStringLiteral("\n\r");
    const bool sam3 = type.toLower().startsWith(QLatin1String("at91sam3"));
    QString script = QStringLiteral("FLASH::EraseAll") + lineEnd;
    script += QStringLiteral("send_file {Flash} ") + tclQuoted(bootloader)
            + (sam3 ? QStringLiteral(" 0x400000 0") : QStringLiteral(" 0x100000 0")) + lineEnd;
    if (sam3)
        script += QStringLiteral("FLASH::ScriptGPNMV 2") + lineEnd;
    return script.toUtf8();
}

bool SamBaController::writeScript(const QString &path) const
{
    // Whatever has this name (an older script, or a link someone placed) goes; the new file is
    // then created exclusively, so it can never be a link to somewhere else, and only its owner
    // can read or change it.
    QFile::remove(path);
    QFile file(path);
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
#else
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    const QByteArray content = scriptContent(settings.type, settings.bootloader);
    const bool written = file.write(content) == content.size();
    file.close();
    if (written && file.error() == QFileDevice::NoError)
        return true;
    // A script cut short is of no use, and this run created it.
    QFile::remove(path);
    return false;
}

void SamBaController::run()
{
    setState(Running);
    document(QStringLiteral("bootloaderFile"), settings.bootloader);

    // Written now rather than at the check, so nothing can swap it in between.
    const QString path = newScriptPath();
    if (!writeScript(path)) {
        fail(tr("Could not open Script File at path: ") + path);
        return;
    }
    scriptFile = path;
    scriptOnDisk = path;
    showMessage(tr("Storing script file at ") + scriptFile);

    const QStringList arguments{settings.connection, settings.type, scriptFile};
    showMessage(tr("Starting: ") + settings.exe + QLatin1Char(' ')
                + arguments.join(QLatin1Char(' ')));
    if (!program->start(settings.exe, arguments)) {
        emit errorMsg(tr("Could not start SAM-BA"));
        endRun(false);
        return;
    }
    showMessage(tr("SAM-BA started\n"));
}

void SamBaController::finished(int, QProcess::ExitStatus exitStatus)
{
    // Its exit code says nothing, but a crash is no finished flash.
    if (exitStatus == QProcess::CrashExit) {
        showErrorMsg(tr("SAM-BA crashed"));
        endRun(false);
        return;
    }
    endRun(true);
}

void SamBaController::timedOut(const QString &limit)
{
    showErrorMsg(tr("SAM-BA did not end within %1").arg(limit));
    endRun(false);
}

StopAnswer SamBaController::answerStop()
{
    return {tr("SAM-BA is still flashing the board. The program ends when SAM-BA has ended, at "
               "the latest %1 after its start.")
                    .arg(ExternalProgram::durationText(program->endLimit()))};
}

void SamBaController::removeScript()
{
    if (scriptOnDisk.isEmpty())
        return;
    QFile::remove(scriptOnDisk);
    scriptOnDisk.clear();
}

void SamBaController::endRun(bool result)
{
    // Before the result: the run loop starts the next step inside it.
    removeScript();
    setResult(result);
}
