#include "changereaderconnectioncontroller.h"

#include "changereaderconnectioncontrollersettings.h"
#include "globalsettings.h"
#include "graphfields.h"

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

ChangeReaderConnectionControllerSettings *ChangeReaderConnectionController::dialog()
{
    return madeOnce<ChangeReaderConnectionControllerSettings>(
            settingsDialog, name + QStringLiteral(" - ") + tr("Settings"));
}

ChangeReaderConnectionController::~ChangeReaderConnectionController() = default;

const GraphFields<ChangeReaderConnectionController::Settings>
        &ChangeReaderConnectionController::settingsFields()
{
    using Fields = GraphFields<Settings>;
    using Empty = GraphFileValues::Empty;
    static const Fields fields{
            // A value that is no number reads as the default; a number that no 32-bit
            // interface code can hold stays an unknown interface instead of wrapping onto a
            // real one.
            Fields::custom(
                    QStringLiteral("ReaderInterface"),
                    [](QSettings *file, const QString &key) {
                        bool ok = false;
                        const qlonglong value = file->value(key, 0).toLongLong(&ok);
                        if (!ok)
                            return QVariant(0u);
                        return QVariant(value < 0 || value > qlonglong(UINT_MAX) ? UINT_MAX
                                                                                 : uint(value));
                    },
                    [](const QVariant &value, const QDir &, Settings &s) {
                        s.interface = value.isValid() ? value.toUInt() : 0u;
                    },
                    [](const QDir &, const Settings &s) { return QVariant(s.interface); }),
            Fields::text(QStringLiteral("ReaderPort"), &Settings::port, Empty::Written),
            Fields::text(QStringLiteral("ReaderAddress"), &Settings::address, Empty::Written),
    };
    return fields;
}

void ChangeReaderConnectionController::loadSettings(QDir graphDir)
{
    if (graphSettings)
        settingsFields().load(graphSettings, groupName(), graphDir, settings);
    handOn();
}

void ChangeReaderConnectionController::saveSettings(QDir graphDir)
{
    settingsFields().save(graphSettings, groupName(), graphDir, settings);
}

bool ChangeReaderConnectionController::checkSettings()
{
    if ((settings.interface == 0 && settings.port.isEmpty())
        || (settings.interface == 1 && settings.address.isEmpty()))
        return passesCheck({tr("Reader connection is not set. \n")});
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
    if (dialog()->exec(&settings) != QDialog::Accepted)
        return;
    handOn();
    settingsAccepted();
}

void ChangeReaderConnectionController::handOn()
{
    if (globals)
        globals->setConnectionFrom(index, settings);
}
