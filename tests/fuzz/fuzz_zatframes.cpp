// Feeds arbitrary bytes to the ZAT frame parser, cut into reads as the first byte says, and
// every frame it hands on, and the input itself, to the tag-event parser. Nothing may crash,
// hang or read out of bounds.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "qzatprotocolhandlerzat.h"
#include "qzattagevent.h"
#include "qzatzatframeparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int chunk = 1 + data[0] % 64;
    const QByteArray input
            = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), int(size - 1));

    QzatZatFrameParser parser;
    parser.setFrameHandler([](const QByteArray &frame) {
        // What the dispatcher takes out of a frame.
        if (frame.size() < 9)
            __builtin_trap();
        const int length = quint8(frame.at(7));
        if (frame.size() != (length > 0 ? 10 + length : 9))
            __builtin_trap();
        bool ok = false;
        const QzatGlobal::TagEvent event
                = QzatProtocolHandlerZAT::parseTagEvent(frame.mid(9, length), &ok);
        (void)event.toString();
    });
    parser.setErrorHandler([](quint32 state, const QByteArray &buffer, uchar, uchar) {
        if (state > QzatZatFrameParser::CHECKSUM || buffer.isEmpty())
            __builtin_trap();
        (void)QzatZatFrameParser::stateName(state);
    });
    for (int at = 0; at < input.size(); at += chunk)
        parser.parse(
                QByteArray::fromRawData(input.constData() + at, qMin(chunk, input.size() - at)));

    bool ok = false;
    const QzatGlobal::TagEvent event = QzatProtocolHandlerZAT::parseTagEvent(input, &ok);
    (void)event.toString();
    return 0;
}
