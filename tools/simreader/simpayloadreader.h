#ifndef SIMPAYLOADREADER_H
#define SIMPAYLOADREADER_H

#include <QByteArray>

// Reads the fields of a request payload front to back; any field past the end marks the
// request as bad instead of reading beyond it. The simulated reader's own: it shares no
// byte code with the host side, so that it stays an independent implementation.
class SimPayloadReader
{
public:
    explicit SimPayloadReader(const QByteArray &payload);

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at >= m_payload.size(); }

    quint8 byte();
    // Two bytes, most significant first.
    quint16 word();
    QByteArray bytes(int count);
    // A length byte and that many bytes.
    QByteArray delimited() { return bytes(byte()); }

private:
    const QByteArray m_payload;
    int m_at = 0;
    bool m_ok = true;
};

#endif // SIMPAYLOADREADER_H
