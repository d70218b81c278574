/*
 * Streams a firmware image to the boot loader as a start frame followed by data frames, and lets
 * the reply to each decide what goes out next. startUpdate() loads the file for transmitImage(),
 * whose loop carries two things from turn to turn: the index of the next data frame and the flow
 * value of the last accepted reply, which that frame takes along. OK moves the index on, ERROR
 * recomputes it, RESET returns to the start frame and FINISH ends with success.
 */
#include "qzatzatupdatecontroller.h"

#include <QCoreApplication>
#include <QFile>

#include "qzatbytefield.h"
#include "qzatresultcodes.h"
#include "qzattrace.h"
#include "qzatupdateimage.h"
#include "qzatzatreader.h"

namespace {

// A line this module writes at level n is traced at level n + LevelOffset.
constexpr int LevelOffset = 6;

// The per-frame lines and dumps are built only when some sink takes their level: a whole
// image is a thousand frames and more, and the next frame waits for them.
bool tracing(int level)
{
    // A line written at level 3 is wanted when some sink takes level 9.
    return QzatTrace::wants(level + LevelOffset);
}

// The dumps go out at level 3.
QString hex(const QByteArray &bytes)
{
    return tracing(3) ? QzatByteField::hex(bytes) : QString();
}

QString right3(int value)
{
    return QStringLiteral("%1").arg(value, 3);
}

} // namespace

QzatZatUpdateController::QzatZatUpdateController(QzatZatReader *reader, QObject *parent)
    : QObject(parent)
    , QzatTraceModule(QStringLiteral("QzatZatUpdateController"), LevelOffset)
    , reader(reader)
{ }

int QzatZatUpdateController::startUpdate(const QFileInfo &image)
{
    QFile file(image.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        warning(QStringLiteral("Failed to open the image file: ") + image.absoluteFilePath());
        return UPDATE_FILE_NOT_OPENED;
    }
    trace(2, QStringLiteral("Opened file ") + image.fileName());
    // A file with fewer than 12 bytes, or one that reads as empty, passes the open check and ends
    // in UPDATE_BAD_HEADER before a frame is sent.
    const QByteArray bytes = file.readAll();
    return transmitImage(bytes.left(QzatUpdateImage::HeaderSize), bytes);
}

int QzatZatUpdateController::send(QByteArray &reply, const QByteArray &message)
{
    return reader->bootloaderCommand(reply, message);
}

