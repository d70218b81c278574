/*
 * Switches the reader's host interface in a single command. Unlike a restart step it sends the
 * command itself and reports the outcome directly, through fail() or setResult().
 */
#include "switchtousartcontroller.h"

#include "qzatzatreader.h"

SwitchToUsartController::SwitchToUsartController(uint index, uint count, QWidget *parentWidget,
                                                 QObject *parent)
    : ReaderController(QStringLiteral("SwitchToUsart"), QStringLiteral("Switch To USART"), false,
                       false, false, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("SwitchToUsartController"))
{ }

SwitchToUsartController::~SwitchToUsartController() = default;

void SwitchToUsartController::showSettings() { }

void SwitchToUsartController::doTest()
{
    showMessage(tr("Switching To USART \n"));
    // The interface switch is a command of the ZAT family, which every reader here speaks.
    auto *zatReader = qobject_cast<QzatZatReader *>(reader);
    // A reader that fails the cast ends in the same error as one that answers with a nonzero code.
    if (!zatReader || zatReader->switchCommInterface(UsartInterface) != 0) {
        fail(tr("Could not switch to USART."));
        return;
    }
    // Cleared only after success, and before the result is set.
    restoreSettingsOnResult = false;
    setResult(true);
}
