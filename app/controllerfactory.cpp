// The step catalogue: catalogue names, in menu order, and the step classes behind them.
#include "controller.h"

#include "bossacontroller.h"
#include "changereaderconnectioncontroller.h"
#include "checkstatusregcontroller.h"
#include "cleareepromcontroller.h"
#include "gpotestcontroller.h"
#include "moxantennacountsettingscontroller.h"
#include "moxhiddensettingscontroller.h"
#include "moxreflectedpowersettingscontroller.h"
#include "quilloncontroller.h"
#include "readtestcontroller.h"
#include "rebootcontroller.h"
#include "rfpmeasrurementcontroller.h"
#include "sambacontroller.h"
#include "settingscontroller.h"
#include "spectrumanalyzercontroller.h"
#include "switchsystemcontroller.h"
#include "switchtousartcontroller.h"
#include "updatecontroller.h"

namespace {

// One row of the catalogue. Both members are plain function pointers, so the table can answer for
// a class without an object of it.
struct CatalogueEntry
{
    const char *name;
    Controller *(*create)(uint index, uint count, QWidget *parentWidget, QObject *parent);
    bool (*isInstance)(QObject *step);
};

// The entry of a step class under its catalogue name.
template<typename Step>
CatalogueEntry entry(const char *name)
{
    // The two lambdas capture nothing and therefore convert to function pointers. Both are bound
    // to the same Step, so the class that is created under a name is also the one recognised by
    // it.
    return {name,
            [](uint index, uint count, QWidget *parentWidget, QObject *parent) -> Controller * {
                // Each listed class needs a constructor with exactly these four arguments; the
                // key, the name and the flags that Controller wants are supplied by the class
                // itself.
                return new Step(index, count, parentWidget, parent);
            },
            [](QObject *step) { return qobject_cast<Step *>(step) != nullptr; }};
}

// The lookups below take the first match. Since isInstance also accepts derived classes, a class
// derived from another listed one has to stand before its base, or it would be reported under the
// base's name.
const CatalogueEntry catalogue[] = {
        entry<SamBaController>("Flash with SamBa"),
        entry<BossaController>("Flash with Bossa"),
        entry<UpdateController>("Update with Firmware"),
        entry<ReadTestController>("Test Reading"),
        entry<CheckStatusRegController>("Check Status Register"),
        entry<GpoTestController>("Test GPO"),
        entry<SwitchSystemController>("Switch Current System"),
        entry<SwitchToUsartController>("Switch To USART"),
        entry<RebootController>("Reboot Reader"),
        entry<SettingsController>("Set Settings Permanent"),
        entry<MoxHiddenSettingsController>("Set Hidden Settings (MOX)"),
        entry<MoxAntennaCountSettingsController>("Set Antenna Count Settings (MOX)"),
        entry<MoxReflectedPowerSettingsController>("Set Reflected Power Settings (MOX)"),
        entry<RFPMeasrurementController>("Measure Reflected Power (MOX)"),
        entry<SpectrumAnalyzerController>("Spectrum Analyzer Hameg (MOX)"),
        entry<QuillonController>("Open in Quillon"),
        entry<ClearEepromController>("Clear EEPROM"),
        entry<ChangeReaderConnectionController>("Change Reader Connection"),
};

} // namespace

QStringList Controller::taskTypeNames()
{
    QStringList names;
    for (const CatalogueEntry &entry : catalogue)
        names << QString::fromLatin1(entry.name);
    return names;
}

Controller *Controller::createController(const QString &typeName, uint index, uint count,
                                         QWidget *parentWidget, QObject *parent)
{
    for (const CatalogueEntry &entry : catalogue) {
        // The comparison is case-sensitive and takes the whole name: "Test GPO" is found, "test
        // gpo" is not.
        if (typeName == QLatin1String(entry.name))
            return entry.create(index, count, parentWidget, parent);
    }
    // Callers have to test for null before they use the step.
    return nullptr;
}

QString Controller::taskTypeName(QObject *step)
{
    // No step (null) is an instance of none.
    for (const CatalogueEntry &entry : catalogue) {
        // The name returned here is one that createController accepts, so a step's class can be
        // stored as text and made again from it.
        if (entry.isInstance(step))
            return QString::fromLatin1(entry.name);
    }
    return QString();
}