int QzatZatUpdateController::transmitImage(const QByteArray &header, const QByteArray &image)
{
    if (header.size() != QzatUpdateImage::HeaderSize)
        return UPDATE_BAD_HEADER;

    // Set before the loop, as abortUpdate() clears it from a slot that processEvents() runs.
    running = true;
    const QzatUpdateImage frames(header, image);
    const int last = frames.lastFrameIndex();

    int frame = 0;
    int acknowledged = 0;
    bool started = false;
    uchar lastFlow = 0;
    uchar previousFlow = 0;

    while (frame <= last) {
        // The OK branch sets started before the index, so this copy tells the start frame's reply,
        // which leaves the index at 0, from that of data frame 0, which moves it to 1.
        const bool wasStarted = started;
        emit progressChanged(frame, last);
        QCoreApplication::processEvents();
        if (!running)
            return UPDATE_ABORTED;

        QByteArray reply;
        if (!started) {
            const QByteArray message = frames.startFrame();
            trace(1, QStringLiteral("Sending Start Frame"));
            trace(3, QStringLiteral("Frame ") + hex(message));
            if (send(reply, message) != RESULT_OK)
                return UPDATE_FAILED;
            acknowledged = 0;
        } else {
            const QByteArray message = frames.dataFrame(frame, lastFlow);
            if (tracing(1))
                trace(1,
                      QStringLiteral("Sending Frame %1 / %2 - %3")
                              .arg(right3(frame), right3(last), right3(lastFlow)));
            trace(3, QStringLiteral("Frame ") + hex(message));
            if (send(reply, message) != RESULT_OK) {
                // Repeat requests go out instead of the frame; the first one delivered fills
                // reply, which is judged below like the frame's own.
                const QByteArray repeat = QzatUpdateImage::repeatRequest(lastFlow);
                bool delivered = false;
                for (int i = 0; i < REPEAT_REQUESTS && !delivered; ++i)
                    delivered = send(reply, repeat) == RESULT_OK;
                if (!delivered)
                    return UPDATE_FAILED;
            }
        }

        previousFlow = lastFlow;
        trace(3, QStringLiteral("Received Reply Frame: ") + hex(reply));
        QCoreApplication::processEvents();

        // Bytes 0 to 2 are read below: a shorter reply is as malformed as a foreign one.
        if (reply.size() < 3 || uchar(reply.at(0)) != BOOTLOADER_REPLY) {
            trace(1, QStringLiteral("Invalid Bootloader reply - FAILED"));
            return UPDATE_FAILED;
        }
        const uchar replyFlow = uchar(reply.at(1));

        switch (uchar(reply.at(2))) {
        case FLAG_OK: {
            int next = acknowledged + 1;
            lastFlow = replyFlow;
            if (started) {
                const uchar expected = uchar(previousFlow + 1);
                // A frame sent with flow 10 expects 11. At index 5, a reply of 9 gives diff 2 and
                // the next index 6 - 2 = 4, while a reply of 12 gives -1 and skips to 7. After 254
                // the received value itself is the difference, so 0 counts as a normal step
                // although 255 was expected.
                if (lastFlow != expected) {
                    const int diff
                            = previousFlow == 254 ? int(lastFlow) : int(expected) - int(lastFlow);
                    trace(1, QStringLiteral("Flow Control does not match."));
                    trace(1, QStringLiteral("   LastFlow     = ") + QString::number(previousFlow));
                    trace(1, QStringLiteral("   ReceivedFlow = ") + QString::number(lastFlow));
                    trace(1, QStringLiteral("   ExpectedFlow = ") + QString::number(expected));
                    trace(1, QStringLiteral("   CalcDiff     = ") + QString::number(diff));
                    // A correction past the first frame would read before the image data.
                    next = qMax(0, next - diff);
                }
            }
            started = true;
            acknowledged = wasStarted ? next : 0;
            if (tracing(1))
                trace(1, QStringLiteral("Received Frame - Flag OK - ") + right3(lastFlow));
            break;
        }
        case FLAG_FINISH:
            trace(1, QStringLiteral("Received Frame - Flag FINISH"));
            trace(1, QStringLiteral(" Count transmitted frames: ") + QString::number(acknowledged));
            trace(1, QStringLiteral(" Transmitted data bytes: ") + QString::number(image.size()));
            trace(1, QStringLiteral("Update successful!"));
            return UPDATE_OK;
        case FLAG_ERROR:
            trace(1, QStringLiteral("Received Frame - Flag ERROR"));
            // lastFlow keeps the last accepted value, so the next data frame carries that and not
            // the flow value of the rejecting reply.
            acknowledged = frames.restartIndex(acknowledged, previousFlow, replyFlow);
            trace(1, QStringLiteral(" Restarting with frame ") + QString::number(acknowledged));
            break;
        case FLAG_RESET:
            trace(1, QStringLiteral("Received Frame - Flag RESET"));
            acknowledged = 0;
            // Makes the next turn send the start frame again; its OK then sets a new flow base
            // without a comparison.
            started = false;
            trace(1, QStringLiteral(" Restarting with frame ") + QStringLiteral("0"));
            break;
        default:
            break; // the same frame once more
        }
        frame = acknowledged;
    }

    // Reached when the index has moved past last: the final data frame has to be answered with
    // FINISH, as a plain OK for it ends here.
    trace(1, QStringLiteral("Did not receive the FINISH flag - FAILED"));
    return UPDATE_FAILED;
}
