#include "changereaderconnectioncontroller.h"

#include "changereaderconnectioncontrollersettings.h"
#include "globalsettings.h"

#include <QDialog>
#include <QSettings>

#include <climits>

ChangeReaderConnectionController::ChangeReaderConnectionController(uint index, uint count,
                                                                   QWidget *parentWidget,
                                                                   QObject *parent)
    : Controller(QStringLiteral("ChangeReaderConnection"),
                 QStringLiteral("Change Reader Connection"), false, false, true, index, count,
                 parentWidget, parent)
    , QzatTraceModule(QStringLiteral("ChangeReaderConnectionController"))
{ }

ChangeReaderConnectionControllerSettings *ChangeReaderConnectionController::settingsDialog()
{
    return madeOnce<ChangeReaderConnectionControllerSettings>(
            dialog, name + QStringLiteral(" - ") + tr("Settings"));
}

ChangeReaderConnectionController::~ChangeReaderConnectionController()
{
    delete dialog;
}

void ChangeReaderConnectionController::loadSettings(QDir)
{
    if (graphSettings) {
        graphSettings->beginGroup(groupName());
        // A value that is no number reads as the default; a number that no 32-bit interface
        // code can hold stays an unknown interface instead of wrapping onto a real one.
        bool ok = false;
        const qlonglong interfaceValue
                = graphSettings->value(QStringLiteral("ReaderInterface"), 0).toLongLong(&ok);
        if (!ok)
            settings.interface = 0;
        else if (interfaceValue < 0 || interfaceValue > qlonglong(UINT_MAX))
            settings.interface = UINT_MAX;
        else
            settings.interface = uint(interfaceValue);
        settings.port = graphSettings->value(QStringLiteral("ReaderPort")).toString();
        settings.address = graphSettings->value(QStringLiteral("ReaderAddress")).toString();
        graphSettings->endGroup();
    }
    handOn();
}

void ChangeReaderConnectionController::saveSettings(QDir)
{
    if (!graphSettings)
        return;
    graphSettings->beginGroup(groupName());
    graphSettings->setValue(QStringLiteral("ReaderInterface"), settings.interface);
    graphSettings->setValue(QStringLiteral("ReaderPort"), settings.port);
    graphSettings->setValue(QStringLiteral("ReaderAddress"), settings.address);
    graphSettings->endGroup();
}

bool ChangeReaderConnectionController::checkSettings()
{
    if ((settings.interface == 0 && settings.port.isEmpty())
        || (settings.interface == 1 && settings.address.isEmpty())) {
        showErrorMsg(tr("Settings invalid or missing\n") + tr("Reader connection is not set. \n"));
        return false;
    }
    showMessage(tr("Settings:"));
    showMessage(QStringLiteral(" Reader Interface:     ")
                + GlobalSettings::interfaceName(settings.interface));
    if (settings.interface == 0)
        showMessage(QStringLiteral(" Reader Port:          ") + settings.port);
    else if (settings.interface == 1)
        showMessage(QStringLiteral(" Reader Address:       ") + settings.address);
    return true;
}

void ChangeReaderConnectionController::run()
{
    setState(Running);
    setResult(true);
}

void ChangeReaderConnectionController::showSettings()
{
    if (settingsDialog()->exec(&settings) != QDialog::Accepted)
        return;
    handOn();
    settingsAccepted();
}

void ChangeReaderConnectionController::handOn()
{
    if (globals)
        globals->setConnectionFrom(index, settings);
}
