#ifndef BOSSACONTROLLER_H
#define BOSSACONTROLLER_H

#include "controller.h"
#include "flashingpaths.h"
#include "qzattracemodule.h"
#include "settingsstep.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class BossaControllerSettings;
class ExternalProgram;

struct BossaSettings
{
    QString exe = FlashingPaths::defaultProgram(QStringLiteral("bossa"),
                                                QStringLiteral("bossac.exe")); // absolute
    QString connection = QStringLiteral("COM5"); // serial port for bossac
    QString bootloader; // absolute path of the boot loader image
    bool verify = false; // bossac verifies the flash after writing
};

// "Flashing with BOSSA": flashes the boot loader with bossac. The step is judged by the
// program's exit code; after a failure (a hang included) it shows everything the program
// wrote.
class BossaController : public SettingsStep<Controller, BossaSettings, BossaControllerSettings>,
                        public QzatTraceModule
{
    Q_OBJECT
public:
    BossaController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~BossaController() override;

    // bossac's arguments for the settings, each one argument of its own.
    static QStringList arguments(const Settings &settings);

protected:
    void run() override;
    // A board cut off in the middle of its flash may not start again: BOSSA runs to its end
    // (at most its end limit), and the run ends with it.
    StopAnswer answerStop() override;

private slots:
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void timedOut(const QString &limit);

private:
    const GraphFields<Settings> &settingsFields() const override;
    QStringList problems() const override;
    void showOutputs();

    ExternalProgram *program;
};

#endif // BOSSACONTROLLER_H
