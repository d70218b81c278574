/*
 * Cuts a firmware image into boot-loader frames and works out where to resume after a rejection.
 * The last frame index is fixed at construction, and the bounds of dataFrame(), clampedIndex() and
 * restartIndex() rest on it.
 */
#include "qzatupdateimage.h"

#include <QtGlobal>

QzatUpdateImage::QzatUpdateImage(const QByteArray &header, const QByteArray &image)
    : m_header(header)
    , m_image(image)
    , m_lastFrameIndex(lastFrameIndexFor(image.size()))
{ }

int QzatUpdateImage::lastFrameIndexFor(qint64 fileSize)
{
    // Signed division: a file shorter than its start block still counts as one frame, and one
    // that ends exactly with it counts as none (-1).
    const qint64 data = fileSize - DataOffset;
    // For 545 bytes, 480 remain after the start block: 480 / 240 - 1 = 1, so frames 0 and 1. One
    // byte more gives index 2.
    const qint64 last = data % BlockSize != 0 ? data / BlockSize : data / BlockSize - 1;
    return int(last);
}

QByteArray QzatUpdateImage::startFrame() const
{
    QByteArray frame;
    frame.reserve(1 + HeaderSize + 4 + StartBlockSize);
    frame.append(char(START_FRAME));
    frame.append(m_header);
    frame.append(4, '\0');
    frame.append(m_image.mid(HeaderSize, StartBlockSize));
    return frame;
}

QByteArray QzatUpdateImage::dataFrame(int index, uchar flow) const
{
    if (index < 0 || index > m_lastFrameIndex)
        return QByteArray();
    QByteArray frame;
    frame.reserve(2 + BlockSize);
    frame.append(char(DATA_FRAME));
    frame.append(char(flow));
    const qint64 offset = DataOffset + qint64(BlockSize) * index;
    // False only for a file shorter than its start block, whose frame 0 then consists of the two
    // leading bytes.
    if (offset < m_image.size())
        frame.append(m_image.constData() + offset,
                     int(qMin<qint64>(BlockSize, m_image.size() - offset)));
    return frame;
}

QByteArray QzatUpdateImage::repeatRequest(uchar flow)
{
    QByteArray frame;
    frame.append(char(REPEAT_REQUEST));
    frame.append(char(flow));
    frame.append(char(0x99));
    return frame;
}

int QzatUpdateImage::clampedIndex(int index) const
{
    return qBound(0, index, qMax(0, m_lastFrameIndex));
}

int QzatUpdateImage::restartIndex(int acknowledged, uchar sentFlow, uchar bootloaderFlow) const
{
    // The cast handles wrap-around: sent 2 and wanted 254 gives 4 frames back.
    const int back = uchar(sentFlow - bootloaderFlow);
    return clampedIndex(acknowledged - back);
}
