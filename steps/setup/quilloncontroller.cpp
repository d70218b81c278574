/*
 * Runs an external program against the reader connection of the step's position and turns its end
 * into the step's result. checkSettings() vets the path, connection and password; run() starts the
 * program and returns, and the result is set later by finished(), timedOut() or answerStop(). The
 * password is kept in system-wide settings, which the static methods read and write for the step
 * and its dialog alike. It goes into the program's argument list but is masked in the start
 * message.
 */
#include "quilloncontroller.h"

#include "externalprogram.h"
#include "flashingpaths.h"
#include "globalsettings.h"
#include "quilloncontrollersettings.h"
#include "qzatsettings.h"
#include "readercontroller.h"
#include "stepdialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#    include <fcntl.h>
#    include <sys/stat.h>
#    include <unistd.h>
#endif

const char QuillonController::PasswordKey[] = "Quillon/AccessPassword";

QuillonController::QuillonController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : SettingsStep(QStringLiteral("Quillon"), QStringLiteral("Quillon Test"), false, false, index,
                   count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("QuillonController"))
    , program(new ExternalProgram(this, ExternalProgram::NoOptions))
{
    // run() does not wait for the program, so a started run gets its result through one of these
    // two slots unless it is stopped first.
    connect(program, &ExternalProgram::ended, this, &QuillonController::finished);
    connect(program, &ExternalProgram::timedOut, this, &QuillonController::timedOut);
}

QuillonController::~QuillonController()
{
    // Done in this destructor's body, while the members and slots that the program's signals lead
    // to still exist.
    delete program;
}

QString QuillonController::stationPassword(bool *readable)
{
    // Opened anew on each call, so a password stored by the dialog is seen by the next check or
    // run without any copy held in the step.
    const QzatSettings station(QSettings::SystemScope, QCoreApplication::organizationName(),
                               QCoreApplication::applicationName(), QzatSettings::TextOnly,
                               QStringLiteral("QuillonController"));
    if (readable)
        *readable = station.verdict() != QzatSettings::Unreadable;
    return station.value(QLatin1String(PasswordKey)).toString();
}

namespace {

// The settings file holding the password: created for its owner only, or tightened when an
// older version or a hand edit left it readable by everyone. The settings keep the mode when
// they replace the file.
bool restrictToOwner(const QString &path)
{
#ifdef Q_OS_UNIX
    // Without waiting (a FIFO there would block the open); only a regular file is changed.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    // The open also fails when the directory is missing, since O_CREAT creates only the file
    // itself.
    if (fd < 0)
        return false;
    // The mode given to open() counts only for a file it creates; an existing one keeps its old
    // mode, hence the fchmod(). Working on the descriptor makes the check and the change hit the
    // same file, even if the path is replaced in between.
    struct stat info;
    const bool restricted
            = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return restricted;
#else
    Q_UNUSED(path);
    // There is no Unix mode to set on this platform, so the file's permissions stay as they are
    // and storing goes on.
    return true;
#endif
}

} // namespace

bool QuillonController::storeStationPassword(const QString &password)
{
    QzatSettings station(QSettings::SystemScope, QCoreApplication::organizationName(),
                         QCoreApplication::applicationName(), QzatSettings::TextOnly,
                         QStringLiteral("QuillonController"));
    // The file is restricted before the password is set, so the secret is not written while others
    // may still read it. Settings that are not writable are refused first, without touching the
    // file's mode.
    if (!station.isWritable() || !restrictToOwner(station.fileName()))
        return false;
    station.setValue(QLatin1String(PasswordKey), password);
    // QSettings may delay writing; sync() forces it now, so that status() can report a failed
    // write to the caller.
    station.sync();
    return station.status() == QSettings::NoError;
}

bool QuillonController::isValidPassword(const QString &password)
{
    // Accepts space (0x20) to tilde (0x7E), so a tab or an accented letter is refused. An empty
    // password passes, which lets a station without one run the step.
    for (const QChar c : password) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

const GraphFields<QuillonController::Settings> &QuillonController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    using Empty = GraphFileValues::Empty;
    static const Fields fields{
            Fields::text(QStringLiteral("Quillon"), &Settings::path, Empty::Removed,
                         QStringLiteral(" Quillon:              ")),
            Fields::flag(QStringLiteral("QuerySuccess"), &Settings::querySuccess),
    };
    return fields;
}

