#include "quilloncontroller.h"

QuillonController::QuillonController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : Controller(QStringLiteral("Quillon"), QStringLiteral("Quillon Test"), false, false, true,
                 index, count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("QuillonController"))
{ }

QuillonController::~QuillonController() = default;

void QuillonController::loadSettings(QDir) { }

bool QuillonController::checkSettings()
{
    return true;
}

void QuillonController::saveSettings(QDir) { }

void QuillonController::showSettings() { }

void QuillonController::run()
{
    setState(Running);
    setResult(true);
}
