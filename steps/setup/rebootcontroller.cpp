/*
 * Restarts the reader as one step: doTest() hands the inherited sendRestartCommand() a progress
 * text, the command as a lambda and a failure text, and sets no result of its own.
 */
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
    sendRestartCommand(
            tr("Rebooting Reader \n"), [this] { return reader->reboot(); },
            tr("Could not reboot reader."));
}
