/*
 * Answers the analysis function F0-02 with a computed measurement. The handler checks the request,
 * decodes frequency and setting and leaves the result bytes to reflectedPower. The reader's state
 * is not used, so equal requests get equal answers.
 */
#include "simmoxfamily.h"

#include "simcommandregistry.h"

namespace {

const quint8 Refused = 0x01;

quint32 bigEndian(const QByteArray &data, int from, int count)
{
    quint32 value = 0;
    for (int i = from; i < from + count; ++i)
        value = (value << 8) | quint8(data.at(i));
    return value;
}

SimResponse analysis(const SimFrame &request, SimReaderContext &)
{
    const QByteArray &p = request.payload;
    if (p.size() < 2 || quint8(p.at(1)) != p.size() - 2)
        return SimResponse::failure(Refused);
    const QByteArray data = p.mid(2);
    if (quint8(p.at(0)) != SimMoxFamily::ReflectedPowerFunction
        || (data.size() != 3 && data.size() != 5))
        return SimResponse::failure(Refused);
    const quint32 frequency = bigEndian(data, 0, 3);
    // Three data bytes are a frequency alone, and the setting counts as 0.
    const quint16 setting = data.size() == 5 ? quint16(bigEndian(data, 3, 2)) : 0;
    const QByteArray result = SimMoxFamily::reflectedPower(frequency, setting);
    return SimResponse::ok(QByteArray(1, char(result.size())) + result);
}

} // namespace

void SimMoxFamily::registerHandlers(SimCommandRegistry &registry)
{
    // SimIdentityFamily registers this same key, so with both in use the registry decides which
    // one answers.
    registry.setHandler(AnalysisGroup, AnalysisFunction, analysis);
}

QByteArray SimMoxFamily::reflectedPower(quint32 frequencyKHz, quint16 setting)
{
    QByteArray result;
    // 866000 kHz is 866 MHz, 0x362, and leaves 62.
    result.append(char(quint8(frequencyKHz / 1000)));
    result.append(char(setting >> 8));
    result.append(char(setting & 0xFF));
    return result;
}
