#include "switchsystemcontroller.h"

#include "qzatreaderinterface.h"

SwitchSystemController::SwitchSystemController(uint index, uint count, QWidget *parentWidget,
                                               QObject *parent)
    : ReaderController(QStringLiteral("SwitchSystem"), QStringLiteral("Switch Current System"),
                       false, true, false, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SwitchSystemController"))
{ }

SwitchSystemController::~SwitchSystemController() = default;

void SwitchSystemController::showSettings() { }

void SwitchSystemController::doTest()
{
    showMessage(tr("Switching System"));
    if (reader->switchSystem() != 0) {
        showErrorMsg(tr("Could not switch system."));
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
