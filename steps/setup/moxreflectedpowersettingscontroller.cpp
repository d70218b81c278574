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

QString thresholdText(double threshold)
{
    return QString::number(threshold, 'g', 6);
}

} // namespace

MoxReflectedPowerSettingsController::MoxReflectedPowerSettingsController(uint index, uint count,
                                                                         QWidget *parentWidget,
                                                                         QObject *parent)
    : ParameterController(QStringLiteral("ReflectedPowerSettings"),
                          QStringLiteral("Assign Reflected Power Settings"), false, false, true,
                          index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("MoxReflectedPowerSettingsController"))
{ }

MoxReflectedPowerSettingsControllerSettings *MoxReflectedPowerSettingsController::settingsDialog()
{
    return madeOnce<MoxReflectedPowerSettingsControllerSettings>(
            dialog, name + QStringLiteral(" - ") + tr("Settings"));
}

MoxReflectedPowerSettingsController::~MoxReflectedPowerSettingsController()
{
    delete dialog;
}

bool MoxReflectedPowerSettingsController::execDialog()
{
    return settingsDialog()->exec(&settings) == QDialog::Accepted;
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
    settings.time = quint16(readNumber(timeKey, 20, 0xFFFF));
    settings.cycles = quint8(readNumber(cyclesKey, 0, 0xFF));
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
    graphSettings->setValue(timeKey, saved(timeKey, int(settings.time)));
    graphSettings->setValue(cyclesKey, saved(cyclesKey, int(settings.cycles)));
    graphSettings->setValue(thresholdKey, saved(thresholdKey, settings.threshold));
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

    showMessage(QStringLiteral(" Time:                        ")
                + shown(timeKey, QString::number(settings.time)));
    showMessage(QStringLiteral(" Cycles:                      ")
                + shown(cyclesKey, QString::number(settings.cycles)));
    showMessage(QStringLiteral(" Threshold:                   ")
                + shown(thresholdKey, thresholdText(settings.threshold)));
    return passesCheck();
}

void MoxReflectedPowerSettingsController::doTest()
{
    QzatZatMoxReader *mox = beginAssigningMox();
    if (!mox)
        return;
    quint16 word = 0;
    thresholdWord(settings.threshold, &word);

    if (mox->setReflectedPowerSettings(uchar(settings.time / 10), settings.cycles, word) != 0)
        return fail(tr("Could not set reflected power settings."));

    document(QStringLiteral("Time"), QString::number(settings.time));
    document(QStringLiteral("Cycles"), QString::number(settings.cycles));
    document(QStringLiteral("Threshold"), thresholdText(settings.threshold));
    setResult(true);
}
