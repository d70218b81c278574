#ifndef PROGRAMSTEPFIXTURE_H
#define PROGRAMSTEPFIXTURE_H

#include "controller.h"
#include "stepfixture.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

// The step fixture for one step that starts an outside program or talks over a port of its
// own (flashing, configuration program, Clear EEPROM), with the environment of the program
// stand-in (tools/programstandin, program "standin") and the task record read from the
// report record, which such steps file without a report file.
//
//   ProgramStepFixture f;
//   f.graph().setValue("SamBa_0/Path", ProgramStepFixture::standinPath());
//   QVERIFY(f.create("Flash with SamBa"));
//   QVERIFY(f.init());
//   f.setStandin("STANDIN_EXIT", "3");
//   f.start();
//   QVERIFY(f.waitFinished());
//   QCOMPARE(f.rec().finished.value(0).second, true);
class ProgramStepFixture : public StepFixture
{
public:
    ProgramStepFixture();
    ~ProgramStepFixture() override;

    // The step for a catalogue name at a position of the graph; the positions before it get
    // steps of filler (the same kind when empty).
    bool create(const QString &typeName, uint index = 0, const QString &filler = QString());
    // The graph's initialisation; true when every step passed its check.
    bool init() { return initGraph(); }
    // Forgets the step's recording, opens a report record and starts the step.
    void start();
    // Starts the step with the stand-in running until it is killed; the program's process id
    // once it runs (it has recorded its arguments), or 0 when it does not come that far.
    qint64 startHanging(int timeoutMs = 15000);
    // Until the step has finished (at once when it has already).
    bool waitFinished(int timeoutMs = 15000);
    // Destroys the step, as a graph being torn down does; its recording stays.
    void destroyStep();

    Controller *step() const { return m_step.data(); }
    template<typename T>
    T *as() const
    {
        return qobject_cast<T *>(m_step.data());
    }
    StepRecording &rec() { return recording(m_key); }
    // Everything the step's row got: messages and error texts, in order.
    QStringList rowTexts();

    // The step's task record in the open report record; false when none was filed.
    bool taskRecord(TaskRecord *record) const;
    // Saves the step into a fresh graph file (saved.ini in the graph folder), returns its bytes.
    QByteArray savedGraph();

    // Answers the next modal widget from the event loop: calls answer with it.
    static void answerModal(std::function<void(QWidget *)> answer);

    // A file of that content at path; the path, or empty when it cannot be written.
    static QString writeFile(const QString &path, const QByteArray &content = "image");

    // The stand-in program and the files its environment names.
    static QString standinPath();
    QString recordPath() const;
    QString scriptCopyPath() const;
    // The recorded arguments, one per line; empty when the program did not record.
    QList<QByteArray> recordedArguments() const;
    // Sets a variable of the stand-in's environment until the fixture goes (the record and
    // the script copy are always set).
    void setStandin(const QByteArray &name, const QByteArray &value);

private:
    QPointer<Controller> m_step;
    Controller *m_key = nullptr; // the recording's key; never dereferenced
    QList<QByteArray> m_variables;
};

#endif // PROGRAMSTEPFIXTURE_H
