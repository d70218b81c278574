// analyzersim: a simulated spectrum analyzer on a pseudo-terminal, for trying the program
// without the instrument. It logs every command it receives on standard output.

#include "ptypair.h"
#include "simanalyzer.h"
#include "simanalyzerreaction.h"
#include "terminationsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSerialPort>
#include <QTextStream>
#include <QTime>

namespace {

// Checks the reactions given as options, opens the serial port and attaches a SimAnalyzer to it,
// which then does the talking from the event loop. The analyzer's signals are only used for
// logging here: each command as it comes in and each reply once it is handed to the port. Bad
// reactions end the program with code 2 before a port is touched; failures to set up, open or keep
// the port give 1. The log lines and the ready line share one stdout stream.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Keeps printable ASCII and shows other bytes as \x and two hex digits, so a carriage return
// becomes \x0d. The cast to quint8 matters where char is signed: 0xFF would otherwise widen to
// ffffffff. A backslash is printed as it is, so the text is for reading and not for decoding.
QString printable(const QByteArray &bytes)
{
    QString text;
    for (char c : bytes) {
        if (c >= 0x20 && c < 0x7f)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(uint(quint8(c)), 2, 16, QLatin1Char('0'));
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("analyzersim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Simulated spectrum analyzer. Without --port it makes a pseudo-terminal pair with "
            "socat and prints the end to connect to.\n"
            "Reactions: ack, silence, raw:<hex>, dump, dump-short, dump-badsum, dump-nocf, "
            "dump-long; each may end in @<delay ms>."));
    parser.addHelpOption();
    const QCommandLineOption portOption = PtyPair::portOption();
    const QCommandLineOption linkOption = PtyPair::linkOption();
    const QCommandLineOption scriptOption(
            QStringLiteral("script"),
            QStringLiteral("Comma-separated reactions to the next commands, in order."),
            QStringLiteral("reactions"));
    const QCommandLineOption defaultOption(
            QStringLiteral("default"),
            QStringLiteral("Reaction to every command after the script (default: ack)."),
            QStringLiteral("reaction"));
    const QCommandLineOption paceOption(QStringLiteral("pace"),
                                        QStringLiteral("Send replies at the pace of 9600 baud."));
    parser.addOptions({portOption, linkOption, scriptOption, defaultOption, paceOption});
    parser.process(app);

    QList<SimAnalyzerReaction> script;
    // Empty items are skipped, so "ack,,dump" queues two reactions and a missing --script queues
    // none.
    for (const QString &item :
         parser.value(scriptOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        script << SimAnalyzerReaction::parse(item, &ok);
        if (!ok) {
            QTextStream(stderr) << "analyzersim: bad reaction: " << item << '\n';
            return 2;
        }
    }
    // Stays as constructed unless --default is given.
    SimAnalyzerReaction defaultReaction;
    if (parser.isSet(defaultOption)) {
        bool ok = false;
        defaultReaction = SimAnalyzerReaction::parse(parser.value(defaultOption), &ok);
        if (!ok) {
            QTextStream(stderr) << "analyzersim: bad reaction: " << parser.value(defaultOption)
                                << '\n';
            return 2;
        }
    }

    PtyPair pty;
    QString device;
    QString clientEnd;
    // Fills in two names: device is the end opened below, clientEnd the one printed for the user.
    if (!pty.serve(parser.value(portOption), parser.value(linkOption), &device, &clientEnd)) {
        QTextStream(stderr) << "analyzersim: " << pty.errorString() << '\n';
        return 1;
    }

    QSerialPort port(device);
    port.setBaudRate(QSerialPort::Baud9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        QTextStream(stderr) << "analyzersim: cannot open " << device << ": " << port.errorString()
                            << '\n';
        return 1;
    }

    // The port must be open and must outlive the analyzer, which reads and writes it through a
    // pointer. Input is handled only once app.exec() runs, so the reactions, pace and signal
    // connections below are in place before the first command.
    SimAnalyzer analyzer(&port);
    analyzer.setDefaultReaction(defaultReaction);
    analyzer.queueReactions(script);
    // With 8 data bits, no parity and one stop bit, a byte takes 10 bits on the line, so 9600 baud
    // carries 960 bytes a second.
    if (parser.isSet(paceOption))
        analyzer.setBytesPerSecond(960);
    QObject::connect(&analyzer, &SimAnalyzer::commandReceived, [](const QByteArray &command) {
        out() << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) << " << "
              << printable(command) << Qt::endl;
    });
    QObject::connect(&analyzer, &SimAnalyzer::replySent, [](const QByteArray &reply) {
        // Replies over 16 bytes are logged by size only, which keeps a dump from flooding the log.
        out() << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) << " >> "
              << (reply.size() > 16 ? QStringLiteral("%1 bytes").arg(reply.size())
                                    : printable(reply))
              << Qt::endl;
    });
    QObject::connect(&port, &QSerialPort::errorOccurred, [&port](QSerialPort::SerialPortError e) {
        // A port that disappears ends the event loop with code 1; other port errors are passed
        // over.
        if (e == QSerialPort::ResourceError) {
            QTextStream(stderr) << "analyzersim: port lost: " << port.errorString() << '\n';
            QCoreApplication::exit(1);
        }
    });

    quitOnTerminationSignals();
    // Qt::endl flushes, so a script reading this through a pipe sees the line at once.
    out() << "Analyzer ready on " << clientEnd << Qt::endl;
    return app.exec();
}
