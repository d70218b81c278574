/*
 * Turns the step's settings into a bossac command line, starts the program and translates its end
 * into the step's result. run() returns as soon as the program has started; the result is set
 * later, by finished() or timedOut(), which the program's signals call. Success needs a normal
 * exit with code 0, and the failing ends of a started program show its output first.
 */
#include "bossacontroller.h"

#include "bossacontrollersettings.h"
#include "externalprogram.h"
#include "flashingpaths.h"

#include <QFileInfo>

BossaController::BossaController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : SettingsStep(QStringLiteral("BOSSA"), QStringLiteral("Flashing with BOSSA"), true, true,
                   index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("BossaController"))
    // The output stays readable: a failure shows it.
    , program(new ExternalProgram(this,
                                  ExternalProgram::KeepOutput | ExternalProgram::FloatingProgress))
{
    connect(program, &ExternalProgram::ended, this, &BossaController::finished);
    connect(program, &ExternalProgram::timedOut, this, &BossaController::timedOut);
}

BossaController::~BossaController()
{
    // Deleted here, the program goes while the step's members and bases still exist, so a signal
    // it might send on its way out does not meet a half-destroyed step.
    delete program;
}

const GraphFields<BossaController::Settings> &BossaController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    using Base = GraphFileValues::Base;
    using Empty = GraphFileValues::Empty;
    // Built at the first call and shared by the steps of this type: the table holds member
    // pointers, not values, so it serves any Settings object. The keys name the entries in the
    // graph file; a renamed key no longer finds what was saved under the old one.
    static const Fields fields{
            Fields::path(QStringLiteral("Path"), &Settings::exe, Base::ProgramFolder,
                         QStringLiteral(" BOSSA EXE:         ")),
            Fields::text(QStringLiteral("Connection"), &Settings::connection, Empty::IsDefault,
                         QStringLiteral(" Connection:        ")),
            Fields::path(QStringLiteral("Bootloader"), &Settings::bootloader, Base::GraphFolder,
                         QStringLiteral(" Bootloader:        ")),
            Fields::flag(QStringLiteral("Verify"), &Settings::verify),
    };
    return fields;
}

QStringList BossaController::problems() const
{
    // Gathers the complaints instead of stopping at the first, so the user sees them together; an
    // empty list means none. The connection is only tested for being empty, so a wrong port name
    // shows up when bossac runs.
    QStringList problems;
    if (!FlashingPaths::isFile(settings.exe))
        problems << tr("BOSSA EXE is either not set or invalid. \n");
    if (settings.connection.isEmpty())
        problems << tr("Connection is not set. \n");
    if (!FlashingPaths::isFile(settings.bootloader))
        problems << tr("Bootloader is either not set or invalid. \n");
    return problems;
}

QStringList BossaController::arguments(const Settings &settings)
{
    // With COM5 and verification on, the list reads --port=COM5 -d --unlock --erase --write
    // --verify --boot=1 and then the image path, which is the one argument that is no option.
    QStringList arguments{QStringLiteral("--port=") + settings.connection, QStringLiteral("-d"),
                          QStringLiteral("--unlock"), QStringLiteral("--erase"),
                          QStringLiteral("--write")};
    if (settings.verify)
        arguments << QStringLiteral("--verify");
    // A path typed in the dialog may be relative; as such, one beginning with '-' would be
    // taken for an option.
    arguments << QStringLiteral("--boot=1") << QFileInfo(settings.bootloader).absoluteFilePath();
    return arguments;
}

void BossaController::run()
{
    setState(Running);
    document(QStringLiteral("bootloaderFile"), settings.bootloader);

    const QStringList args = arguments(settings);
    // The joined line is for display; the program gets the list itself, so a path with spaces
    // needs no quotes.
    showMessage(tr("Starting: ") + settings.exe + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
    // A failed start has to set the result here, or the step would stay in Running.
    if (!program->start(settings.exe, args)) {
        emit errorMsg(tr("Could not start BOSSA"));
        setResult(false);
        return;
    }
    showMessage(tr("BOSSA started\n"));
}

StopAnswer BossaController::answerStop()
{
    // Only supplies the text, with the time taken from the program's own limit; nothing here stops
    // bossac.
    return {tr("BOSSA is still flashing the board. The program ends when BOSSA has ended, at "
               "the latest %1 after its start.")
                    .arg(ExternalProgram::durationText(program->endLimit()))};
}

void BossaController::showOutputs()
{
    showMessage(tr("BOSSA STANDARD output:\n") + QString::fromUtf8(program->readStandardOutput())
                + QLatin1Char('\n'));
    showMessage(tr("BOSSA ERROR output:\n") + QString::fromUtf8(program->readStandardError())
                + QLatin1Char('\n'));
}

void BossaController::finished(int exitCode, QProcess::ExitStatus exitStatus)
{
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
    // Shown before setResult(), so the output precedes whatever the result sets off.
    showOutputs();
    setResult(false);
}

void BossaController::timedOut(const QString &limit)
{
    showErrorMsg(tr("BOSSA did not end within %1").arg(limit));
    showOutputs();
    setResult(false);
}
