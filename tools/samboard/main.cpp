// samboardsim: a simulated SAM3X8E board in its boot monitor on a pseudo-terminal, for flashing
// with bossac without hardware. It logs what happens to the flash on standard output and can
// write the flash to a file when it ends.

#include "ptypair.h"
#include "samboardchip.h"
#include "samboardmonitor.h"
#include "terminationsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSerialPort>
#include <QTextStream>
#include <QTime>

namespace {

// Sets up a chip, a monitor that drives it and a serial port, then lets the Qt event loop carry
// the traffic. Each batch of bytes read from the port goes to the monitor's receive(), and what
// that returns is written back. The chip's events and, with --verbose, the monitor's commands pass
// through log() to one shared stdout stream. When the loop ends, the flash can be saved, and a
// failure there replaces the loop's exit code.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void log(const QString &text)
{
    out() << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) << ' ' << text
          << Qt::endl;
}

// The 2 becomes main's exit code for a bad option, a port that cannot be set up or opened and a
// dump that cannot be written; a port lost while running gives 1 instead.
int fail(const QString &text)
{
    QTextStream(stderr) << "samboardsim: " << text << '\n';
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("samboardsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Simulated SAM3X8E board in its boot monitor, for bossac. Without --port it makes a "
            "pseudo-terminal pair with socat and prints the end to connect to."));
    parser.addHelpOption();
    const QCommandLineOption portOption = PtyPair::portOption();
    const QCommandLineOption linkOption = PtyPair::linkOption();
    const QCommandLineOption dumpOption(
            QStringLiteral("dump"),
            QStringLiteral("Write the 512 KB of flash to this file when the board ends."),
            QStringLiteral("file"));
    const QCommandLineOption corruptOption(
            QStringLiteral("corrupt"),
            QStringLiteral("Invert the byte at this flash offset whenever its page is written."),
            QStringLiteral("offset"));
    const QCommandLineOption silentOption(QStringLiteral("silent"),
                                          QStringLiteral("Answer nothing."));
    const QCommandLineOption vanishOption(
            QStringLiteral("vanish-after"),
            QStringLiteral("Drop off the line once this many pages are written: answer nothing "
                           "more, as a board whose cable is pulled."),
            QStringLiteral("pages"));
    const QCommandLineOption hangUpOption(
            QStringLiteral("hang-up"),
            QStringLiteral("With --vanish-after: also close the line and end, as a USB device "
                           "that is unplugged."));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Log every monitor command."));
    parser.addOptions({portOption, linkOption, dumpOption, corruptOption, silentOption,
                       vanishOption, hangUpOption, verboseOption});
    parser.process(app);

    SamBoardChip chip;
    chip.setEventSink(log);
    if (parser.isSet(corruptOption)) {
        bool ok = false;
        // Base 0 lets the prefix choose the number system, so 0x40010 and 262160 name the same
        // offset: byte 16 of the second bank's first page.
        const uint offset = parser.value(corruptOption).toUInt(&ok, 0);
        if (!ok || offset >= SamBoardChip::FlashSize)
            return fail(QStringLiteral("bad flash offset: ") + parser.value(corruptOption));
        chip.setCorruptOffset(offset);
    }
    // -1 means no limit. 0 is accepted too: the line then goes dead once the first batch of bytes
    // has been answered.
    int vanishAfter = -1;
    if (parser.isSet(vanishOption)) {
        bool ok = false;
        vanishAfter = parser.value(vanishOption).toInt(&ok);
        if (!ok || vanishAfter < 0)
            return fail(QStringLiteral("bad page count: ") + parser.value(vanishOption));
    }
    // The monitor works on this chip through a pointer, so the chip is declared first and outlives
    // it.
    SamBoardMonitor monitor(&chip);
    if (parser.isSet(verboseOption))
        monitor.setCommandSink(
                [](const QByteArray &command) { log(QStringLiteral("<< ") + command); });

    PtyPair pty;
    QString device;
    QString clientEnd;
    if (!pty.serve(parser.value(portOption), parser.value(linkOption), &device, &clientEnd))
        return fail(pty.errorString());

    QSerialPort port(device);
    port.setBaudRate(QSerialPort::Baud115200);
    if (!port.open(QIODevice::ReadWrite))
        return fail(QStringLiteral("cannot open ") + device + QStringLiteral(": ")
                    + port.errorString());

    bool silent = parser.isSet(silentOption);
    const bool hangUp = parser.isSet(hangUpOption);
    // The captured references are to main's locals; they stay valid because the event loop runs
    // inside main.
    QObject::connect(&port, &QSerialPort::readyRead, [&] {
        // Read before the test for silence, so a mute board still drains its input.
        const QByteArray bytes = port.readAll();
        if (silent)
            return;
        port.write(monitor.receive(bytes));
        // Checked after the batch is handled, so the answer to the batch that reaches the count is
        // still written. One batch can program several pages, hence a comparison rather than an
        // equality.
        if (vanishAfter < 0 || chip.pagesProgrammed() < vanishAfter)
            return;
        log(QStringLiteral("vanishing after %1 pages").arg(chip.pagesProgrammed()));
        silent = true;
        if (hangUp) {
            port.close();
            pty.stop();
            QCoreApplication::quit();
        }
    });
    QObject::connect(&port, &QSerialPort::errorOccurred, [&port](QSerialPort::SerialPortError e) {
        // Qt reports a device that disappears as ResourceError; other errors leave the board
        // running.
        if (e == QSerialPort::ResourceError) {
            QTextStream(stderr) << "samboardsim: port lost: " << port.errorString() << '\n';
            QCoreApplication::exit(1);
        }
    });

    quitOnTerminationSignals();
    // Printed and flushed only once the port is open, so a script can wait for this line before it
    // connects.
    out() << "Board ready on " << clientEnd << Qt::endl;
    const int code = app.exec();

    log(QStringLiteral("gpnvm 0x%1, %2 pages written")
                .arg(chip.gpnvm(), 8, 16, QLatin1Char('0'))
                .arg(chip.pagesProgrammed()));
    if (parser.isSet(dumpOption)) {
        // QSaveFile puts its file in place only on commit(), so a failed dump leaves an older file
        // of that name as it was. The dump is tried whatever code the loop ended with.
        QSaveFile dump(parser.value(dumpOption));
        if (!dump.open(QIODevice::WriteOnly) || dump.write(chip.flash()) != chip.flash().size()
            || !dump.commit())
            return fail(QStringLiteral("cannot write ") + parser.value(dumpOption));
    }
    return code;
}
