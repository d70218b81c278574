#include "moxreflectedpowersettingscontroller.h"

#include "moxreflectedpowersettingscontrollersettings.h"
#include "qzatzatmoxreader.h"

#include <QDialog>
#include <QSettings>

#include <cmath>

namespace {

const QString timeKey = QStringLiteral("Time");
const QString cyclesKey = QStringLiteral("Cycles");
const QString thresholdKey = QStringLiteral("Threshold");

// The time byte holds the time in units of 10 microseconds.
const quint16 maxTime = 2559;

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

QString thresholdText(double threshold)
{
    return QString::number(threshold, 'g', 6);
}

} // namespace

MoxReflectedPowerSettingsController::MoxReflectedPowerSettingsController(uint index, uint count,
                                                                         QWidget *parentWidget,
                                                                         QObject *parent)
    : ReaderController(QStringLiteral("ReflectedPowerSettings"),
                       QStringLiteral("Assign Reflected Power Settings"), false, false, true, index,
                       count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("MoxReflectedPowerSettingsController"))
    , dialog(new MoxReflectedPowerSettingsControllerSettings(parentWidget))
{
    dialog->setWindowTitle(name + QStringLiteral(" - ") + tr("Settings"));
}

MoxReflectedPowerSettingsController::~MoxReflectedPowerSettingsController()
{
    delete dialog;
}

QString MoxReflectedPowerSettingsController::groupName() const
{
    return key + QLatin1Char('_') + QString::number(index);
}

bool MoxReflectedPowerSettingsController::thresholdWord(double threshold, quint16 *word)
{
    // Compared in double first: converting a value out of int's range is undefined.
    const double hundredths = std::trunc(threshold * 100.0);
    if (!(hundredths >= -32768.0 && hundredths <= 32767.0))
        return false;
    *word = quint16(qint16(hundredths));
    return true;
}

void MoxReflectedPowerSettingsController::loadSettings(QDir)
{
    if (!graphSettings)
        return;
    unreadable.clear();
    graphSettings->beginGroup(groupName());
    settings.time = quint16(readNumber(graphSettings, timeKey, 20, 0xFFFF, unreadable));
    settings.cycles = quint8(readNumber(graphSettings, cyclesKey, 0, 0xFF, unreadable));
    settings.threshold = 5.0;
    if (graphSettings->contains(thresholdKey)) {
        const QVariant raw = graphSettings->value(thresholdKey);
        bool ok = false;
        const double value = raw.toString().trimmed().toDouble(&ok);
        if (ok)
            settings.threshold = value;
        else
            unreadable.insert(thresholdKey, raw);
    }
    graphSettings->endGroup();
}

void MoxReflectedPowerSettingsController::saveSettings(QDir)
{
    if (!graphSettings)
        return;
    graphSettings->beginGroup(groupName());
    graphSettings->setValue(timeKey, unreadable.value(timeKey, int(settings.time)));
    graphSettings->setValue(cyclesKey, unreadable.value(cyclesKey, int(settings.cycles)));
    graphSettings->setValue(thresholdKey, unreadable.value(thresholdKey, settings.threshold));
    graphSettings->endGroup();
}

QStringList MoxReflectedPowerSettingsController::problems() const
{
    QStringList lines;
    if (unreadable.contains(timeKey) || settings.time > maxTime)
        lines << tr("Time is not a number from 0 to 2559 us. \n");
    if (unreadable.contains(cyclesKey))
        lines << tr("Cycles is not a number from 0 to 255. \n");
    quint16 word = 0;
    if (unreadable.contains(thresholdKey) || !thresholdWord(settings.threshold, &word))
        lines << tr("Threshold is not a number from -327.68 to 327.67 dBm. \n");
    return lines;
}

bool MoxReflectedPowerSettingsController::checkSettings()
{
    if (!ReaderController::checkSettings())
        return false;

    // A value the record cannot hold is shown as it stands in the graph file.
    auto shown = [this](const QString &key, const QString &value) {
        return unreadable.contains(key) ? unreadable.value(key).toString() : value;
    };
    showMessage(QStringLiteral(" Time:                        ")
                + shown(timeKey, QString::number(settings.time)));
    showMessage(QStringLiteral(" Cycles:                      ")
                + shown(cyclesKey, QString::number(settings.cycles)));
    showMessage(QStringLiteral(" Threshold:                   ")
                + shown(thresholdKey, thresholdText(settings.threshold)));

    const QStringList lines = problems();
    if (!lines.isEmpty()) {
        showErrorMsg(tr("Settings invalid or missing\n") + lines.join(QString()));
        return false;
    }
    return true;
}

void MoxReflectedPowerSettingsController::showSettings()
{
    if (dialog->exec(&settings) != QDialog::Accepted)
        return;
    // The dialog has written every value.
    unreadable.clear();
    setInitState(checkSettings());
    emitSettingsChanged();
}

void MoxReflectedPowerSettingsController::doTest()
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
    quint16 word = 0;
    thresholdWord(settings.threshold, &word);

    showMessage(tr("Assigning Settings \n"));

    if (moxReader->setReflectedPowerSettings(uchar(settings.time / 10), settings.cycles, word) != 0)
        return fail(tr("Could not set reflected power settings."));

    document(QStringLiteral("Time"), QString::number(settings.time));
    document(QStringLiteral("Cycles"), QString::number(settings.cycles));
    document(QStringLiteral("Threshold"), thresholdText(settings.threshold));
    setResult(true);
}
