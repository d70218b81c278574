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

quint64 ParameterController::readNumber(const QString &key, quint64 def, quint64 max)
{
    if (!graphSettings->contains(key))
        return def;
    const QVariant raw = graphSettings->value(key);
    bool ok = false;
    const qulonglong value = raw.toString().trimmed().toULongLong(&ok, 10);
    if (ok && value <= max)
        return value;
    unreadable.insert(key, raw);
    return ok ? value : def;
}

QVariant ParameterController::saved(const QString &key, const QVariant &value) const
{
    return unreadable.value(key, value);
}

QString ParameterController::shown(const QString &key, const QString &value) const
{
    return unreadable.contains(key) ? unreadable.value(key).toString() : value;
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
