/*
 * Assigns one number to the reader in a single pass: the settings are checked for a usable value,
 * doTest() obtains the reader, and assign() compares the count with the reader's own maximum
 * before sending it. The count is documented and the result set to true only after the reader has
 * accepted it.
 */
#include "moxantennacountsettingscontroller.h"

#include "moxantennacountsettingscontrollersettings.h"
#include "qzatzatmoxreader.h"

namespace {

// Names the field and also looks it up in kept, so both uses must share the same text.
const QString antennaCountKey = QStringLiteral("AntennaCount");

} // namespace

MoxAntennaCountSettingsController::MoxAntennaCountSettingsController(uint index, uint count,
                                                                     QWidget *parentWidget,
                                                                     QObject *parent)
    : SettingsStep(QStringLiteral("AntennaCountSettings"),
                   QStringLiteral("Assign Antenna Count Settings"), false, false, index, count,
                   parentWidget, parent)
    , QzatTraceModule(QStringLiteral("MoxAntennaCountSettingsController"))
{ }

MoxAntennaCountSettingsController::~MoxAntennaCountSettingsController() = default;

const GraphFields<MoxAntennaCountSettingsController::Settings>
        &MoxAntennaCountSettingsController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    // A value the reader could not take is kept as it stands until the dialog replaces it.
    const auto keep = GraphFileValues::BadValue::Keep;
    static const Fields fields{
            // The count goes to the reader as one byte.
            Fields::number(antennaCountKey, &Settings::antennaCount, keep,
                           QStringLiteral(" Antenna Count:               ")),
    };
    return fields;
}

QStringList MoxAntennaCountSettingsController::problems() const
{
    // The field itself cannot reveal a bad value, as a quint8 holds 0 to 255 whatever the graph
    // said; the kept entry does.
    if (kept.contains(antennaCountKey))
        return {tr("Antenna count is not a number from 0 to 255. \n")};
    return {};
}

void MoxAntennaCountSettingsController::doTest()
{
    QzatZatMoxReader *mox = beginAssigningMox();
    // When assign() returns false it has already called fail(), so nothing more is reported here.
    if (!mox || !assign(mox))
        return;

    document(QStringLiteral("Antenna Count"), QString::number(settings.antennaCount));
    setResult(true);
}

bool MoxAntennaCountSettingsController::assign(QzatZatMoxReader *mox)
{
    uchar maximum = 0;
    // The reader's calls return 0 for success. The maximum must be read first, because the next
    // check depends on it.
    if (mox->getMaxAntennaCount(maximum) != 0)
        return fail(tr("Could not get max antenna count."));
    // The maximum itself is allowed: with a maximum of 4, a count of 4 is sent and 5 is refused
    // before the reader's setting is touched. A count of 0 passes this check.
    if (settings.antennaCount > maximum)
        return fail(tr("Setting of is higher than max antenna count."));
    if (mox->setAntennaCount(settings.antennaCount) != 0)
        return fail(tr("Could not set antenna count."));
    return true;
}
