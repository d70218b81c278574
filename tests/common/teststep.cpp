/*
 * Implements a Controller step driven by hand: its check answers with a preset verdict, and
 * showing its settings just counts the call and runs an optional probe.
 */
#include "teststep.h"

TestStep::TestStep(const QString &key, bool hasSettings, uint index, uint count, QObject *parent)
    : Controller(key, key + QStringLiteral(" step"), false, false, hasSettings, index, count,
                 nullptr, parent)
{ }

bool TestStep::checkSettings()
{
    if (checkVerdict) {
        showMessage(QStringLiteral("Settings:"));
        return true;
    }
    showErrorMsg(QStringLiteral("Settings invalid or missing\n"));
    return false;
}

void TestStep::showSettings()
{
    ++settingsShown;
    // Calling an empty std::function would throw.
    if (settingsProbe)
        seenAtSettings = settingsProbe();
}
