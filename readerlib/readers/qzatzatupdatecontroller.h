#ifndef QZATZATUPDATECONTROLLER_H
#define QZATZATUPDATECONTROLLER_H

#include <QByteArray>
#include <QFileInfo>
#include <QObject>

#include "qzattracemodule.h"

class QzatZatReader;

// Sends a firmware image file to the boot loader of a reader, one boot-loader message at a
// time (QzatZatReader::bootloaderCommand), and follows the boot loader's replies
// (33 flow flag): acknowledgements with an 8-bit flow counter, and the flags that finish,
// reject or restart the transfer. Runs in the caller's thread and processes its events twice
// per frame; there is no overall time limit, the transfer runs as long as the boot loader
// answers.
class QzatZatUpdateController : public QObject, public QzatTraceModule
{
    Q_OBJECT
public:
    enum UpdateResult {
        UPDATE_OK = 0, // the boot loader sent FINISH
        UPDATE_FILE_NOT_OPENED = 1,
        UPDATE_BAD_HEADER = 2, // no complete 12-byte header
        // A frame was not delivered, a reply was not a boot-loader reply, or the frames ran
        // out without FINISH.
        UPDATE_FAILED = 3,
        UPDATE_ABORTED = 4 // abortUpdate() was called during the transfer
    };

    // The flag byte of a boot-loader reply; any other value asks for the same frame again.
    enum ReplyFlag : uchar {
        FLAG_OK = 0x66,
        FLAG_FINISH = 0xF0,
        FLAG_ERROR = 0x99,
        FLAG_RESET = 0x0F
    };
    enum : uchar { BOOTLOADER_REPLY = 0x33 };
    enum : int { REPEAT_REQUESTS = 4 };

    // The reader is not owned; it and its connection must stay open for the whole transfer.
    explicit QzatZatUpdateController(QzatZatReader *reader, QObject *parent = nullptr);

    // Reads the file and runs the transmission; returns an UpdateResult.
    int startUpdate(const QFileInfo &image);
    // The transmission itself; header is the first 12 bytes of image.
    int transmitImage(const QByteArray &header, const QByteArray &image);

    bool isRunning() const { return running; }

public slots:
    // Ends a running transfer before its next frame with UPDATE_ABORTED.
    void abortUpdate() { running = false; }

signals:
    // Before every frame: the index of the data frame about to be sent (0 for the start
    // frame) and the index of the last data frame.
    void progressChanged(int cur, int max);

private:
    int send(QByteArray &reply, const QByteArray &message);

    QzatZatReader *reader;
    bool running = false;
};

#endif // QZATZATUPDATECONTROLLER_H
