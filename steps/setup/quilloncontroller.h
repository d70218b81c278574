#ifndef QUILLONCONTROLLER_H
#define QUILLONCONTROLLER_H

#include "controller.h"
#include "qzattracemodule.h"
#include "settingsstep.h"

#include <QProcess>
#include <QString>
#include <QStringList>

class ExternalProgram;
class QuillonControllerSettings;

struct QuillonSettings
{
    QString path; // the program, as entered
    bool querySuccess = true; // ask the operator after the program has ended
};

// "Quillon Test": hands the reader to the separate configuration program, started with the
// reader connection of the step's position and the station's access password, waits for it
// to end and asks the operator whether the test done there succeeded.
//
// The access password is a setting of the station (system-wide settings of the organisation,
// key PasswordKey), never part of the graph: it appears in no message, trace or report.
class QuillonController
    : public SettingsStep<Controller, QuillonSettings, QuillonControllerSettings>,
      public QzatTraceModule
{
    Q_OBJECT
public:
    // Key of the access password in the station's system-wide settings.
    static const char PasswordKey[];

    QuillonController(uint index, uint count, QWidget *parentWidget, QObject *parent);
    ~QuillonController() override;

    bool checkSettings() override;

    // The station's access password; empty when none is set or, with *readable false, when
    // the station's settings file cannot be read.
    static QString stationPassword(bool *readable = nullptr);
    // Stores it for the whole station, in a settings file only its owner can read; false when
    // the settings cannot be written (they may need administrator rights).
    static bool storeStationPassword(const QString &password);
    // Printable ASCII only: what the program accepts on its command line.
    static bool isValidPassword(const QString &password);

protected:
    void run() override;
    // The run only waits for the program's end: it ends at once; the program is ended with
    // the step.
    StopAnswer answerStop() override;

private slots:
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void timedOut(const QString &limit);

private:
    const GraphFields<Settings> &settingsFields() const override;
    // The connection argument of the step's position; empty for an unknown interface.
    QString connectionArgument() const;

    ExternalProgram *program;
};

#endif // QUILLONCONTROLLER_H