bool QuillonController::checkSettings()
{
    // Problems are gathered before the check is judged, so several wrong settings are reported
    // together. The connection and settings are listed only when there are none.
    QStringList problems;
    if (!FlashingPaths::isFile(settings.path))
        problems << tr("Quillon Path is either not set or invalid. \n");
    const ReaderConnection connection = ReaderController::connectionOf(globals, index);
    problems << ReaderController::connectionProblems(connection);
    // Hand-edited station settings could hold what the program cannot take.
    bool readable = true;
    const QString password = stationPassword(&readable);
    if (!readable)
        problems << tr("The station password could not be read. \n");
    else if (!isValidPassword(password))
        problems << tr("Quillon access password holds characters other than printable ASCII. \n");
    if (!passesCheck(problems))
        return false;
    showLines(ReaderController::connectionListing(connection));
    showLines(settingsListing());
    return true;
}

QString QuillonController::connectionArgument() const
{
    if (!globals)
        return QString();
    // Interface 0 on port COM3 gives "-addCom:COM3"; interface 1 puts the reader's address behind
    // "-addTcp:". For any other interface run() leaves the argument out.
    switch (globals->readerInterface(index)) {
    case 0:
        return QStringLiteral("-addCom:") + globals->readerPort(index);
    case 1:
        return QStringLiteral("-addTcp:") + globals->readerAddress(index);
    default:
        return QString();
    }
}

void QuillonController::run()
{
    setState(Running);
    // Read and validated again, not taken over from checkSettings(): the station's settings may
    // have changed since, and an unfit password must not reach the command line.
    bool readable = true;
    const QString password = stationPassword(&readable);
    if (!readable) {
        fail(tr("The station password could not be read."));
        return;
    }
    if (!isValidPassword(password)) {
        fail(tr("Quillon access password holds characters other than printable ASCII."));
        return;
    }
    QStringList arguments;
    const QString connection = connectionArgument();
    if (!connection.isEmpty())
        arguments << connection;
    // The start line is built from its own list: the real one is never shown or traced.
    QStringList shown = arguments;
    // The two lists differ in this argument only: for a password of three characters the shown one
    // ends in three asterisks. An empty password still passes a bare "-pass:".
    arguments << QStringLiteral("-pass:") + password;
    shown << QStringLiteral("-pass:") + QString(password.size(), QLatin1Char('*'));

    showMessage(tr("Starting: ") + settings.path + QLatin1Char(' ') + shown.join(QLatin1Char(' ')));
    if (!program->start(settings.path, arguments)) {
        emit errorMsg(tr("Could not start the configuration program Quillon"));
        setResult(false);
        return;
    }
    // The step stays in the Running state after this method returns; no result has been set yet.
    showMessage(tr("Quillon started\n"));
}

void QuillonController::finished(int, QProcess::ExitStatus exitStatus)
{
    // The exit code says nothing about the test, but a crash ends no test.
    if (exitStatus == QProcess::CrashExit) {
        fail(tr("Quillon crashed"));
        return;
    }
    bool result = true;
    // With the question switched off, any end other than a crash counts as success.
    if (settings.querySuccess) {
        if (!goesOnAfterPendingEvents())
            return setResult(false);
        // Held for exactly as long as the question is open, and cleared before the result is set.
        busy = true;
        result = StepDialogs::current()->question(parentWidget, tr("Result"),
                                                  tr("Has the test been successful?"));
        busy = false;
    }
    setResult(result);
}

StopAnswer QuillonController::answerStop()
{
    // A stopped run counts as failed. The program is not ended here; that is left to the
    // destructor.
    setResult(false);
    return {};
}

void QuillonController::timedOut(const QString &limit)
{
    // Nobody is asked: a program that had to be killed finished no test.
    fail(tr("Quillon did not end within %1").arg(limit));
}
