// zatsim: a simulated ZAT reader for trying the program without hardware.
//
//   build/tools/zatsim --tcp 12345 --pty --heartbeat 250
//
// serves one client at a time on 127.0.0.1:12345 and on a pseudo-terminal of its own whose
// path it prints (open that path as the serial port), sends a heartbeat every 250 ms, and runs
// until it is stopped (SIGTERM, SIGINT). --serial PATH serves an existing device instead (e.g.
// one end of a socat pair), --local NAME a local socket; --link PATH names the pseudo-terminal
// by a symbolic link too. Every command gets the default reply (status 00).
// --vanish FILE plays a reader that is unplugged in the middle of a step: once FILE holds a
// line, the process ends at the n-th frame received after that (n is the number in the line).
// --reply-delay MS plays a slow reader: every answer to a request leaves MS later.
#include "ptypair.h"
#include "simframe.h"
#include "simreader.h"
#include "simreadercontext.h"
#include "simresponse.h"
#include "terminationsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <QTimer>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace {

// The symbolic link --link makes to the pseudo-terminal. It goes when the reader ends, stopped
// or unplugged, as a serial device's node goes with the device: left behind, it would name
// whatever pseudo-terminal is given that number next.
class PtyLink
{
public:
    ~PtyLink() { remove(); }

    bool make(const QString &link, const QString &target)
    {
        m_link = QFile::encodeName(link);
        m_target = QFile::encodeName(target);
        if (::symlink(m_target.constData(), m_link.constData()) == 0)
            return true;
        m_link.clear();
        return false;
    }

