#ifndef SIMANALYZERREACTION_H
#define SIMANALYZERREACTION_H

#include <QByteArray>
#include <QString>

// What the simulated analyzer does with one received command line.
struct SimAnalyzerReaction
{
    enum Kind {
        Normal, // what the instrument does: "RD\r" for a setting, the value dump for "#bm1"
        Raw, // exactly the given bytes
        Silence, // nothing at all
        ShortDump, // a valid dump without its last byte
        BadChecksumDump, // a dump whose checksum is one off
        NoCfDump, // a dump without "CF" in its text field
        LongDump // a valid dump followed by further bytes
    };

    Kind kind = Normal;
    QByteArray bytes; // for Raw
    int delayMs = 0; // before the reply starts

    static SimAnalyzerReaction normal(int delayMs = 0) { return {Normal, {}, delayMs}; }
    static SimAnalyzerReaction raw(const QByteArray &bytes, int delayMs = 0)
    {
        return {Raw, bytes, delayMs};
    }
    static SimAnalyzerReaction silence() { return {Silence, {}, 0}; }
    static SimAnalyzerReaction dump(Kind fault, int delayMs = 0) { return {fault, {}, delayMs}; }

    // Text form of the command line: "ack", "silence", "raw:<hex>", "dump", "dump-short",
    // "dump-badsum", "dump-nocf" or "dump-long", each optionally followed by "@<delay ms>".
    static SimAnalyzerReaction parse(const QString &text, bool *ok);
};

#endif // SIMANALYZERREACTION_H
