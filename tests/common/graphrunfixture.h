#ifndef GRAPHRUNFIXTURE_H
#define GRAPHRUNFIXTURE_H

#include "answeringdialogs.h"
#include "sorvane.h"
#include "stepfixture.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

// A whole graph through the application object, as an operator builds and runs it: created
// from the catalogue with its run settings, saved, its step groups filled in (what the
// steps' dialogs would have stored), opened again, saved again by the steps themselves,
// opened a last time and run with Start All; then the report file read back.
//
//   GraphRunFixture g;
//   QVERIFY(g.create({"Reboot Reader"}, [](Sorvane::Settings *s) { ... }));
//   QVERIFY(g.fillSteps({{"Reboot_0/Key", 1}}));
//   QVERIFY2(g.reload(), qPrintable(g.errorString()));
//   QVERIFY(g.runAll(60000));
//   ReportFile report = g.report();
class GraphRunFixture
{
public:
    GraphRunFixture();
    ~GraphRunFixture();

    QString errorString() const { return m_error; }
    QString dir() const { return m_dir.path(); }
    QString graphPath() const;
    QString reportDir() const;
    Sorvane *app() const { return m_app; }
    AnsweringDialogs *dialogs() const { return m_dialogs; }

    // Creates the graph file through Create (its dialogs answered), with the run settings
    // the callback sets, and saves it.
    bool create(const QStringList &tasks,
                const std::function<void(Sorvane::Settings *)> &runSettings);
    // Writes group/key values into the saved graph file, with no application holding it.
    bool fillSteps(const QMap<QString, QVariant> &values);
    // A new application object opens the graph file; true when every step passed its check.
    bool reload();
    // Saves through the application object (every step writes its own group).
    void save();
    // The graph file's value of a key, as text; a null text when the key is missing.
    QString storedValue(const QString &key) const;

    // Start All, then events until the run has ended or the timeout passed.
    bool runAll(int timeoutMs);
    // Every step's state, in graph order.
    QList<Controller::STATE> states() const;
    // Every error text a step of the last opened graph wrote, as "key_index: text".
    QStringList stepErrors() const { return m_stepErrors; }
    // Every box the application showed.
    QStringList boxes() const { return m_dialogs ? m_dialogs->boxes : QStringList(); }

    // The one report file in the report folder, read back (invalid when there is not one).
    ReportFile report() const;

    // Runs the program's own event loop, which the window's close (as the last window's) or a
    // quit is to end, with close called from it first; false when it did not end within
    // StepFixture::StepTimeoutMs.
    static bool closedInEventLoop(const std::function<void()> &close);

private:
    void makeApp();
    void dropApp();

    QTemporaryDir m_dir;
    Sorvane *m_app = nullptr;
    AnsweringDialogs *m_dialogs = nullptr;
    QString m_error;
    QStringList m_stepErrors;
};

#endif // GRAPHRUNFIXTURE_H
