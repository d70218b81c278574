/*
 * Passes a reader connection on to the graph positions from this step's own index. The work is
 * done in applySettings(), not in run(), which merely reports success. checkSettings() and the
 * connection's listing are shared with ReaderController, so both judge a connection by the same
 * rules.
 */
#include "changereaderconnectioncontroller.h"

#include "changereaderconnectioncontrollersettings.h"
#include "globalsettings.h"
#include "readercontroller.h"

#include <QSettings>

#include <climits>

ChangeReaderConnectionController::ChangeReaderConnectionController(uint index, uint count,
                                                                   QWidget *parentWidget,
                                                                   QObject *parent)
    : SettingsStep(QStringLiteral("ChangeReaderConnection"),
                   QStringLiteral("Change Reader Connection"), false, false, index, count,
                   parentWidget, parent)
    , QzatTraceModule(QStringLiteral("ChangeReaderConnectionController"))
{ }

ChangeReaderConnectionController::~ChangeReaderConnectionController() = default;

const GraphFields<ChangeReaderConnectionController::Settings>
        &ChangeReaderConnectionController::settingsFields() const
{
    using Fields = GraphFields<Settings>;
    using Empty = GraphFileValues::Empty;
    static const Fields fields{
            // A value that is no number reads as the default; a number that no 32-bit
            // interface code can hold stays an unknown interface instead of wrapping onto a
            // real one.
            Fields::custom(
                    QStringLiteral("ReaderInterface"),
                    [](QSettings *file, const QString &key) {
                        // Read as 64 bits so that the range can be tested before narrowing:
                        // 4294967296 would wrap to 0, a real interface, but becomes UINT_MAX, and
                        // so does -1. A text such as "abc" fails the conversion and gives 0, as a
                        // missing key does.
                        bool ok = false;
                        const qlonglong value = file->value(key, 0).toLongLong(&ok);
                        if (!ok)
                            return QVariant(0u);
                        return QVariant(value < 0 || value > qlonglong(UINT_MAX) ? UINT_MAX
                                                                                 : uint(value));
                    },
                    [](const QVariant &value, const QDir &, Settings &s) {
                        s.interface = value.isValid() ? value.toUInt() : 0u;
                    },
                    [](const QDir &, const Settings &s) { return QVariant(s.interface); }),
            Fields::text(QStringLiteral("ReaderPort"), &Settings::port, Empty::Written),
            Fields::text(QStringLiteral("ReaderAddress"), &Settings::address, Empty::Written),
    };
    return fields;
}

bool ChangeReaderConnectionController::checkSettings()
{
    // The listing follows only a passed check, so a rejected connection is not shown as if it were
    // in use.
    if (!passesCheck(ReaderController::connectionProblems(settings)))
        return false;
    showLines(ReaderController::connectionListing(settings));
    return true;
}

void ChangeReaderConnectionController::run()
{
    // The step still passes through Running before its result, like steps that do real work.
    setState(Running);
    setResult(true);
}

void ChangeReaderConnectionController::applySettings()
{
    // Without a globals object the connection stays in this step's own settings and reaches no
    // other position.
    if (globals)
        globals->setConnectionFrom(index, settings);
}
