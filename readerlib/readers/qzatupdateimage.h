#ifndef QZATUPDATEIMAGE_H
#define QZATUPDATEIMAGE_H

#include <QByteArray>

// A firmware image (.pvn file) cut into the messages of the boot-loader exchange. Nothing in
// the file is interpreted: the 12-byte header and the 53-byte start block go into the start
// frame, everything after them into numbered data frames of 240 bytes, the last one possibly
// shorter. A file too short for its start block still gives one (empty) data frame.
//
//   start frame     55 | header (12) | 00 00 00 00 | start block (up to 53)
//   data frame n    88 | flow | file bytes from 65 + 240 * n (up to 240)
//   repeat request  33 | flow | 99
class QzatUpdateImage
{
public:
    enum : int { HeaderSize = 12, StartBlockSize = 53, DataOffset = 65, BlockSize = 240 };
    enum : uchar { START_FRAME = 0x55, DATA_FRAME = 0x88, REPEAT_REQUEST = 0x33 };

    // header is the first 12 bytes of image; it is copied into the start frame as given.
    QzatUpdateImage(const QByteArray &header, const QByteArray &image);

    int size() const { return int(m_image.size()); }
    // The index of the last data frame; -1 when the file ends exactly with its start block.
    int lastFrameIndex() const { return m_lastFrameIndex; }

    QByteArray startFrame() const;
    // Data frame index with the flow byte; empty for an index outside 0 to lastFrameIndex().
    QByteArray dataFrame(int index, uchar flow) const;
    static QByteArray repeatRequest(uchar flow);

    // index moved into 0 to lastFrameIndex() (0 when there are no data frames).
    int clampedIndex(int index) const;

    // The frame to resend after the boot loader rejected data frame `acknowledged`, sent with
    // sentFlow: the boot loader names by its own flow byte the frame it wants again, counting
    // back from the one it rejected (modulo 256). Always a data-frame index of this image.
    int restartIndex(int acknowledged, uchar sentFlow, uchar bootloaderFlow) const;

    static int lastFrameIndexFor(qint64 fileSize);

private:
    QByteArray m_header;
    QByteArray m_image;
    int m_lastFrameIndex;
};

#endif // QZATUPDATEIMAGE_H
