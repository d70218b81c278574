/*
 * Runs whole image updates against a simulated boot loader and checks the frames on the wire, the
 * blocks taken, the progress reports and the traced lines. A typical test opens an UpdateRig,
 * loads the expected image and possible faults into the simulator, writes the file and calls
 * startUpdate(), which returns with the result; then it reads back the boot loader's state.
 * Further tests need no reader and check how an image is cut and where a restart begins. The
 * expected numbers rest on a 12-byte header, a 53-byte start block and data blocks of 240 bytes.
 */
#include "ptypair.h"
#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "qzatupdateimage.h"
#include "qzatzatmoxreader.h"
#include "qzatzatupdatecontroller.h"
#include "simpvnimage.h"
#include "simreader.h"
#include "tracecollector.h"

#include <QLocalSocket>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

using Update = QzatZatUpdateController;

namespace {

// A MOX reader on the simulated reader, over one of the real transports, with
// an update controller on it and a folder for image files.
struct UpdateRig
{
    // The declaration order matters for destruction, which runs backwards: the update controller
    // goes before the reader it points to, and both go before the pseudo-terminal and the
    // simulator.
    SimReader sim;
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<QzatZatMoxReader> reader;
    std::unique_ptr<Update> update;
    QTemporaryDir dir;
    QList<QPair<int, int>> progress;

    // Connects a device to the simulator, then builds the protocol handler, the reader and the
    // update controller on top of it, as each constructor takes the object made before. A
    // transport name other than "tcp" or "local" selects the serial branch. On a fresh rig a false
    // result leaves reader and update null, so tests must check it first.
    bool open(const QString &transport, int timeoutMs = 250)
    {
        QIODevice *device = nullptr;
        int type = QzatGlobal::DEVICE_PIPE;
        if (transport == "tcp") {
            const quint16 port = sim.listenTcp();
            auto *socket = new QTcpSocket;
            socket->connectToHost(QStringLiteral("127.0.0.1"), port);
            device = socket;
            type = QzatGlobal::DEVICE_TCP;
            // connectToHost() merely starts connecting, so both ends are waited for: the socket
            // has to be connected and the simulator has to have its client. Port 0 means that
            // listening failed.
            if (!port || !socket->waitForConnected(10000) || !sim.waitForClients(1, 10000))
                device = nullptr;
        } else if (transport == "local") {
            // The random part of the name keeps rigs from meeting on the same local server.
            const QString name
                    = QStringLiteral("zatupdate-") + QUuid::createUuid().toString(QUuid::Id128);
            auto *socket = new QLocalSocket;
            device = socket;
            if (!sim.listenLocal(name))
                device = nullptr;
            socket->connectToServer(name);
            if (!socket->waitForConnected(10000) || !sim.waitForClients(1, 10000))
                device = nullptr;
            if (!device)
                delete socket;
        } else {
            pty.reset(new PtyPair);
            // The simulator takes the first end of the pair and the serial port below opens the
            // second.
            if (!pty->start() || !sim.openSerial(pty->first()))
                return false;
            auto *port = new QSerialPort(pty->second());
            port->setBaudRate(115200);
            if (!port->open(QIODevice::ReadWrite)) {
                delete port;
                return false;
            }
            device = port;
            type = QzatGlobal::DEVICE_SERIAL;
        }
        if (!device)
            return false;
        // A cut-down reply timeout T keeps the boot loader's silences (each costing five T)
        // short.
        auto *connection = new QzatProtocolHandlerZAT(device, type);
        // A timeout of 0 leaves the handler's own value untouched.
        if (timeoutMs > 0)
            connection->setResponseTimeout(timeoutMs);
        reader.reset(new QzatZatMoxReader(connection));
        update.reset(new Update(reader.get()));
        QObject::connect(update.get(), &Update::progressChanged, [this](int cur, int max) {
            progress.append({cur, max});
        });
        return true;
    }

