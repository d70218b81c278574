#include "rebootcontroller.h"

#include "qzatreaderinterface.h"

RebootController::RebootController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : ReaderController(QStringLiteral("Reboot"), QStringLiteral("Reboot Reader"), false, true,
                       false, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("RebootController"))
{ }

RebootController::~RebootController() = default;

void RebootController::showSettings() { }

void RebootController::doTest()
{
    showMessage(tr("Rebooting Reader \n"));
    if (reader->reboot() != 0) {
        showErrorMsg(tr("Could not reboot reader."));
        setResult(false);
        return;
    }
    // Released now and freed from the event loop; deleting it sends nothing.
    reader->destroy();
    reader->deleteLater();
    reader = nullptr;
    restoreSettingsOnResult = false;
    setResult(true);
}
