#include "qzatsettingsfilecheck.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include "qzattracemodule.h"

namespace {

const QByteArray variantPrefix = QByteArrayLiteral("@Variant(");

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
// the 16-bit wrap of long numeric escapes are those of the settings object.
QStringList unescapedValue(const QByteArray &raw)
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
            if (++i >= size)
                break;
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
            text += QString::fromLatin1(raw.constData() + i, j - i);
            i = j;
        }
    }
    if (!quoted)
        chopTrailingSpaces(text, chopLimit);
    items.append(text);
    return items;
}

// A bounds-checked reader of the stream format the settings object uses (version 4.0,
// big-endian), over the plain types only.
class PlainStreamCheck
{
public:
    explicit PlainStreamCheck(const QByteArray &bytes)
        : m_data(bytes)
    { }

    // One variant, then nothing but the closing parenthesis.
    bool wholeValue()
    {
        if (!variant(0))
            return false;
        return m_pos == m_data.size() - 1 && m_data.at(m_pos) == ')';
    }

private:
    enum Type : quint32 {
        Invalid = 0,
        Bool = 1,
        Int = 2,
        UInt = 3,
        LongLong = 4,
        ULongLong = 5,
        Double = 6,
        Map = 8,
        String = 10,
        StringList = 11,
        ByteArray = 12
    };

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
    bool variant(int depth)
    {
        quint32 type = 0;
        if (!word(type))
            return false;
        switch (type) {
        case Invalid:
            return sized(true); // an invalid variant carries an empty text
        case Bool:
            return skip(1);
        case Int:
        case UInt:
            return skip(4);
        case LongLong:
        case ULongLong:
        case Double:
            return skip(8);
        case String:
            return sized(true);
        case ByteArray:
            return sized(false);
        case StringList: {
            quint32 count = 0;
            if (!word(count) || qint64(count) * 4 > left())
                return false;
            for (quint32 k = 0; k < count; ++k) {
                if (!sized(true))
                    return false;
            }
            return true;
        }
        case Map: {
            quint32 count = 0;
            if (depth >= maxDepth || !word(count) || qint64(count) * 8 > left())
                return false;
            for (quint32 k = 0; k < count; ++k) {
                if (!sized(true) || !variant(depth + 1))
                    return false;
            }
            return true;
        }
        default:
            return false;
        }
    }

    static const int maxDepth = 8;
    const QByteArray &m_data;
    int m_pos = 0;
};

QByteArray readAll(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

} // namespace

QList<QByteArray> QzatSettingsFileCheck::serializedValues(const QByteArray &iniText)
{
    QList<QByteArray> values;
    int pos = 0;
    int start = 0;
    int length = 0;
    int equals = -1;
    if (iniText.startsWith("\xef\xbb\xbf"))
        pos = 3;
    while (readLine(iniText, pos, start, length, equals)) {
        if (iniText.at(start) == '[' || equals < 0)
            continue;
        const QByteArray raw = iniText.mid(equals + 1, start + length - equals - 1);
        for (const QString &item : unescapedValue(raw)) {
            // "@@" starts a plain text that begins with '@'.
            if (item.startsWith(QLatin1String(variantPrefix)) && item.endsWith(QLatin1Char(')')))
                values.append(item.toLatin1().mid(variantPrefix.size()));
        }
    }
    return values;
}

bool QzatSettingsFileCheck::hasSerializedValue(const QString &path)
{
    bool ok = false;
    const QByteArray text = readAll(path, &ok);
    return ok && !serializedValues(text).isEmpty();
}

bool QzatSettingsFileCheck::serializedValuesArePlain(const QString &path)
{
    bool ok = false;
    const QByteArray text = readAll(path, &ok);
    if (!ok)
        return true;
    for (const QByteArray &value : serializedValues(text)) {
        if (!PlainStreamCheck(value).wholeValue())
            return false;
    }
    return true;
}

bool QzatSettingsFileCheck::setAside(const QString &path, const QString &module)
{
    const QString target = path + QStringLiteral(".damaged-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    if (QFile::rename(path, target)) {
        QzatTraceModule::warningStatic(
                module,
                QStringLiteral("Damaged settings file %1 set aside as %2").arg(path, target));
        return true;
    }
    const bool removed = QFile::remove(path);
    QzatTraceModule::warningStatic(
            module,
            QStringLiteral("Damaged settings file %1 could not be "
                           "renamed; %2")
                    .arg(path,
                         removed ? QStringLiteral("removed") : QStringLiteral("left in place")));
    return removed;
}