    // Sets the image the boot loader expects. firstFlow is the flow value that data frame 0 has to
    // carry; with the default of 5, frame 6 goes out with 11.
    void load(const QByteArray &image, quint8 firstFlow = 0x05)
    {
        sim.updateState([&](SimReaderState &s) { s.bootloader.load(image, firstFlow); });
    }

    // Returns the path of the written file, or an empty string when writing failed.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("image.pvn"))
    {
        const QString path = dir.filePath(name);
        return SimPvnImage::write(path, bytes) ? path : QString();
    }

    // Returns a copy of the state, so call it again after an update instead of keeping an earlier
    // result.
    SimBootloaderState bootloader() const { return sim.state().bootloader; }
    // The header and start block and the data as the boot loader put them together.
    QByteArray received() const
    {
        const SimBootloaderState b = bootloader();
        // The 55 byte and the four zero bytes of the start frame are not part of receivedStart, so
        // after a complete update this equals the file byte for byte.
        return b.receivedStart + b.receivedData;
    }
};

// Both ends are included: range(0, 8) has nine entries. With first above last the list is empty.
QList<int> range(int first, int last)
{
    QList<int> list;
    for (int i = first; i <= last; ++i)
        list.append(i);
    return list;
}

// Every progress report of an update that went straight through: the start frame, then each
// data frame.
QList<QPair<int, int>> straightProgress(int last)
{
    // The entry for the start frame looks the same as the one for data frame 0, so a run has last
    // + 2 reports. For last = 2 they are (0, 2), (0, 2), (1, 2), (2, 2).
    QList<QPair<int, int>> list{{0, last}};
    for (int i = 0; i <= last; ++i)
        list.append({i, last});
    return list;
}

// "kind@frame:value" items, blank-separated; see SimBootloaderState::FaultKind.
void inject(SimBootloaderState &b, const QString &script)
{
    // A new fault kind needs an entry here, because value() below hands back a default-constructed
    // FaultKind for a name it does not find, without any error.
    static const QMap<QString, SimBootloaderState::FaultKind> kinds{
            {"error", SimBootloaderState::Error},     {"reset", SimBootloaderState::Reset},
            {"flow", SimBootloaderState::Flow},       {"flag", SimBootloaderState::Flag},
            {"silence", SimBootloaderState::Silence}, {"lost", SimBootloaderState::LostReply},
            {"mute", SimBootloaderState::Mute},       {"reply", SimBootloaderState::Reply}};
    for (const QString &item : script.split(' ', Qt::SkipEmptyParts)) {
        // "error@3:2" splits into kind "error", frame 3 and value "2". Frame -1 stands for the
        // start frame. Without a colon the value is empty and toInt() makes it 0, as in "reset@4".
        const QString kind = item.section('@', 0, 0);
        const QString where = item.section('@', 1);
        const int frame = where.section(':', 0, 0).toInt();
        const QString value = where.section(':', 1);
        // For "reply" the value is the raw answer in hex, not a number: "reply@3:3366" answers
        // frame 3 with two bytes, and "reply@3:" with none.
        if (kind == "reply")
            b.inject(frame, SimBootloaderState::Reply, 0, QByteArray::fromHex(value.toLatin1()));
        else
            b.inject(frame, kinds.value(kind), value.toInt());
    }
}

} // namespace

// Each test function builds its own rig or image, so no simulator state or recorded progress
// passes from one data row to the next.
class TstZatUpdateController : public QObject
{
    Q_OBJECT

private slots:

