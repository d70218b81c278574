#include "settingscontroller.h"

#include "qzatreaderinterface.h"
#include "qzatzatmoxreader.h"
#include "settingscontrollersettings.h"

#include <QDialog>
#include <QSettings>

namespace {

const QString attenuationSwitchKey = QStringLiteral("SetAttenuation");
const QString attenuationKey = QStringLiteral("Attenuation");
const QString linkFrequencySwitchKey = QStringLiteral("SetLinkFreuqency");
const QString linkFrequencyKey = QStringLiteral("LinkFrequency");
const QString epcSizeSwitchKey = QStringLiteral("SetEPCsize");
const QString epcSizeKey = QStringLiteral("EPCsize");

// The attenuation command carries two bytes.
const quint32 maxAttenuation = 0xFFFF;

// A whole number from 0 to max under key; a missing key gives def. Anything else is kept in
// unreadable as it stands, and the record gets the number's low bits (or def).
quint64 readNumber(QSettings *graph, const QString &key, quint64 def, quint64 max,
                   QMap<QString, QVariant> &unreadable)
{
    if (!graph->contains(key))
        return def;
    const QVariant raw = graph->value(key);
    bool ok = false;
    const qulonglong value = raw.toString().trimmed().toULongLong(&ok, 10);
    if (ok && value <= max)
        return value;
    unreadable.insert(key, raw);
    return ok ? value : def;
}

} // namespace

