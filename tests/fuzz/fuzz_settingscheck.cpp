// libFuzzer target: the settings check against the framework's settings object itself. Each
// input byte picks a token of the INI texts that steer the framework's reading (byte-order
// marks, quotes, escapes, commas, line ends and continuations, sections, comments, the "@"
// forms with harmless contents, bytes that are no valid UTF-8); the text is written to a file.
// A finding, which aborts, is
// - a file the check passes while the settings object gives some key a value decoded from a
//   stream (anything but texts, text lists and the forms taken from the text without one), or
// - a text value of the settings object that is none of the texts the check decoded: the two
//   read the file differently.
#include "qzatsettings.h"
#include "qzatsettingsfilecheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QRect>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Serialised values whose contents are harmless: an int (5) in the old and in the newer
// stream layout.
const char *const tokens[] = {
        "\xef\xbb\xbf",
        "\"",
        ",",
        ", ",
        " ",
        "\t",
        "\n",
        "\r\n",
        "\r",
        "\\\n",
        "\\\r\n",
        "\\\"",
        "\\\\",
        "\\,",
        "\\x40",
        "\\x",
        "\\100",
        "\\0",
        "\\t",
        "\\n",
        "\\x2",
        "\\x5",
        "\\q",
        "[G]\n",
        "[General]\n",
        "[a%20b]",
        "[",
        "]",
        "k=",
        "a/b=",
        "x\\y=",
        "%41=",
        "=",
        ";",
        "#",
        "@",
        "@@",
        "@Variant(",
        "@DateTime(",
        ")",
        "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)",
        "@DateTime(\\0\\0\\0\\x2\\0\\0\\0\\0\\x5)",
        "\\0\\0\\0\\x2\\0\\0\\0\\x5",
        "@ByteArray(ab)",
        "@ByteArray(",
        "@Size(1 2)",
        "@Rect(1 2 3 4)",
        "@Point(1 2)",
        "a",
        "\xc2\x80",
        "\xc3",
        "\xa9",
        "\xef\xbb",
        "\xbf",
        "\xe2\x82\xac",
        "\xf0\x9f\x98\x80",
        "\xed\xa0\x80",
        "\xc0\x80",
};
const int tokenCount = int(sizeof tokens / sizeof tokens[0]);

QByteArray textOf(const uint8_t *data, size_t size)
{
    QByteArray text;
    for (size_t i = 0; i < size; ++i) {
        const int pick = data[i];
        if (pick < tokenCount)
            text += tokens[pick];
        else if (pick >= 0xF0 && i + 1 < size) // any byte, as it is
            text += char(data[++i]);
        else
            text += tokens[pick % tokenCount];
    }
    return text;
}

// Whether the settings object took value from a stream: every type but texts, text lists and
// the forms it builds from the text alone; a list counts when an item does.
bool fromStream(const QVariant &value)
{
    switch (int(value.type())) {
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
    case QMetaType::QRect:
    case QMetaType::QSize:
    case QMetaType::QPoint:
        return false;
    case QMetaType::QVariantList:
        for (const QVariant &item : value.toList()) {
            if (fromStream(item))
                return true;
        }
        return false;
    default:
        return true;
    }
}

// The texts the settings object gave: every text and text-list item, list items included.
void textsOf(const QVariant &value, QStringList &texts)
{
    if (value.type() == QVariant::String)
        texts.append(value.toString());
    else if (value.type() == QVariant::StringList)
        texts += value.toStringList();
    else if (value.type() == QVariant::List) {
        for (const QVariant &item : value.toList())
            textsOf(item, texts);
    }
}

[[noreturn]] void finding(const char *what, const QString &key, const QByteArray &text)
{
    fprintf(stderr, "%s: key %s in %s\n", what, qPrintable(key), text.toHex(' ').constData());
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_settingscheck";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    // A new name for each input: the settings object keeps files it has read by name.
    static quint64 inputs = 0;
    const QString path = dir.filePath(QStringLiteral("s%1.ini").arg(++inputs));

    const QByteArray text = textOf(data, size);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(text);
    }
    // The settings object is asked only about files whose serialised values are plain: it can
    // take those; the others are what the checks keep from it. The program asks as here.
    const bool passes = QzatSettings::inspect(path, QzatSettings::TextOnly) == QzatSettings::Sound;
    if (QzatSettings::inspect(path, QzatSettings::PlainValues) != QzatSettings::Sound) {
        QFile::remove(path);
        return 0;
    }
#ifndef SETTINGSCHECK_STREAMS_ONLY
    QSet<QString> decoded;
    for (const QString &piece : QzatSettingsFileCheck::decodedPieces(text)) {
        decoded.insert(piece);
        if (piece.startsWith(QLatin1String("@@")))
            decoded.insert(piece.mid(1));
    }
#endif
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const QString &key : settings.allKeys()) {
            // An empty key cannot be asked for, and a listed key that does not lead back to its
            // value (it is normalised again when asked for) gives nothing, unlike a stream
            // that fails to decode.
            if (key.isEmpty() || !settings.contains(key))
                continue;
            const QVariant value = settings.value(key);
            if (passes && fromStream(value))
                finding("passed, but decoded from a stream", key, text);
#ifndef SETTINGSCHECK_STREAMS_ONLY
            QStringList texts;
            textsOf(value, texts);
            for (const QString &t : qAsConst(texts)) {
                if (!decoded.contains(t))
                    finding("a text the check did not decode", key, text);
            }
#endif
        }
    }
    QFile::remove(path);
    return 0;
}
