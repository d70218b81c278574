#include "checkstatusregcontroller.h"

#include "checkstatusregcontrollersettings.h"
#include "qzatreaderinterface.h"
#include "stepdialogs.h"

CheckStatusRegController::CheckStatusRegController(uint index, uint count, QWidget *parentWidget,
                                                   QObject *parent)
    : SettingsStep(QStringLiteral("CheckStatusReg"), QStringLiteral("Check Status Register"), false,
                   false, index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("CheckStatusRegController"))
{ }

CheckStatusRegController::~CheckStatusRegController() = default;

const GraphFields<CheckStatusRegController::Settings> &CheckStatusRegController::settingsFields()
        const
{
    using Fields = GraphFields<Settings>;
    static const Fields fields{
            Fields::flag(QStringLiteral("ProceedOnZero"), &Settings::proceedOnZero,
                         QStringLiteral(" Proceed On Zero:      ")),
    };
    return fields;
}

void CheckStatusRegController::doTest()
{
    showMessage(tr("Evaluating Status Register \n"));
    // The check changes nothing on the reader: no restore command, however the run ends.
    restoreSettingsOnResult = false;

    const qulonglong value = reader->statusRegister();
    // A register that could not be read is held as 0 but says nothing: only a register the
    // reader sent may pass unasked, and neither the operator nor the report sees it as 0.
    const bool known = reader->statusRegisterRead();
    const QString hex
            = known ? QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0')) : tr("not read");

    bool ok = false;
    if (settings.proceedOnZero && known && value == 0) {
        ok = true;
    } else {
        if (!goesOnAfterPendingEvents())
            return setResult(false);
        const QString meanings = reader->statusRegisterBitNames().join(QStringLiteral("<br>"));
        const QString text = tr("The status register has the following value:<br><BLOCKQUOTE><b>")
                + hex
                + tr("</b></BLOCKQUOTE><br><br>The set bits have the following "
                     "meaning:<br><BLOCKQUOTE><b>")
                + meanings + tr("</b></BLOCKQUOTE><br>Are these values acceptable?");
        busy = true;
        ok = StepDialogs::current()->question(parentWidget, tr("Check Status Register"), text);
        busy = false;
    }

    document(QStringLiteral("Status Register"), hex);
    setResult(ok);
}
