#ifndef SAMBACONTROLLER_H
#define SAMBACONTROLLER_H

#include "controller.h"
#include "flashingpaths.h"
#include "qzattracemodule.h"

#include <QProcess>
#include <QString>

class ExternalProgram;
template<class Record>
class GraphFields;
class SamBaControllerSettings;

// "Flashing with SAM-BA": flashes the boot loader with the microcontroller vendor's flashing
// program. The run writes a small TCL script into the temporary folder, starts the program
// with the connection, the board type and that script, and removes the script when the run
// ends; any normal end of the program counts as success, a crash or a hang as failure.
class SamBaController : public Controller, public QzatTraceModule
{
    Q_OBJECT
public:
    struct Settings
    {
        QString exe = FlashingPaths::defaultProgram(QStringLiteral("sam-ba"),
                                                    QStringLiteral("sam-ba.exe")); // absolute
        QString connection = QStringLiteral("\\USBserial\\COM5"); // handed on unchanged
        QString type = QStringLiteral("at91sam7s256-ek"); // board type
        QString bootloader; // absolute path of the boot loader image
    };
    // The keys of the step's graph group.
    static const GraphFields<Settings> &settingsFields();

    SamBaController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~SamBaController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings currentSettings() const { return settings; }
    SamBaControllerSettings *dialog();
    // The script of the last run (removed when the run ended); empty before the first.
    QString scriptPath() const { return scriptFile; }

    // The script's lines for a board type and an image path, each ending in LF CR.
    static QByteArray scriptContent(const QString &type, const QString &bootloader);

public slots:
    void showSettings() override;

protected:
    void run() override;

private slots:
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void timedOut(const QString &limit);

private:
    QString newScriptPath() const;
    bool writeScript(const QString &path) const;
    // Removes the script of the run, if one is still there.
    void removeScript();
    // The run's end, whatever ended it: the script goes, then the result.
    void endRun(bool result);

    Settings settings;
    StepWindow<SamBaControllerSettings> settingsDialog;
    QString scriptFile;
    QString scriptOnDisk; // the script this step wrote and has not removed yet
    ExternalProgram *program;
};

#endif // SAMBACONTROLLER_H