SettingsController::SettingsController(uint index, uint count, QWidget *parentWidget,
                                       QObject *parent)
    : ReaderController(QStringLiteral("SetSettingsPerm"), QStringLiteral("Set Settings Permanent"),
                       false, false, true, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SettingsController"))
    , dialog(new SettingsControllerSettings(parentWidget))
{
    dialog->setWindowTitle(name + QStringLiteral(" - ") + tr("Settings"));
}

SettingsController::~SettingsController()
{
    delete dialog;
}

QString SettingsController::groupName() const
{
    return key + QLatin1Char('_') + QString::number(index);
}

void SettingsController::loadSettings(QDir)
{
    if (!graphSettings)
        return;
    unreadable.clear();
    graphSettings->beginGroup(groupName());
    settings.setAttenuation = graphSettings->value(attenuationSwitchKey, false).toBool();
    settings.attenuation
            = quint32(readNumber(graphSettings, attenuationKey, 0, 0xFFFFFFFFu, unreadable));
    settings.setLinkFrequency = graphSettings->value(linkFrequencySwitchKey, false).toBool();
    settings.linkFrequency
            = quint8(readNumber(graphSettings, linkFrequencyKey, 2, 0xFF, unreadable));
    settings.setEpcSize = graphSettings->value(epcSizeSwitchKey, false).toBool();
    settings.epcSize = quint8(readNumber(graphSettings, epcSizeKey, 6, 0xFF, unreadable));
    graphSettings->endGroup();
}

void SettingsController::saveSettings(QDir)
{
    if (!graphSettings)
        return;
    graphSettings->beginGroup(groupName());
    graphSettings->setValue(attenuationSwitchKey, settings.setAttenuation);
    graphSettings->setValue(attenuationKey, unreadable.value(attenuationKey, settings.attenuation));
    graphSettings->setValue(linkFrequencySwitchKey, settings.setLinkFrequency);
    graphSettings->setValue(linkFrequencyKey,
                            unreadable.value(linkFrequencyKey, int(settings.linkFrequency)));
    graphSettings->setValue(epcSizeSwitchKey, settings.setEpcSize);
    graphSettings->setValue(epcSizeKey, unreadable.value(epcSizeKey, int(settings.epcSize)));
    graphSettings->endGroup();
}

QStringList SettingsController::problems() const
{
    QStringList lines;
    if (settings.setAttenuation
        && (unreadable.contains(attenuationKey) || settings.attenuation > maxAttenuation))
        lines << tr("Attenuation is not a number from 0 to 65535. \n");
    if (settings.setLinkFrequency && unreadable.contains(linkFrequencyKey))
        lines << tr("LinkFrequency is not a number from 0 to 255. \n");
    if (settings.setEpcSize && unreadable.contains(epcSizeKey))
        lines << tr("EPCsize is not a number from 0 to 255. \n");
    return lines;
}

bool SettingsController::checkSettings()
{
    if (!ReaderController::checkSettings())
        return false;

    // A value the record cannot hold is shown as it stands in the graph file.
    auto shown = [this](const QString &key, qulonglong value) {
        return unreadable.contains(key) ? unreadable.value(key).toString() : QString::number(value);
    };
    if (settings.setAttenuation)
        showMessage(QStringLiteral(" Attenuation:          ")
                    + shown(attenuationKey, settings.attenuation));
    if (settings.setLinkFrequency)
        showMessage(QStringLiteral(" LinkFrequency         ")
                    + shown(linkFrequencyKey, settings.linkFrequency));
    if (settings.setEpcSize)
        showMessage(QStringLiteral(" EPCsize:              ")
                    + shown(epcSizeKey, settings.epcSize));
    showMessage(QString());
    showMessage(tr("CAUTION: Some elements restore factory settings and thus overwrite these "
                   "settings!!!"));

    const QStringList lines = problems();
    if (!lines.isEmpty()) {
        showErrorMsg(tr("Settings invalid or missing\n") + lines.join(QString()));
        return false;
    }
    return true;
}

void SettingsController::showSettings()
{
    if (dialog->exec(&settings) != QDialog::Accepted)
        return;
    // The dialog has written every value.
    unreadable.clear();
    setInitState(checkSettings());
    emitSettingsChanged();
}

void SettingsController::doTest()
{
    auto fail = [this](const QString &text) {
        showErrorMsg(text);
        setResult(false);
    };

    // A step started despite a failed check sends nothing it could not document.
    const QStringList lines = problems();
    if (!lines.isEmpty())
        return fail(tr("Settings invalid or missing\n") + lines.join(QString()));

    showMessage(tr("Assigning Settings \n"));

    if (settings.setAttenuation) {
        showMessage(tr("Assigning Attenuation ") + QString::number(settings.attenuation)
                    + QStringLiteral("\n"));
        if (reader->setAttenuation(ushort(settings.attenuation)) != 0)
            return fail(tr("Could not set Attenuation."));
    }

    // Only reached when a MOX item is on: the attenuation works with any reader.
    QzatZatMoxReader *moxReader = nullptr;
    if (settings.setLinkFrequency || settings.setEpcSize) {
        moxReader = qobject_cast<QzatZatMoxReader *>(reader);
        if (!moxReader)
            return fail(tr("Reader is no MOX reader."));
    }

    if (settings.setLinkFrequency) {
        showMessage(tr("Assigning LinkFrequency ") + QString::number(settings.linkFrequency)
                    + QStringLiteral("\n"));
        if (moxReader->setLinkFrequency(settings.linkFrequency) != 0)
            return fail(tr("Could not set LinkFrequency."));
    }

    if (settings.setEpcSize) {
        showMessage(tr("Assigning EpcSize ") + QString::number(settings.epcSize)
                    + QStringLiteral("\n"));
        if (moxReader->setEpcSize(settings.epcSize) != 0)
            return fail(tr("Could not set EpcSize."));
    }

    auto *zatReader = qobject_cast<QzatZatReader *>(reader);
    if (!zatReader || zatReader->saveSettingsPermanent() != 0)
        return fail(tr("Could not save settings permamnent."));

    if (settings.setAttenuation)
        document(QStringLiteral("Attenuation"), QString::number(settings.attenuation));
    if (settings.setLinkFrequency)
        document(QStringLiteral("LinkFrequency"), QString::number(settings.linkFrequency));
    if (settings.setEpcSize)
        document(QStringLiteral("EpcSize"), QString::number(settings.epcSize));
    // What was saved must outlive the step.
    restoreSettingsOnResult = false;
    setResult(true);
}
