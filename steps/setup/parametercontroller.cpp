/*
 * Opens an assigning run: the MOX reader is fetched first, then problems() may refuse the run
 * before work is announced.
 */
#include "parametercontroller.h"

bool ParameterController::beginAssigning()
{
    if (!passesRunCheck(problems()))
        return false;
    showMessage(tr("Assigning Settings \n"));
    return true;
}

QzatZatMoxReader *ParameterController::beginAssigningMox()
{
    QzatZatMoxReader *mox = moxReader();
    return mox && beginAssigning() ? mox : nullptr;
}