    // --- The update against the simulated boot loader --------------------------------------
    void updateOverEveryTransport_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::newRow("tcp") << "tcp";
        QTest::newRow("local") << "local";
        QTest::newRow("serial") << "serial";
    }
    void updateOverEveryTransport()
    {
        QFETCH(QString, transport);
        UpdateRig rig;
        QVERIFY(rig.open(transport, 0)); // the connection's own timeouts
        // The size gives six full blocks and a last one of 17 bytes, so data frames 0 to 6.
        const QByteArray file = SimPvnImage::build(65 + 240 * 6 + 17, 3);
        rig.load(file);
        // The collector has to exist before startUpdate(), as the lines counted below are traced
        // during that call.
        TraceCollector traces;

        QCOMPARE(rig.update->startUpdate(QFileInfo(rig.write(file, "fw 1.2.pvn"))),
                 int(Update::UPDATE_OK));
        QCOMPARE(rig.received(), file);
        QCOMPARE(rig.bootloader().takenFrames, range(0, 6));
        QCOMPARE(rig.progress, straightProgress(6));
        QCOMPARE(traces.count("Opened file fw 1.2.pvn"), 1);
        QCOMPARE(traces.count("Sending Start Frame"), 1);
        // The last number in the line is the flow value: frame 0 carries 5, and frame 6 carries 5
        // + 6 = 11.
        QCOMPARE(traces.count("Sending Frame   0 /   6 -   5"), 1);
        QCOMPARE(traces.count("Sending Frame   6 /   6 -  11"), 1);
        QCOMPARE(traces.count("Received Frame - Flag OK -   6"), 1);
        QCOMPARE(traces.count("Received Frame - Flag FINISH"), 1);
        // This figure is the index of the last frame, not the number of frames: seven data frames
        // were sent. The byte count in the next check is the whole file, 65 + 1440 + 17 = 1522,
        // header included.
        QCOMPARE(traces.count(" Count transmitted frames: 6"), 1);
        QCOMPARE(traces.count(" Transmitted data bytes: 1522"), 1);
        QCOMPARE(traces.count("Update successful!"), 1);
        QCOMPARE(traces.countContaining("Flow Control"), 0);
        // The exact messages on the wire: the start frame first, each inside 03-FF.
        const QList<QByteArray> frames = rig.sim.receivedFrames();
        // One start frame and seven data frames; a repeat request or a resent frame would raise
        // the count.
        QCOMPARE(frames.size(), 8);
        SimFrame start;
        QVERIFY(SimFrame::decode(frames.first(), &start));
        QCOMPARE(start.key(), quint16(0x03FF));
        // The start frame is 55, the 12 header bytes, four zero bytes and then the 53 bytes of the
        // start block, which makes 70 bytes.
        QCOMPARE(start.payload,
                 QByteArray::fromHex("55") + file.left(12) + QByteArray::fromHex("00000000")
                         + file.mid(12, 53));
        SimFrame data;
        QVERIFY(SimFrame::decode(frames.at(1), &data));
        // A data frame is 88, the flow value and the block. Block 0 begins at file offset 65,
        // straight after header and start block.
        QCOMPARE(data.payload, QByteArray::fromHex("8805") + file.mid(65, 240));
    }

    void fileSizes_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("framesSent");
        // The results do not simply follow the size. Below 12 bytes the header is incomplete and
        // nothing is sent. With 12 to 64 bytes a start frame and one empty data frame go out and
        // the update succeeds, while exactly 65 bytes leaves no data frame and fails before
        // anything is sent.
        QTest::newRow("empty file") << 0 << int(Update::UPDATE_BAD_HEADER) << 0;
        QTest::newRow("11 bytes") << 11 << int(Update::UPDATE_BAD_HEADER) << 0;
        QTest::newRow("header only") << 12 << int(Update::UPDATE_OK) << 2;
        QTest::newRow("short start block") << 64 << int(Update::UPDATE_OK) << 2;
        QTest::newRow("start block, no data") << 65 << int(Update::UPDATE_FAILED) << 0;
        QTest::newRow("one data byte") << 66 << int(Update::UPDATE_OK) << 2;
        QTest::newRow("one full frame") << 305 << int(Update::UPDATE_OK) << 2;
        QTest::newRow("one byte more") << 306 << int(Update::UPDATE_OK) << 3;
    }
    void fileSizes()
    {
        QFETCH(int, fileSize);
        QFETCH(int, result);
        QFETCH(int, framesSent);
        UpdateRig rig;
        QVERIFY(rig.open("local"));
        const QByteArray file = SimPvnImage::build(fileSize);
        rig.load(file);
        TraceCollector traces;

        QCOMPARE(rig.update->startUpdate(QFileInfo(rig.write(file))), result);
        QCOMPARE(rig.sim.receivedFrameCount(), framesSent);
        const int last = QzatUpdateImage::lastFrameIndexFor(fileSize);
        if (result == Update::UPDATE_OK) {
            QCOMPARE(rig.received(), file);
            // A single data frame reports (0, 0) twice and still ends.
            QCOMPARE(rig.progress, straightProgress(last));
        } else {
            QVERIFY(rig.progress.isEmpty());
        }
        // The 65-byte file is reported through the missing FINISH flag, even though no frame
        // reached the simulator.
        if (fileSize == 65)
            QCOMPARE(traces.count("Did not receive the FINISH flag - FAILED"), 1);
    }

    void unreadableFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.pvn";
        QTest::newRow("a folder") << "folder.pvn";
    }
    void unreadableFile()
    {
        QFETCH(QString, name);
        UpdateRig rig;
        QVERIFY(rig.open("local"));
        // The folder is made for both rows but matters to the second, where the path exists and
        // still cannot be opened as a file.
        QVERIFY(QDir(rig.dir.path()).mkdir("folder.pvn"));
        TraceCollector traces;
        const QString path = rig.dir.filePath(name);
        QCOMPARE(rig.update->startUpdate(QFileInfo(path)), int(Update::UPDATE_FILE_NOT_OPENED));
        QCOMPARE(traces.count("WARNING: Failed to open the image file: " + path), 1);
        QCOMPARE(rig.sim.receivedFrameCount(), 0);
    }

    void bootloaderReplies_data()
    {
        // fileSize is what the controller sends and imageSize what the boot loader expects.
        // "taken" lists the data frames the boot loader accepted, in order and with repeats.
        // framesSent counts everything on the wire: start frames, data frames, rejected ones and
        // repeat requests.
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("imageSize");
        QTest::addColumn<QString>("faults");
        QTest::addColumn<int>("result");
        QTest::addColumn<QList<int>>("taken");
        QTest::addColumn<int>("startFrames");
        QTest::addColumn<int>("framesSent");
        QTest::addColumn<QStringList>("traced");

        // 2000 bytes: data frames 0 to 8; the start frame is acknowledged with flow 5.
        const int ok = Update::UPDATE_OK;
        const int failed = Update::UPDATE_FAILED;
        const QString invalid = "Invalid Bootloader reply - FAILED";
        // Of the 2000 bytes, 1935 follow the start block: eight blocks of 240 and one of 15. With
        // the start frame that makes 10 frames sent.
        QTest::newRow("straight") << 2000 << 2000 << "" << ok << range(0, 8) << 1 << 10
                                  << QStringList{" Count transmitted frames: 8"};
        QTest::newRow("error: the same frame again")
                << 2000 << 2000 << "error@3:0" << ok << range(0, 8) << 1 << 11
                << QStringList{"Received Frame - Flag ERROR", " Restarting with frame 3"};
        // The value after the colon is how many frames the boot loader goes back. Frames 0 to 2
        // are taken, 3 is rejected and sending resumes at 3 - 2 = 1, so 1 + 4 + 8 = 13 frames go
        // out.
        QTest::newRow("error: two frames back")
                << 2000 << 2000 << "error@3:2" << ok << range(0, 2) + range(1, 8) << 1 << 13
                << QStringList{" Restarting with frame 1"};
        // Further back than the first frame: the restart stays inside the image.
        QTest::newRow("error: back past the first frame")
                << 2000 << 2000 << "error@2:200" << ok << range(0, 1) + range(0, 8) << 1 << 13
                << QStringList{" Restarting with frame 0"};
        QTest::newRow("error on the start frame")
                << 2000 << 2000 << "error@-1:0" << ok << range(0, 8) << 2 << 11
                << QStringList{" Restarting with frame 0"};
        // A reset sends the start frame again but does not take the flow back to 5. Frames 0 to 3
        // used flows 5 to 8, so the second frame 0 carries 9. The count is 1 + 5 before the reset
        // and 1 + 9 after it.
        QTest::newRow("reset") << 2000 << 2000 << "reset@4" << ok << range(0, 3) + range(0, 8) << 2
                               << 16
                               << QStringList{"Received Frame - Flag RESET",
                                              " Restarting with frame 0",
                                              "Sending Frame   0 /   8 -   9"};
        // Frame 0 goes out with flow 5, so 6 is expected back, but 9 arrives. The difference 6 - 9
        // = -3 moves the next index from 1 to 4, and frame 4 takes over the received flow 9.
        // Frames 1 to 3 are skipped.
        QTest::newRow("flow jumps ahead")
                << 2000 << 2000 << "flow@0:3" << ok << QList<int>{0} + range(4, 8) << 1 << 7
                << QStringList{"Flow Control does not match.", "   LastFlow     = 5",
                               "   ReceivedFlow = 9",          "   ExpectedFlow = 6",
                               "   CalcDiff     = -3",         "Sending Frame   4 /   8 -   9"};
        // Back past the first frame: the correction stays inside the image.
        QTest::newRow("flow asks for a frame before the first")
                << 2000 << 2000 << "flow@1:-5" << ok << range(0, 1) + range(0, 8) << 1 << 12
                << QStringList{"   CalcDiff     = 5", "Sending Frame   0 /   8 -   2"};
        // Frame 2 carries flow 7 and gets 7 back where 8 is expected, so the next index goes from
        // 3 back to 2.
        QTest::newRow("flow asks for the same frame")
                << 2000 << 2000 << "flow@2:-1" << ok << range(0, 2) + range(2, 8) << 1 << 11
                << QStringList{"   CalcDiff     = 1"};
        QTest::newRow("unknown flag: the same frame again")
                << 2000 << 2000 << "flag@5:0" << ok << range(0, 8) << 1 << 11 << QStringList();
        // Frame 5 carries flow 10. The answer to the repeat request leaves a difference of 1,
        // which brings frame 5 round again. Repeat request and second copy add two to the usual 10
        // frames.
        QTest::newRow("frame lost: repeat request, then the frame again")
                << 2000 << 2000 << "silence@5" << ok << range(0, 8) << 1 << 12
                << QStringList{"   CalcDiff     = 1"};
        // Here the boot loader had already taken frame 5, so the repeat request is the one extra
        // frame and the block is not sent twice.
        QTest::newRow("acknowledgement lost: repeat request, then on")
                << 2000 << 2000 << "lost@5" << ok << range(0, 8) << 1 << 11 << QStringList();
        QTest::newRow("empty reply counts as not delivered")
                << 2000 << 2000 << "reply@3:" << ok << range(0, 8) << 1 << 12 << QStringList();
        // Unlike an empty reply, one that is too short ends the update at once: start frame and
        // frames 0 to 3 are sent, with no repeat request after them.
        QTest::newRow("reply of one byte") << 2000 << 2000 << "reply@3:33" << failed << range(0, 2)
                                           << 1 << 5 << QStringList{invalid};
        QTest::newRow("reply of two bytes") << 2000 << 2000 << "reply@3:3366" << failed
                                            << range(0, 2) << 1 << 5 << QStringList{invalid};
        QTest::newRow("not a boot-loader reply after good frames")
                << 2000 << 2000 << "reply@7:440766" << failed << range(0, 6) << 1 << 9
                << QStringList{invalid};
        // Repeat requests apply to data frames; silence after the start frame fails the update
        // with a single frame sent.
        QTest::newRow("start frame unanswered is not repeated")
                << 2000 << 2000 << "silence@-1" << failed << QList<int>() << 1 << 1
                << QStringList();
        // A data frame and its four repeat requests unanswered.
        QTest::newRow("stops answering mid-image")
                << 2000 << 2000 << "mute@5" << failed << range(0, 4) << 1 << 11 << QStringList();
        // The 1000-byte file holds data frames 0 to 3, while the boot loader still waits for the
        // rest of its 2000 bytes and so does not report FINISH.
        QTest::newRow("truncated file: no FINISH")
                << 1000 << 2000 << "" << failed << range(0, 3) << 1 << 5
                << QStringList{"Did not receive the FINISH flag - FAILED"};
        // The file would give data frames 0 to 12, but sending stops after frame 8. The traced
        // byte count is still the size of the file, not the amount sent.
        QTest::newRow("oversized file: FINISH ends it")
                << 3000 << 2000 << "" << ok << range(0, 8) << 1 << 10
                << QStringList{" Transmitted data bytes: 3000"};
    }
    void bootloaderReplies()
    {
        QFETCH(int, fileSize);
        QFETCH(int, imageSize);
        QFETCH(QString, faults);
        QFETCH(int, result);
        QFETCH(QList<int>, taken);
        QFETCH(int, startFrames);
        QFETCH(int, framesSent);
        QFETCH(QStringList, traced);
        UpdateRig rig;
        QVERIFY(rig.open("local"));
        const QByteArray file = SimPvnImage::build(fileSize, 11);
        // The two size columns decide where FINISH comes, as the boot loader gets an image of its
        // own size, built with the same second argument as the file.
        rig.sim.updateState([&](SimReaderState &s) {
            s.bootloader.load(SimPvnImage::build(imageSize, 11));
            inject(s.bootloader, faults);
        });
        TraceCollector traces;

        QCOMPARE(rig.update->startUpdate(QFileInfo(rig.write(file))), result);
        const SimBootloaderState b = rig.bootloader();
        QCOMPARE(b.takenFrames, taken);
        QCOMPARE(b.startFrames, startFrames);
        QCOMPARE(rig.sim.receivedFrameCount(), framesSent);
        // A line may appear more than once, since detours resend frames; one match is enough.
        for (const QString &line : traced)
            QVERIFY2(traces.count(line) >= 1, qPrintable(line));
        // Whatever the detours, every block taken is the file's own block at its place.
        if (!taken.isEmpty())
            QCOMPARE(b.receivedStart, file.left(65));
        // A repeated index is simply compared again, because a block taken twice lands at the same
        // offset.
        for (const int n : qAsConst(taken))
            QCOMPARE(b.receivedData.mid(240 * n, 240), file.mid(65 + 240 * n, 240));
        const int last = QzatUpdateImage::lastFrameIndexFor(fileSize);
        // The complete comparison needs each index taken at least once. The set removes repeats,
        // so 0 to 2 followed by 1 to 8 still counts as nine, while the forward jump leaves six of
        // nine and is skipped here.
        if (result == Update::UPDATE_OK && fileSize == imageSize
            && QSet<int>(taken.begin(), taken.end()).size() == last + 1)
            QCOMPARE(b.receivedStart + b.receivedData, file);
    }

    // A boot loader whose counter goes from 254 on to 0: the mismatch is traced, nothing is
    // corrected.
    void flowCounterWithoutFF()
    {
        UpdateRig rig;
        QVERIFY(rig.open("local"));
        const QByteArray file = SimPvnImage::build(2000);
        // The third argument makes the counter wrap at 255 instead of 256. Frame 4 carries 254, so
        // 255 is expected and 0 arrives. That mismatch counts as a difference of 0, and frame 5
        // follows with flow 0. After that the two counters agree again, hence one mismatch line.
        rig.sim.updateState([&](SimReaderState &s) { s.bootloader.load(file, 250, 255); });
        TraceCollector traces;
        QCOMPARE(rig.update->startUpdate(QFileInfo(rig.write(file))), int(Update::UPDATE_OK));
        QCOMPARE(rig.received(), file);
        QCOMPARE(rig.bootloader().takenFrames, range(0, 8));
        QCOMPARE(traces.count("Flow Control does not match."), 1);
        QCOMPARE(traces.count("   LastFlow     = 254"), 1);
        QCOMPARE(traces.count("   ReceivedFlow = 0"), 1);
        QCOMPARE(traces.count("   CalcDiff     = 0"), 1);
    }

    // 262144 bytes give 1092 data frames, so the one-byte flow, starting at 250, passes from 255
    // to 0 several times. The 1093 progress reports are those frames plus the one for the start
    // frame.
    void largeImageWrapsTheFlowCounter()
    {
        UpdateRig rig;
        QVERIFY(rig.open("local", 0));
        const QByteArray file = SimPvnImage::build(256 * 1024, 5);
        rig.load(file, 250);
        QCOMPARE(rig.update->startUpdate(QFileInfo(rig.write(file))), int(Update::UPDATE_OK));
        QCOMPARE(rig.received(), file);
        QCOMPARE(rig.bootloader().takenFrames.size(), 1092);
        QCOMPARE(rig.progress.size(), 1093);
    }

    void abortBeforeAFrame()
    {
        UpdateRig rig;
        QVERIFY(rig.open("local"));
        const QByteArray file = SimPvnImage::build(2000);
        rig.load(file);
        // The slot runs inside startUpdate(), while the update is under way. Progress for frame 3
        // is reported before that frame is sent, so the abort leaves the start frame and frames 0
        // to 2 on the wire.
        QObject::connect(rig.update.get(), &Update::progressChanged, rig.update.get(),
                         [&rig](int cur) {
                             if (cur == 3)
                                 rig.update->abortUpdate();
                         });
        QCOMPARE(rig.update->startUpdate(QFileInfo(rig.write(file))), int(Update::UPDATE_ABORTED));
        QCOMPARE(rig.bootloader().takenFrames, range(0, 2));
        QCOMPARE(rig.sim.receivedFrameCount(), 4);
        QVERIFY(!rig.update->isRunning());
    }
    // --- Cutting the image -----------------------------------------------------------------
    void lastFrameIndex_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("last");
        QTest::newRow("header only") << 12 << 0;
        QTest::newRow("short start block") << 64 << 0;
        // -1 means that there is no data frame. Shorter files give 0 instead, which stands for one
        // empty frame.
        QTest::newRow("no data") << 65 << -1;
        QTest::newRow("one byte") << 66 << 0;
        QTest::newRow("one full block") << 305 << 0;
        QTest::newRow("one block and a byte") << 306 << 1;
        QTest::newRow("256 KiB") << 256 * 1024 << 1091;
    }
    void lastFrameIndex()
    {
        QFETCH(int, fileSize);
        QFETCH(int, last);
        const QByteArray file = SimPvnImage::build(fileSize);
        QCOMPARE(file.size(), fileSize);
        // The image takes the header separately and the complete file as well, not the remainder
        // after the header.
        QCOMPARE(QzatUpdateImage(file.left(12), file).lastFrameIndex(), last);
    }

    void frames_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("startFrameSize");
        QTest::addColumn<QList<int>>("blockSizes");
        // The start frame shrinks with the file: 40 bytes leave 28 for the start block, and the
        // single data frame carries an empty block.
        QTest::newRow("short start block") << 40 << 1 + 12 + 4 + 28 << QList<int>{0};
        QTest::newRow("one byte") << 66 << 70 << QList<int>{1};
        QTest::newRow("one full block") << 305 << 70 << QList<int>{240};
        QTest::newRow("last block of one byte") << 306 << 70 << QList<int>{240, 1};
        QTest::newRow("three blocks") << 65 + 600 << 70 << QList<int>{240, 240, 120};
    }
    void frames()
    {
        QFETCH(int, fileSize);
        QFETCH(int, startFrameSize);
        QFETCH(QList<int>, blockSizes);
        const QByteArray file = SimPvnImage::build(fileSize, 7);
        const QzatUpdateImage image(file.left(12), file);

        const QByteArray start = image.startFrame();
        QCOMPARE(start.size(), startFrameSize);
        QCOMPARE(start.left(1), QByteArray::fromHex("55"));
        QCOMPARE(start.mid(1, 12), file.left(12));
        QCOMPARE(start.mid(13, 4), QByteArray::fromHex("00000000"));

        // Header, start block and the blocks put together again are the file.
        QByteArray joined = start.mid(1, 12) + start.mid(17);
        QCOMPARE(image.lastFrameIndex(), blockSizes.size() - 1);
        for (int n = 0; n < blockSizes.size(); ++n) {
            // The flow value is passed in independently of the index; starting at A0 shows that
            // the frame uses the argument and does not derive it from n.
            const QByteArray frame = image.dataFrame(n, uchar(0xA0 + n));
            QCOMPARE(frame.size(), 2 + blockSizes.at(n));
            QCOMPARE(uchar(frame.at(0)), uchar(0x88));
            QCOMPARE(uchar(frame.at(1)), uchar(0xA0 + n));
            joined += frame.mid(2);
        }
        QCOMPARE(joined, file);

        // An index just outside either end yields an empty frame, without even the two leading
        // bytes.
        QVERIFY(image.dataFrame(-1, 0).isEmpty());
        QVERIFY(image.dataFrame(blockSizes.size(), 0).isEmpty());
        QCOMPARE(QzatUpdateImage::repeatRequest(0x42), QByteArray::fromHex("334299"));
    }

    void restartIndex_data()
    {
        QTest::addColumn<int>("acknowledged");
        QTest::addColumn<int>("sentFlow");
        QTest::addColumn<int>("bootloaderFlow");
        QTest::addColumn<int>("restart");
        // 10 data frames: indexes 0 to 9.
        QTest::newRow("same flow: the rejected frame again") << 5 << 10 << 10 << 5;
        // The restart goes back by the sent flow minus the boot loader's flow, taken modulo 256:
        // 10 - 8 = 2, so 5 becomes 3. In the next row 2 - 254 wraps to 4, so 5 becomes 1.
        QTest::newRow("two frames back") << 5 << 10 << 8 << 3;
        QTest::newRow("back across the flow wrap") << 5 << 2 << 254 << 1;
        QTest::newRow("back past the first frame") << 1 << 10 << 5 << 0;
        // 7 - 8 wraps to 255, far more than the three frames available, so the result is held at
        // 0. The last row shows the upper bound: 12 is held at 9.
        QTest::newRow("flow ahead counts as far back") << 3 << 7 << 8 << 0;
        QTest::newRow("rejected start frame") << 0 << 0 << 0 << 0;
        QTest::newRow("beyond the last frame") << 12 << 9 << 9 << 9;
    }
    void restartIndex()
    {
        QFETCH(int, acknowledged);
        QFETCH(int, sentFlow);
        QFETCH(int, bootloaderFlow);
        QFETCH(int, restart);
        const QByteArray file = SimPvnImage::build(65 + 240 * 10);
        const QzatUpdateImage image(file.left(12), file);
        QCOMPARE(image.restartIndex(acknowledged, uchar(sentFlow), uchar(bootloaderFlow)), restart);
    }
};

// The tests use no widgets, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TstZatUpdateController)
#include "tst_zatupdatecontroller.moc"
