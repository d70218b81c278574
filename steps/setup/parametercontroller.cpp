#include "parametercontroller.h"

#include "qzatzatmoxreader.h"

#include <QDialog>
#include <QSettings>

void ParameterController::showSettings()
{
    if (!execDialog())
        return;
    unreadable.clear();
    settingsAccepted();
}

bool ParameterController::beginAssigning()
{
    if (!passesRunCheck(problems()))
        return false;
    showMessage(tr("Assigning Settings \n"));
    return true;
}

QzatZatMoxReader *ParameterController::moxReader()
{
    auto *mox = qobject_cast<QzatZatMoxReader *>(reader);
    if (!mox)
        fail(tr("Reader is no MOX reader."));
    return mox;
}

QzatZatMoxReader *ParameterController::beginAssigningMox()
{
    QzatZatMoxReader *mox = moxReader();
    return mox && beginAssigning() ? mox : nullptr;
}
