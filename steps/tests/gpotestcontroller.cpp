#include "gpotestcontroller.h"

#include "gpotestcontrollergui.h"
#include "gpotestcontrollersettings.h"
#include "qzatzatreader.h"

namespace {

QString maskText(quint32 mask)
{
    return QStringLiteral("%1").arg(mask, 8, 16, QLatin1Char('0'));
}

} // namespace

GpoTestController::GpoTestController(uint index, uint count, QWidget *parentWidget, QObject *parent)
    : SettingsStep(QStringLiteral("GPOTest"), QStringLiteral("GPO Test"), false, false, index,
                   count, parentWidget, parent)
    , QzatTraceModule(QStringLiteral("GpoTestController"))
{ }

GpoTestControllerGui *GpoTestController::window()
{
    return madeOnce<GpoTestControllerGui>(testWindow, name + QStringLiteral(" - ") + tr("Test"));
}

GpoTestController::~GpoTestController() = default;

const GraphFields<GpoTestController::Settings> &GpoTestController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    // Numbers keep their low bits; a text that is no number reads as 0.
    const auto rule = GraphFileValues::BadValue::Zero;
    static const Fields fields{
            Fields::number(QStringLiteral("GpoMode"), &Settings::gpoMode, ULLONG_MAX, rule,
                           QStringLiteral(" GPO Test Mode:  ")),
            Fields::number(QStringLiteral("TestTime"), &Settings::testTime, ULLONG_MAX, rule,
                           QStringLiteral(" Test Time:      ")),
            Fields::number(QStringLiteral("GpoMask"), &Settings::gpoMask, ULLONG_MAX, rule,
                           QStringLiteral(" GPO Mask:       "))
                    .shownAs([](const Settings &s) { return maskText(s.gpoMask); }),
    };
    return fields;
}

void GpoTestController::doTest()
{
    showMessage(tr("Testing GPOs \n"));
    // The window leaves the outputs off itself: no restore command, however the run ends.
    restoreSettingsOnResult = false;

    // Every reader the factory makes speaks the ZAT protocol.
    busy = true;
    window()->mayShow = [this] { return goesOnAfterPendingEvents(); };
    const int r = window()->exec(&settings, qobject_cast<QzatZatReader *>(reader));
    busy = false;
    // Not shown, the run being stopped: it ends here.
    if (stopRequested())
        return setResult(false);

    document(QStringLiteral("GpoMode"), QString::number(settings.gpoMode));
    document(QStringLiteral("GpoMask"), maskText(settings.gpoMask));
    setResult(r == 1);
}
