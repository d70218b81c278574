#include "qzatsettingsfilecheck.h"

#include <QDataStream>
#include <QStringList>
#include <QTextCodec>

namespace {

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || isLineEnd(c);
}

// One logical line as the settings object splits the file: a quote may span line ends, a
// backslash joins the next line, a ';' outside quotes starts a comment. Gives the line's
// start, its length and the position of the first '=' outside quotes (-1 for none).
bool readLine(const QByteArray &data, int &pos, int &start, int &length, int &equals)
{
    const int size = data.size();
    bool inQuotes = false;
    equals = -1;
    start = pos;
    while (start < size && isSpace(data.at(start)))
        ++start;
    int i = start;
    while (i < size) {
        const char c = data.at(i++);
        if (c == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (isLineEnd(c)) {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data.at(i++);
                if (i < size) {
                    const char after = data.at(i);
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && !isLineEnd(data.at(i)))
                    ++i;
                while (i < size && isSpace(data.at(i)))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    length = i - start;
    return length > 0;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void chopTrailingSpaces(QString &text, int limit)
{
    int n = text.size();
    while (n > limit && (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t')))
        --n;
    text.truncate(n);
}

// The texts of one raw value: one, or several for an unquoted comma list. The escapes and
// the 16-bit wrap of long numeric escapes are those of the settings object. A file that starts
// with a UTF-8 byte-order mark is read as UTF-8 (codec set), every other one as Latin-1; the
// settings object decodes each run of plain bytes between escapes, quotes and commas on its
// own, so a mark at the start of a run is dropped there, and so it is here.
QStringList unescapedValue(const QByteArray &raw, QTextCodec *codec)
{
    static const char escapes[][2]
            = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
               {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringList items;
    QString text;
    bool inQuotes = false;
    bool quoted = false;
    const int size = raw.size();
    int i = 0;
    const auto skipSpaces = [&] {
        while (i < size && (raw.at(i) == ' ' || raw.at(i) == '\t'))
            ++i;
    };
    skipSpaces();
    int chopLimit = 0;
    while (i < size) {
        const char c = raw.at(i);
        if (c == '\\') {
            if (++i >= size) {
                chopLimit = text.size(); // a lone backslash at the end keeps the spaces before it
                break;
            }
            const char e = raw.at(i++);
            bool simple = false;
            for (const auto &escape : escapes) {
                if (e == escape[0]) {
                    text += QLatin1Char(escape[1]);
                    chopLimit = text.size();
                    simple = true;
                    break;
                }
            }
            if (simple)
                continue;
            if (e == 'x' && i < size && hexDigit(raw.at(i)) >= 0) {
                char16_t value = 0;
                while (i < size && hexDigit(raw.at(i)) >= 0)
                    value = char16_t((value << 4) + hexDigit(raw.at(i++)));
                text += QChar(value);
                chopLimit = text.size();
                continue;
            }
            if (e >= '0' && e <= '7') {
                char16_t value = char16_t(e - '0');
                while (i < size && raw.at(i) >= '0' && raw.at(i) <= '7')
                    value = char16_t((value << 3) + (raw.at(i++) - '0'));
                text += QChar(value);
                chopLimit = text.size();
                continue;
            }
            if (isLineEnd(e) && i < size && isLineEnd(raw.at(i)) && raw.at(i) != e)
                ++i;
            // Any other escaped character is dropped.
            chopLimit = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces(text, chopLimit);
            items.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
        } else {
            int j = i + 1;
            while (j < size && raw.at(j) != '\\' && raw.at(j) != '"' && raw.at(j) != ',')
                ++j;
            text += codec ? codec->toUnicode(raw.constData() + i, j - i)
                          : QString::fromLatin1(raw.constData() + i, j - i);
            i = j;
        }
    }
    if (!quoted)
        chopTrailingSpaces(text, chopLimit);
    items.append(text);
    return items;
}

// The values that the settings object decodes through its data stream, with the stream
// version it reads each in. Every other "@" form (byte arrays, rectangles, sizes, points) is
// taken from the text without a stream.
struct StreamForm
{
    QLatin1String prefix;
    int version;
};
const StreamForm streamForms[] = {
        {QLatin1String("@Variant("), QDataStream::Qt_4_0},
        {QLatin1String("@DateTime("), QDataStream::Qt_5_6},
};

const StreamForm *streamFormOf(const QByteArray &value)
{
    if (!value.endsWith(')'))
        return nullptr;
    for (const StreamForm &form : streamForms) {
        if (value.startsWith(QByteArray(form.prefix.data(), form.prefix.size())))
            return &form;
    }
    return nullptr;
}

// A bounds-checked walk over one streamed variant, as the settings object's stream reads it,
// over the plain types only: numbers, truth values, characters, texts, byte arrays, dates,
// times and date/times, and lists, text lists, maps and hashes of those.
class PlainStreamCheck
{
public:
    PlainStreamCheck(const QByteArray &bytes, int version)
        : m_data(bytes)
        , m_old(version < QDataStream::Qt_5_0)
    { }

    // One variant, then nothing but the closing parenthesis.
    bool wholeValue()
    {
        if (!variant(0))
            return false;
        return m_pos == m_data.size() - 1 && m_data.at(m_pos) == ')';
    }

private:
    int left() const { return m_data.size() - m_pos; }
    bool skip(qint64 n)
    {
        if (n < 0 || n > left())
            return false;
        m_pos += int(n);
        return true;
    }
    bool word(quint32 &value)
    {
        if (left() < 4)
            return false;
        value = 0;
        for (int k = 0; k < 4; ++k)
            value = (value << 8) | quint8(m_data.at(m_pos + k));
        m_pos += 4;
        return true;
    }
    bool byte(qint8 &value)
    {
        if (left() < 1)
            return false;
        value = qint8(m_data.at(m_pos++));
        return true;
    }
    // Texts and byte arrays: a length (all ones for null), then that many bytes.
    bool sized(bool twoByteUnits)
    {
        quint32 length = 0;
        if (!word(length))
            return false;
        if (length == 0xFFFFFFFFu)
            return true;
        if (twoByteUnits && length % 2 != 0)
            return false;
        return skip(qint64(length));
    }
    // A count the reader reserves room for before it reads the items: each item takes at
    // least minimum bytes, so a count the bytes cannot hold is damage.
    bool count(quint32 &n, int minimum) { return word(n) && qint64(n) * minimum <= left(); }
    bool dateTime()
    {
        if (m_old) // the day as 32 bits, the time, a one-byte kind of time
            return skip(8) && kindOfTime(-1, 4);
        // The day as 64 bits, the time, the time spec; an offset from UTC follows its
        // spec. A named time zone is looked up by the reader: not plain.
        qint8 spec = 0;
        if (!skip(12) || !byte(spec))
            return false;
        if (spec == Qt::OffsetFromUTC)
            return skip(4);
        return spec == Qt::LocalTime || spec == Qt::UTC;
    }
    bool kindOfTime(qint8 lowest, qint8 highest)
    {
        qint8 kind = 0;
        return byte(kind) && kind >= lowest && kind <= highest;
    }
    bool container(int depth, bool keyed)
    {
        quint32 n = 0;
        if (depth >= maxDepth || !count(n, keyed ? 8 : 4))
            return false;
        for (quint32 k = 0; k < n; ++k) {
            if ((keyed && !sized(true)) || !variant(depth + 1))
                return false;
        }
        return true;
    }
    bool variant(int depth)
    {
        quint32 type = 0;
        if (!word(type))
            return false;
        if (m_old) {
            // The reader's mapping of the old type numbers; the ones it moves below 128 are
            // not plain.
            if (type >= 128)
                type -= 97;
            else if (type >= 75)
                return false;
        } else if (!skip(1)) { // the null flag
            return false;
        }
        switch (type) {
        case QMetaType::UnknownType:
            return m_old ? sized(true) : true; // old streams carry an empty text
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return skip(1);
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::QChar:
            return skip(2);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::QTime:
            return skip(4);
        case QMetaType::Float: // written as a double since 4.6
            return skip(m_old ? 4 : 8);
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Double:
            return skip(8);
        case QMetaType::QDate:
            return skip(m_old ? 4 : 8);
        case QMetaType::QDateTime:
            return dateTime();
        case QMetaType::QString:
            return sized(true);
        case QMetaType::QByteArray:
            return sized(false);
        case QMetaType::QStringList: {
            quint32 n = 0;
            if (!count(n, 4))
                return false;
            for (quint32 k = 0; k < n; ++k) {
                if (!sized(true))
                    return false;
            }
            return true;
        }
        case QMetaType::QVariantList:
            return container(depth, false);
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            return container(depth, true);
        default:
            return false;
        }
    }

    // Deeper nesting would only deepen the reader's recursion.
    static const int maxDepth = 32;
    const QByteArray &m_data;
    const bool m_old;
    int m_pos = 0;
};

} // namespace

QStringList QzatSettingsFileCheck::decodedPieces(const QByteArray &iniText)
{
    QStringList pieces;
    int pos = 0;
    int start = 0;
    int length = 0;
    int equals = -1;
    QTextCodec *codec = nullptr;
    if (iniText.startsWith("\xef\xbb\xbf")) {
        pos = 3;
        codec = QTextCodec::codecForName("UTF-8");
    }
    while (readLine(iniText, pos, start, length, equals)) {
        if (iniText.at(start) == '[' || equals < 0)
            continue;
        const QByteArray raw = iniText.mid(equals + 1, start + length - equals - 1);
        pieces += unescapedValue(raw, codec);
    }
    return pieces;
}

QList<QByteArray> QzatSettingsFileCheck::serializedValues(const QByteArray &iniText)
{
    QList<QByteArray> values;
    for (const QString &piece : decodedPieces(iniText)) {
        // "@@" starts a plain text that begins with '@'. The reader takes the stream bytes as
        // Latin-1 (a character above it becomes '?'), as here.
        const QByteArray value = piece.toLatin1();
        if (streamFormOf(value))
            values.append(value);
    }
    return values;
}

bool QzatSettingsFileCheck::holdsSerializedValue(const QByteArray &iniText)
{
    return !serializedValues(iniText).isEmpty();
}

bool QzatSettingsFileCheck::serializedValuesArePlainIn(const QByteArray &iniText)
{
    for (const QByteArray &value : serializedValues(iniText)) {
        const StreamForm *form = streamFormOf(value);
        if (!PlainStreamCheck(value.mid(form->prefix.size()), form->version).wholeValue())
            return false;
    }
    return true;
}
