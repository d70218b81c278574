#include "moxhiddensettingscontroller.h"

#include "moxhiddensettingscontrollersettings.h"
#include "qzatzatmoxreader.h"

#include <QDialog>
#include <QSettings>

namespace {

const QString minAttenuationKey = QStringLiteral("MinAttenuation");
const QString frequencyOffsetKey = QStringLiteral("FrequencyOffset");
const QString frequencyListKey = QStringLiteral("FrequencyList");
const QString modulatorSwitchKey = QStringLiteral("SetDefaultModulatorSettings");
const QString prAskKey = QStringLiteral("PR-ASK-Modulation");
const QString lowPassKey = QStringLiteral("LowPassFilterEnabled");

// The reader takes the minimum attenuation as one byte and the offset as 24 bits.
const quint32 maxMinAttenuation = 0xFF;
const qint32 minOffset = -0x800000;
const qint32 maxOffset = 0x7FFFFF;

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

QString bit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

MoxHiddenSettingsController::MoxHiddenSettingsController(uint index, uint count,
                                                         QWidget *parentWidget, QObject *parent)
    : ReaderController(QStringLiteral("HiddenSettings"), QStringLiteral("Assign Hidden Settings"),
                       false, false, true, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("MoxHiddenSettingsController"))
    , dialog(new MoxHiddenSettingsControllerSettings(parentWidget))
{
    dialog->setWindowTitle(name + QStringLiteral(" - ") + tr("Settings"));
}

MoxHiddenSettingsController::~MoxHiddenSettingsController()
{
    delete dialog;
}

QString MoxHiddenSettingsController::groupName() const
{
    return key + QLatin1Char('_') + QString::number(index);
}

void MoxHiddenSettingsController::loadSettings(QDir)
{
    if (!graphSettings)
        return;
    unreadable.clear();
    graphSettings->beginGroup(groupName());
    settings.minAttenuation
            = quint32(readNumber(graphSettings, minAttenuationKey, 0, 0xFFFFFFFFu, unreadable));
    // Stored as the 32-bit two's complement of the offset.
    settings.frequencyOffset = qint32(
            quint32(readNumber(graphSettings, frequencyOffsetKey, 0, 0xFFFFFFFFu, unreadable)));
    settings.frequencyList
            = quint8(readNumber(graphSettings, frequencyListKey, 0, 0xFF, unreadable));
    settings.setDefaultModulatorSettings = graphSettings->value(modulatorSwitchKey, false).toBool();
    settings.prAskModulation = graphSettings->value(prAskKey, false).toBool();
    settings.lowPassFilterEnabled = graphSettings->value(lowPassKey, false).toBool();
    graphSettings->endGroup();
}

void MoxHiddenSettingsController::saveSettings(QDir)
{
    if (!graphSettings)
        return;
    graphSettings->beginGroup(groupName());
    graphSettings->setValue(minAttenuationKey,
                            unreadable.value(minAttenuationKey, settings.minAttenuation));
    graphSettings->setValue(
            frequencyOffsetKey,
            unreadable.value(frequencyOffsetKey, quint32(settings.frequencyOffset)));
    graphSettings->setValue(frequencyListKey,
                            unreadable.value(frequencyListKey, int(settings.frequencyList)));
    graphSettings->setValue(modulatorSwitchKey, settings.setDefaultModulatorSettings);
    graphSettings->setValue(prAskKey, settings.prAskModulation);
    graphSettings->setValue(lowPassKey, settings.lowPassFilterEnabled);
    graphSettings->endGroup();
}

QStringList MoxHiddenSettingsController::problems() const
{
    QStringList lines;
    if (unreadable.contains(minAttenuationKey) || settings.minAttenuation > maxMinAttenuation)
        lines << tr("Minimum attenuation is not a number from 0 to 255. \n");
    if (unreadable.contains(frequencyOffsetKey) || settings.frequencyOffset < minOffset
        || settings.frequencyOffset > maxOffset)
        lines << tr("Frequency offset is not a number from -8388608 to 8388607 kHz. \n");
    if (unreadable.contains(frequencyListKey))
        lines << tr("Frequency list is not a number from 0 to 255. \n");
    return lines;
}

bool MoxHiddenSettingsController::checkSettings()
{
    if (!ReaderController::checkSettings())
        return false;

    // A value the record cannot hold is shown as it stands in the graph file.
    auto shown = [this](const QString &key, const QString &value) {
        return unreadable.contains(key) ? unreadable.value(key).toString() : value;
    };
    showMessage(QStringLiteral(" Minimum Attenuation:         ")
                + shown(minAttenuationKey, QString::number(settings.minAttenuation)));
    showMessage(QStringLiteral(" Frequency Offset:            ")
                + shown(frequencyOffsetKey, QString::number(settings.frequencyOffset)));
    showMessage(QStringLiteral(" Frequency List:              ")
                + shown(frequencyListKey, QString::number(settings.frequencyList)));
    showMessage(QStringLiteral(" SetDefaultModulatorSettings: ")
                + bit(settings.setDefaultModulatorSettings));
    showMessage(QStringLiteral(" PR-ASK-Modulation:           ") + bit(settings.prAskModulation));
    showMessage(QStringLiteral(" Low Pass Filter Enabled:     ")
                + bit(settings.lowPassFilterEnabled));

    const QStringList lines = problems();
    if (!lines.isEmpty()) {
        showErrorMsg(tr("Settings invalid or missing\n") + lines.join(QString()));
        return false;
    }
    return true;
}

void MoxHiddenSettingsController::showSettings()
{
    if (dialog->exec(&settings) != QDialog::Accepted)
        return;
    // The dialog has written every value.
    unreadable.clear();
    setInitState(checkSettings());
    emitSettingsChanged();
}

void MoxHiddenSettingsController::doTest()
{
    auto fail = [this](const QString &text) {
        showErrorMsg(text);
        setResult(false);
    };

    auto *moxReader = qobject_cast<QzatZatMoxReader *>(reader);
    if (!moxReader)
        return fail(tr("Reader is no MOX reader."));

    // A step started despite a failed check sends nothing it could not document.
    const QStringList lines = problems();
    if (!lines.isEmpty())
        return fail(tr("Settings invalid or missing\n") + lines.join(QString()));

    showMessage(tr("Assigning Settings \n"));

    if (moxReader->setMinimumAttenuation(uchar(settings.minAttenuation)) != 0)
        return fail(tr("Could not set minimum attenuation."));
    if (moxReader->setFrequencyOffset(quint32(settings.frequencyOffset)) != 0)
        return fail(tr("Could not set frequency offset."));
    if (moxReader->setDefaultFrequencyList(settings.frequencyList) != 0)
        return fail(tr("Could not set default frequency list."));
    if (settings.setDefaultModulatorSettings) {
        const quint32 word = (settings.prAskModulation ? 0x1u : 0u)
                | (settings.lowPassFilterEnabled ? 0x2u : 0u);
        if (moxReader->setDefaultModulatorSettings(word) != 0)
            return fail(tr("Could not set default modulator settings."));
    }

    document(QStringLiteral("Minimum Attenuation"), QString::number(settings.minAttenuation));
    document(QStringLiteral("Frequency Offset"), QString::number(settings.frequencyOffset));
    document(QStringLiteral("Frequency List"), QString::number(settings.frequencyList));
    if (settings.setDefaultModulatorSettings) {
        document(QStringLiteral("PR-ASK-Modulation"), bit(settings.prAskModulation));
        document(QStringLiteral("Low Pass Filter Enabled"), bit(settings.lowPassFilterEnabled));
    }
    setResult(true);
}
