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

struct CatalogueEntry
{
    const char *name;
    Controller *(*create)(uint index, uint count, QWidget *parentWidget, QObject *parent);
    bool (*isInstance)(QObject *step);
};

template<typename Step>
Controller *create(uint index, uint count, QWidget *parentWidget, QObject *parent)
{
    return new Step(index, count, parentWidget, parent);
}

template<typename Step>
bool isInstance(QObject *step)
{
    return qobject_cast<Step *>(step) != nullptr;
}

#define CATALOGUE_ENTRY(name, Step) \
    { \
        name, &create<Step>, &isInstance<Step> \
    }

const CatalogueEntry catalogue[] = {
        CATALOGUE_ENTRY("Flash with SamBa", SamBaController),
        CATALOGUE_ENTRY("Flash with Bossa", BossaController),
        CATALOGUE_ENTRY("Update with Firmware", UpdateController),
        CATALOGUE_ENTRY("Test Reading", ReadTestController),
        CATALOGUE_ENTRY("Check Status Register", CheckStatusRegController),
        CATALOGUE_ENTRY("Test GPO", GpoTestController),
        CATALOGUE_ENTRY("Switch Current System", SwitchSystemController),
        CATALOGUE_ENTRY("Switch To USART", SwitchToUsartController),
        CATALOGUE_ENTRY("Reboot Reader", RebootController),
        CATALOGUE_ENTRY("Set Settings Permanent", SettingsController),
        CATALOGUE_ENTRY("Set Hidden Settings (MOX)", MoxHiddenSettingsController),
        CATALOGUE_ENTRY("Set Antenna Count Settings (MOX)", MoxAntennaCountSettingsController),
        CATALOGUE_ENTRY("Set Reflected Power Settings (MOX)", MoxReflectedPowerSettingsController),
        CATALOGUE_ENTRY("Measure Reflected Power (MOX)", RFPMeasrurementController),
        CATALOGUE_ENTRY("Spectrum Analyzer Hameg (MOX)", SpectrumAnalyzerController),
        CATALOGUE_ENTRY("Open in Quillon", QuillonController),
        CATALOGUE_ENTRY("Clear EEPROM", ClearEepromController),
        CATALOGUE_ENTRY("Change Reader Connection", ChangeReaderConnectionController),
};

#undef CATALOGUE_ENTRY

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
        if (typeName == QLatin1String(entry.name))
            return entry.create(index, count, parentWidget, parent);
    }
    return nullptr;
}

QString Controller::taskTypeName(QObject *step)
{
    if (!step)
        return QString();
    for (const CatalogueEntry &entry : catalogue) {
        if (entry.isInstance(step))
            return QString::fromLatin1(entry.name);
    }
    return QString();
}
