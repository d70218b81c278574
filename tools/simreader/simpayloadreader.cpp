/*
 * Reads a payload front to back: each field moves m_at on, and the first one that does not fit
 * clears m_ok, after which reads give only zeros or empty arrays.
 */
#include "simpayloadreader.h"

SimPayloadReader::SimPayloadReader(const QByteArray &payload)
    : m_payload(payload)
{ }

quint8 SimPayloadReader::byte()
{
    const QByteArray b = bytes(1);
    return b.isEmpty() ? 0 : quint8(b.at(0));
}

quint16 SimPayloadReader::word()
{
    const QByteArray b = bytes(2);
    return b.size() == 2 ? quint16((quint8(b.at(0)) << 8) | quint8(b.at(1))) : 0;
}

QByteArray SimPayloadReader::bytes(int count)
{
    if (!m_ok || count < 0 || m_at + count > m_payload.size()) {
        m_ok = false;
        return QByteArray();
    }
    const QByteArray b = m_payload.mid(m_at, count);
    m_at += count;
    return b;
}
