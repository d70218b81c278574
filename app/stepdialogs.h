#ifndef STEPDIALOGS_H
#define STEPDIALOGS_H

#include <QString>

class QWidget;

// The questions a step asks the operator during its run. The default asks on the screen; a
// stand-in installed with install() answers without one (tests, automation).
class StepDialogs
{
public:
    virtual ~StepDialogs();

    // Yes/No with Yes as default; true for Yes.
    virtual bool question(QWidget *parent, const QString &title, const QString &text);

    // The one the steps ask; never null.
    static StepDialogs *current();
    // Makes dialogs (not owned) the one the steps ask; null brings back the on-screen one.
    static void install(StepDialogs *dialogs);
};

#endif // STEPDIALOGS_H
