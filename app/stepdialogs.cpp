/*
 * Routes a step's yes/no question to the installed object, or to a message box when none is
 * installed.
 */
#include "stepdialogs.h"

#include <QMessageBox>

namespace {

StepDialogs *installed = nullptr;

} // namespace

StepDialogs::~StepDialogs()
{
    // Destroying any other instance, such as onScreen at exit, must leave the installed one in
    // place.
    if (installed == this)
        installed = nullptr;
}

bool StepDialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes)
            == QMessageBox::Yes;
}

StepDialogs *StepDialogs::current()
{
    static StepDialogs onScreen;
    return installed ? installed : &onScreen;
}

void StepDialogs::install(StepDialogs *dialogs)
{
    installed = dialogs;
}
