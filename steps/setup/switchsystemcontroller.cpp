/*
 * Makes the reader change its system as one step, with doTest() leaving the sending and the
 * outcome to the inherited sendRestartCommand().
 */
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
    // The lambda captures this, so the reader member is read when the command is called, not when
    // it is passed.
    sendRestartCommand(
            tr("Switching System"), [this] { return reader->switchSystem(); },
            tr("Could not switch system."));
}
