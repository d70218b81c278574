#ifndef PROGRAMSTEPFIXTURE_H
#define PROGRAMSTEPFIXTURE_H

#include "controller.h"
#include "globalsettings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// One step of the flashing, configuration or Clear EEPROM kind, made by the factory on a
// graph INI in a temporary folder, with its signals recorded and its task record read back
// from the report. Also the environment of the program stand-in (tools/programstandin, program
// "standin").
//
//   ProgramStepFixture f;
//   f.graph->setValue("SamBa_0/Path", ProgramStepFixture::standinPath());
//   QVERIFY(f.create("Flash with SamBa"));
//   QVERIFY(f.init());
//   f.start();
//   QVERIFY(f.waitFinished());
class ProgramStepFixture
{
public:
    ProgramStepFixture();
    ~ProgramStepFixture();

    // The step for a catalogue name at a position of the graph; signals are recorded.
    bool create(const QString &typeName, uint index = 0, uint count = 1);
    // Controller::init on the graph file and the connections; returns initOk.
    bool init();
    // Opens a report record and starts the step.
    void start();
    bool waitFinished(int timeoutMs = 15000);
    // Destroys the step (as a graph being torn down does).
    void destroyStep();

    Controller *step() const { return m_step.get(); }
    template<typename T>
    T *as() const
    {
        return qobject_cast<T *>(m_step.get());
    }

    // The task record of the step in the open report; false when none was filed.
    bool taskRecord(TaskRecord *record) const;
    // Everything the step's row got: messages and error texts, in order.
    QStringList rowTexts() const { return texts; }
    // Saves the step into a fresh graph file and returns that file's bytes.
    QByteArray savedGraph();

    // Answers the next modal dialog from the event loop: calls answer with it.
    static void answerModal(std::function<void(QWidget *)> answer);

    // The stand-in program and the files its environment names.
    static QString standinPath();
    QString recordPath() const { return dir.filePath(QStringLiteral("standin-args.txt")); }
    QString scriptCopyPath() const { return dir.filePath(QStringLiteral("standin-script.txt")); }
    // The recorded arguments, one per line; empty when the program did not record.
    QList<QByteArray> recordedArguments() const;
    // Sets the stand-in's environment for this fixture's lifetime (record and script copy are
    // always set).
    void setStandin(const QByteArray &name, const QByteArray &value);

    QTemporaryDir dir;
    QSettings *graph;
    GlobalSettings globals;

    QStringList messages;
    QStringList errors;
    QList<QPair<uint, bool>> finishedCalls;
    QList<Controller::STATE> states;
    int progressTicks = 0;

private:
    std::unique_ptr<Controller> m_step;
    QStringList texts;
    QList<QByteArray> setVariables;
};

#endif // PROGRAMSTEPFIXTURE_H
