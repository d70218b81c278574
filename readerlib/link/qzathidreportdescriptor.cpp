/*
 * Walks a binary HID report descriptor item by item and works out the longest input, output and
 * feature report. Global items change a running state of size, count and report id; each input,
 * output or feature item adds size times count bits to the sum of the current id. After the last
 * item the largest sum of each kind is turned into bytes. The lengths are stored only then, so a
 * refused descriptor leaves them all 0.
 */
#include "qzathidreportdescriptor.h"

#include <QMap>
#include <QVector>

namespace {

enum ItemType { MainItem = 0, GlobalItem = 1 };
enum MainTag { InputTag = 0x8, OutputTag = 0x9, FeatureTag = 0xB };
enum GlobalTag {
    ReportSizeTag = 0x7,
    ReportIdTag = 0x8,
    ReportCountTag = 0x9,
    PushTag = 0xA,
    PopTag = 0xB
};

// The values that stay in force from item to item; push saves a copy and pop brings it back.
struct GlobalState
{
    quint32 reportSize = 0;
    quint32 reportCount = 0;
    quint32 reportId = 0;
};

// Nesting depth the push stack allows; real descriptors use one or two levels.
const int maxPushDepth = 32;
// A report longer than this cannot be described by a 16-bit length.
const quint64 maxReportBits = 0xFFFEull * 8;

// Item data is little-endian: the bytes 0x01 0x02 give 0x0201, which is 513. No data gives 0.
quint32 itemValue(const uchar *data, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value |= quint32(data[i]) << (8 * i);
    return value;
}

} // namespace

bool QzatHidReportDescriptor::parse(const QByteArray &descriptor)
{
    m_caps = QzatHidBackend::Capabilities();
    m_numbered = false;

    const auto *bytes = reinterpret_cast<const uchar *>(descriptor.constData());
    const int length = descriptor.size();
    GlobalState state;
    QVector<GlobalState> stack;
    // Bits per report id, one map for each of input, output and feature.
    QMap<quint32, quint64> bits[3];

    int pos = 0;
    while (pos < length) {
        const uchar prefix = bytes[pos];
        if (prefix == 0xFE) { // long item: size byte, tag byte, data; carries nothing we count
            if (pos + 2 >= length)
                return false;
            const int dataSize = bytes[pos + 1];
            if (pos + 3 + dataSize > length)
                return false;
            pos += 3 + dataSize;
            continue;
        }
        // The two lowest bits code the data size, and code 3 stands for four bytes, not three.
        static const int sizes[4] = {0, 1, 2, 4};
        const int size = sizes[prefix & 0x03];
        // For example, 0x95 splits into size code 1, type 1 (global) and tag 9, the report count.
        const int type = (prefix >> 2) & 0x03;
        const int tag = prefix >> 4;
        if (pos + 1 + size > length)
            return false;
        const quint32 value = itemValue(bytes + pos + 1, size);
        pos += 1 + size;

        if (type == GlobalItem) {
            switch (tag) {
            case ReportSizeTag:
                state.reportSize = value;
                break;
            case ReportCountTag:
                state.reportCount = value;
                break;
            case ReportIdTag:
                // Id 0 is reserved for devices without numbered reports, and an id has to fit its
                // one byte.
                if (value == 0 || value > 0xFF)
                    return false;
                state.reportId = value;
                m_numbered = true;
                break;
            case PushTag:
                if (stack.size() >= maxPushDepth)
                    return false;
                stack.append(state);
                break;
            case PopTag:
                if (stack.isEmpty())
                    return false;
                state = stack.takeLast();
                break;
            default:
                break;
            }
        } else if (type == MainItem) {
            int kind = -1;
            if (tag == InputTag)
                kind = 0;
            else if (tag == OutputTag)
                kind = 1;
            else if (tag == FeatureTag)
                kind = 2;
            if (kind >= 0) {
                // The lookup creates the entry, so a kind that occurs only with zero bits still
                // counts as present and gets length 1.
                quint64 &sum = bits[kind][state.reportId];
                sum += quint64(state.reportSize) * state.reportCount;
                // Checked after each addition, so the earlier sum is at most 524272 and adding a
                // product of two 32-bit values cannot wrap 64 bits. The limit also keeps the final
                // length at 65535 or below.
                if (sum > maxReportBits)
                    return false;
            }
        }
    }

    quint16 *lengths[3]
            = {&m_caps.inputReportLength, &m_caps.outputReportLength, &m_caps.featureReportLength};
    for (int kind = 0; kind < 3; ++kind) {
        quint64 longest = 0;
        bool any = false;
        // 64 fields of 8 bits make 512 bits, so 64 bytes and a length of 65; 9 bits round up to 2
        // bytes and give 3.
        for (quint64 b : qAsConst(bits[kind])) {
            longest = qMax(longest, b);
            any = true;
        }
        // An id byte leads every report, numbered or not.
        *lengths[kind] = any ? quint16((longest + 7) / 8 + 1) : 0;
    }
    return true;
}
