#ifndef SAMBACONTROLLER_H
#define SAMBACONTROLLER_H

#include "controller.h"
#include "flashingpaths.h"
#include "qzattracemodule.h"
#include "settingsstep.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class ExternalProgram;
class SamBaControllerSettings;

struct SamBaSettings
{
    QString exe = FlashingPaths::defaultProgram(QStringLiteral("sam-ba"),
                                                QStringLiteral("sam-ba.exe")); // absolute
    QString connection = QStringLiteral("\\USBserial\\COM5"); // handed on unchanged
    QString type = QStringLiteral("at91sam7s256-ek"); // board type
    QString bootloader; // absolute path of the boot loader image
};

// "Flashing with SAM-BA": flashes the boot loader with the microcontroller vendor's flashing
// program. The run writes a small TCL script into the temporary folder, starts the program
// with the connection, the board type and that script, and removes the script when the run
// ends; any normal end of the program counts as success, a crash or a hang as failure.
class SamBaController : public SettingsStep<Controller, SamBaSettings, SamBaControllerSettings>,
                        public QzatTraceModule
{
    Q_OBJECT
public:
    SamBaController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SamBaController() override;

    // The script of the last run (removed when the run ended); empty before the first.
    QString scriptPath() const { return scriptFile; }

    // The script's lines for a board type and an image path, each ending in LF CR.
    static QByteArray scriptContent(const QString &type, const QString &bootloader);

protected:
    void run() override;
    // A board cut off in the middle of its flash may not start again: SAM-BA runs to its end
    // (at most its end limit), and the run ends with it.
    StopAnswer answerStop() override;

private slots:
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void timedOut(const QString &limit);

private:
    const GraphFields<Settings> &settingsFields() const override;
    QStringList problems() const override;
    QString newScriptPath() const;
    bool writeScript(const QString &path) const;
    // Removes the script of the run, if one is still there.
    void removeScript();
    // The run's end, whatever ended it: the script goes, then the result.
    void endRun(bool result);

    QString scriptFile;
    QString scriptOnDisk; // the script this step wrote and has not removed yet
    ExternalProgram *program;
};

#endif // SAMBACONTROLLER_H
