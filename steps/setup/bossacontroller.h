#ifndef BOSSACONTROLLER_H
#define BOSSACONTROLLER_H

#include "controller.h"
#include "flashingpaths.h"
#include "qzattracemodule.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class BossaControllerSettings;
class ExternalProgram;
template<class Record>
class GraphFields;

// "Flashing with BOSSA": flashes the boot loader with bossac. The step is judged by the
// program's exit code; after a failure (a hang included) it shows everything the program
// wrote.
class BossaController : public Controller, public QzatTraceModule
{
    Q_OBJECT
public:
    struct Settings
    {
        QString exe = FlashingPaths::defaultProgram(QStringLiteral("bossa"),
                                                    QStringLiteral("bossac.exe")); // absolute
        QString connection = QStringLiteral("COM5"); // serial port for bossac
        QString bootloader; // absolute path of the boot loader image
        bool verify = false; // bossac verifies the flash after writing
    };
    // The keys of the step's graph group.
    static const GraphFields<Settings> &settingsFields();

    BossaController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~BossaController() override;

    void loadSettings(QDir graphDir) override;
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    Settings currentSettings() const { return settings; }
    BossaControllerSettings *dialog();

    // bossac's arguments for the settings, each one argument of its own.
    static QStringList arguments(const Settings &settings);

public slots:
    void showSettings() override;

protected:
    void run() override;

private slots:
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void timedOut(const QString &limit);

private:
    void showOutputs();

    Settings settings;
    StepWindow<BossaControllerSettings> settingsDialog;
    ExternalProgram *program;
};

#endif // BOSSACONTROLLER_H