    // Only while it is the link made here; safe on any thread.
    void remove() const
    {
        if (m_link.isEmpty())
            return;
        char target[PATH_MAX];
        const ssize_t size = ::readlink(m_link.constData(), target, sizeof target);
        if (size == m_target.size() && std::memcmp(target, m_target.constData(), size) == 0)
            ::unlink(m_link.constData());
    }

private:
    QByteArray m_link;
    QByteArray m_target;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zatsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated ZAT reader."));
    parser.addHelpOption();
    const QCommandLineOption tcp(QStringLiteral("tcp"),
                                 QStringLiteral("Listen on 127.0.0.1:<port> (0 = any free port)."),
                                 QStringLiteral("port"));
    const QCommandLineOption local(QStringLiteral("local"),
                                   QStringLiteral("Listen on the local socket <name>."),
                                   QStringLiteral("name"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("Serve the serial device <path> (115200 8N1)."),
                                    QStringLiteral("path"));
    const QCommandLineOption pty(QStringLiteral("pty"),
                                 QStringLiteral("Open a pseudo-terminal and print its path."));
    // With --pty: its link goes when the reader ends.
    const QCommandLineOption link = PtyPair::linkOption();
    const QCommandLineOption heartBeat(QStringLiteral("heartbeat"),
                                       QStringLiteral("Send a heartbeat every <ms> milliseconds."),
                                       QStringLiteral("ms"));
    const QCommandLineOption demo(
            QStringLiteral("demo"),
            QStringLiteral("Play the reader of the demo graph: two tags in the field, a largest "
                           "antenna count of 4, every parameter the station reads, the "
                           "reflected power answered at every frequency."));
    const QCommandLineOption firmware(QStringLiteral("firmware"),
                                      QStringLiteral("The boot loader takes the image <file>."),
                                      QStringLiteral("file"));
    const QCommandLineOption vanish(
            QStringLiteral("vanish"),
            QStringLiteral("Once <file> holds a line, end at once (every line and socket "
                           "closing) on the n-th frame received after that, n being the number "
                           "in the line (1 when it holds none)."),
            QStringLiteral("file"));
    const QCommandLineOption replyDelay(
            QStringLiteral("reply-delay"),
            QStringLiteral("Send every answer to a request <ms> milliseconds late."),
            QStringLiteral("ms"));
    parser.addOptions(
            {tcp, local, serial, pty, link, heartBeat, demo, firmware, vanish, replyDelay});
    parser.process(app);
    quitOnTerminationSignals();

    if (!parser.isSet(tcp) && !parser.isSet(local) && !parser.isSet(serial) && !parser.isSet(pty)) {
        std::fprintf(stderr, "zatsim: give at least one of --tcp, --local, --serial, --pty\n");
        return 2;
    }

    if (parser.isSet(serial) && parser.isSet(pty)) {
        // Each is the whole line of the simulated reader; it has only one.
        std::fprintf(stderr, "zatsim: give either --serial or --pty, not both\n");
        return 2;
    }
    if (parser.isSet(link) && !parser.isSet(pty)) {
        std::fprintf(stderr, "zatsim: --link names the pseudo-terminal of --pty\n");
        return 2;
    }

    SimReader reader;
    if (parser.isSet(replyDelay)) {
        bool ok = false;
        const int delay = parser.value(replyDelay).toInt(&ok);
        if (!ok || delay < 0) {
            std::fprintf(stderr, "zatsim: --reply-delay needs a number of milliseconds\n");
            return 2;
        }
        reader.updateState([delay](SimReaderState &s) { s.replyDelayMs = delay; });
    }
    PtyLink ptyLink; // goes before the reader's pseudo-terminal, which it names
    if (parser.isSet(firmware)) {
        QFile image(parser.value(firmware));
        if (!image.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "zatsim: cannot read %s\n", qPrintable(image.fileName()));
            return 1;
        }
        const QByteArray bytes = image.readAll();
        reader.updateState([bytes](SimReaderState &s) { s.bootloader.load(bytes); });
    }
    if (parser.isSet(demo)) {
        reader.updateState([](SimReaderState &s) {
            s.tagsInField = {SimTagInField(QByteArray::fromHex("300833b2ddd9014000000001")),
                             SimTagInField(QByteArray::fromHex("300833b2ddd9014000000002"))};
            s.cyclicTagIntervalMs = 200;
            s.params.insert(0xFF05, QByteArray(1, 4)); // largest antenna count
            s.answerStationReads();
        });
        // The analysis function of the sweep: a dip around 868 MHz.
        reader.setHandler(0xF0, 0x02, [](const SimFrame &request, SimReaderContext &) {
            const QByteArray &p = request.payload;
            if (p.size() < 5 || quint8(p.at(0)) != 1)
                return SimResponse::failure(0x01);
            const quint32 kHz = (quint32(quint8(p.at(2))) << 16) | (quint32(quint8(p.at(3))) << 8)
                    | quint8(p.at(4));
            const int distance = qAbs(int(kHz / 1000) - 868);
            QByteArray data(3, char(0));
            data[0] = char(qMin(distance + 2, 100));
            data[2] = char(1);
            return SimResponse::ok(QByteArray(1, char(data.size())) + data);
        });
    }
    if (parser.isSet(tcp)) {
        bool ok = false;
        const uint wanted = parser.value(tcp).toUInt(&ok);
        const quint16 port = ok && wanted <= 65535 ? reader.listenTcp(quint16(wanted)) : 0;
        if (port == 0) {
            std::fprintf(stderr, "zatsim: cannot listen on 127.0.0.1:%s\n",
                         qPrintable(parser.value(tcp)));
            return 1;
        }
        std::printf("tcp 127.0.0.1:%u\n", port);
    }
    if (parser.isSet(local)) {
        if (!reader.listenLocal(parser.value(local))) {
            std::fprintf(stderr, "zatsim: cannot listen on local socket %s\n",
                         qPrintable(parser.value(local)));
            return 1;
        }
        std::printf("local %s\n", qPrintable(parser.value(local)));
    }
    if (parser.isSet(serial)) {
        if (!reader.openSerial(parser.value(serial))) {
            std::fprintf(stderr, "zatsim: cannot open %s\n", qPrintable(parser.value(serial)));
            return 1;
        }
        std::printf("serial %s\n", qPrintable(parser.value(serial)));
    }
    if (parser.isSet(pty)) {
        const QString path = reader.openPty();
        if (path.isEmpty()) {
            std::fprintf(stderr, "zatsim: cannot open a pseudo-terminal\n");
            return 1;
        }
        if (parser.isSet(link) && !ptyLink.make(parser.value(link), path)) {
            std::fprintf(stderr, "zatsim: cannot make the link %s\n",
                         qPrintable(parser.value(link)));
            return 1;
        }
        std::printf("pty %s\n", qPrintable(path));
    }
    if (parser.isSet(heartBeat)) {
        bool ok = false;
        const int interval = parser.value(heartBeat).toInt(&ok);
        if (!ok || interval <= 0) {
            std::fprintf(stderr, "zatsim: --heartbeat needs a positive number of milliseconds\n");
            return 2;
        }
        reader.startHeartBeats(interval);
    }
    if (parser.isSet(vanish)) {
        const QString path = parser.value(vanish);
        auto *watch = new QTimer(&app);
        watch->setInterval(20);
        // A shell's "echo 40 > FILE" makes the file before it writes the number: it counts
        // once it ends its line, or once a second look finds the same text without one.
        QObject::connect(watch, &QTimer::timeout, &app,
                         [&reader, &ptyLink, watch, path, seen = QByteArray()]() mutable {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return;
            const QByteArray content = file.readAll();
            if (!content.endsWith('\n') && (content.isEmpty() || content != seen)) {
                if (seen.isNull()) {
                    std::printf("vanish file found, waiting for its line\n");
                    std::fflush(stdout);
                }
                seen = content.isNull() ? QByteArray("") : content; // never null once seen
                return;
            }
            watch->stop();
            bool ok = false;
            const int n = content.trimmed().toInt(&ok);
            const int count = ok && n > 0 ? n : 1;
            const int target = reader.receivedFrameCount() + count;
            // The count as written, and the frame it comes to since the simulator started.
            std::printf("armed: %d frames from now, at frame %d\n", count, target);
            std::fflush(stdout);
            // Woken by the recording of the frame itself, not by a timer: the process ends
            // while that frame is being handled.
            std::thread([&reader, &ptyLink, target] {
                while (!reader.waitForFrames(target, 60000)) { }
                ptyLink.remove();
                std::printf("vanished at frame %d\n", target);
                std::fflush(stdout);
                std::_Exit(0);
            }).detach();
        });
        watch->start();
    }
    std::printf("id %08x\n", reader.state().readerId);
    std::fflush(stdout);
    return app.exec();
}
