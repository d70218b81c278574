/*
 * Turns one command-line word into a reaction: the delay after "@" is cut off first, then the rest
 * selects the kind; ok becomes true only at the end, so each early return reports failure.
 */
#include "simanalyzerreaction.h"

#include <QStringList>

SimAnalyzerReaction SimAnalyzerReaction::parse(const QString &text, bool *ok)
{
    *ok = false;
    SimAnalyzerReaction reaction;
    QString name = text.trimmed();
    const int at = name.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        bool delayOk = false;
        // A second "@" stays in this text and makes toInt fail.
        reaction.delayMs = name.mid(at + 1).toInt(&delayOk);
        if (!delayOk || reaction.delayMs < 0)
            return {};
        name.truncate(at);
    }
    if (name == QLatin1String("ack") || name == QLatin1String("dump")) {
        reaction.kind = Normal;
    } else if (name == QLatin1String("silence")) {
        reaction.kind = Silence;
    } else if (name.startsWith(QLatin1String("raw:"))) {
        const QByteArray hex = name.mid(4).toLatin1();
        // fromHex skips characters that are not hex digits, so the bytes are turned back and
        // compared: "4g" gives "04" and is refused, while a bare "raw:" passes with no bytes.
        reaction.bytes = QByteArray::fromHex(hex);
        if (hex.size() % 2 != 0 || reaction.bytes.toHex() != hex.toLower())
            return {};
        reaction.kind = Raw;
    } else if (name == QLatin1String("dump-short")) {
        reaction.kind = ShortDump;
    } else if (name == QLatin1String("dump-badsum")) {
        reaction.kind = BadChecksumDump;
    } else if (name == QLatin1String("dump-nocf")) {
        reaction.kind = NoCfDump;
    } else if (name == QLatin1String("dump-long")) {
        reaction.kind = LongDump;
    } else {
        return {};
    }
    *ok = true;
    return reaction;
}
