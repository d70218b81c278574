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

bool ParameterController::passesCheck()
{
    const QStringList lines = problems();
    if (lines.isEmpty())
        return true;
    showErrorMsg(tr("Settings invalid or missing\n") + lines.join(QString()));
    return false;
}

bool ParameterController::beginAssigning()
{
    const QStringList lines = problems();
    if (!lines.isEmpty()) {
        fail(tr("Settings invalid or missing\n") + lines.join(QString()));
        return false;
    }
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

void ParameterController::fail(const QString &text)
{
    showErrorMsg(text);
    setResult(false);
}
