#include "qzatsettings.h"
#include "qzatsettingsfilecheck.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <QtTest>

// The INI texts are real files; the sound ones are written by the settings object itself.
class TstSettingsFileCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    QString write(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("f%1.ini").arg(++m_files));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
        return path;
    }

private slots:
    void findsSerializedValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("serialized");
        QTest::addColumn<bool>("plain");
        QTest::newRow("texts") << QByteArray("[General]\nName=Reader 1\nPath=\"/a, b\"\n") << false
                               << true;
        QTest::newRow("raw") << QByteArray("[General]\nx=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
                             << true << true;
        QTest::newRow("escaped at")
                << QByteArray("x=\\x40Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n") << true << true;
        QTest::newRow("octal at") << QByteArray("x=\\100Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
                                  << true << true;
        // The settings object reads every hex digit of an escape and keeps the low 16 bits:
        // 0x10040 is "@".
        QTest::newRow("escaped at, five hex digits")
                << QByteArray("k=\\x10040Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n") << true << false;
        QTest::newRow("quoted") << QByteArray("x=\"@Variant(\\0\\0\\0\\x1\\x1)\"\n") << true
                                << true;
        QTest::newRow("in a list")
                << QByteArray("x=a, @Variant(\\0\\0\\0\\xb7\\x62) \n") << true << false;
        QTest::newRow("doubled at is a text")
                << QByteArray("x=@@Variant(\\0\\0\\0\\xb7\\x62)\n") << false << true;
        QTest::newRow("comment") << QByteArray("; x=@Variant(\\0\\0\\0\\xb7)\n") << false << true;
        QTest::newRow("after a comment")
                << QByteArray("x=1 ;@Variant(\\0\\0\\0\\xb7)\n") << false << true;
        QTest::newRow("quote over a line end")
                << QByteArray("x=\"a\ny\"@Variant(\\0\\0\\0\\xb7)\n") << false << true;
        QTest::newRow("bogus type")
                << QByteArray("=@Variant(\\0\\0\\0\\xb7\\x62\\x1\\0)") << true << false;
        QTest::newRow("text longer than its bytes")
                << QByteArray("x=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x10\\0k)\n") << true << false;
        QTest::newRow("odd text length")
                << QByteArray("x=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x1k)\n") << true << false;
        QTest::newRow("bytes after the value")
                << QByteArray("x=@Variant(\\0\\0\\0\\x1\\x1zz)\n") << true << false;
        QTest::newRow("huge list count")
                << QByteArray("x=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\n") << true << false;
        // The date/time form: a newer stream, with a null flag after each type.
        QTest::newRow("date/time")
                << QByteArray("x=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x15\\x1"
                              "\\x87\\xfc#\\0)\n")
                << true << true;
        QTest::newRow("date/time with an offset")
                << QByteArray("x=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x15\\x1"
                              "\\xbe\\xea\\xa3\\x2\\0\\0\\xe\\x10)\n")
                << true << true;
        QTest::newRow("date/time without its offset")
                << QByteArray("x=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8b\\x15\\x1"
                              "\\xbe\\xea\\xa3\\x2)\n")
                << true << false;
        QTest::newRow("date/time form in old layout")
                << QByteArray("x=@DateTime(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n") << true << false;
        QTest::newRow("date/time form holding a huge list")
                << QByteArray("x=a, @DateTime(\\0\\0\\0\\t\\0\\x7f\\xff\\xff\\xff)\n") << true
                << false;
        QTest::newRow("escaped date/time form")
                << QByteArray("x=\\x40\\x44\\x61teTime(\\0\\0\\0\\v\\0\\x7f\\xff\\xff\\xff)\n")
                << true << false;
        QTest::newRow("list nested too deep")
                << QByteArray("x=@Variant(" + QByteArray("\\0\\0\\0\\t\\0\\0\\0\\x1").repeated(40)
                              + "\\0\\0\\0\\x1\\x1)\n")
                << true << false;
        // A byte-order mark at the start makes the settings object read the file as UTF-8, and it
        // decodes each run of plain bytes on its own: a second mark where a run starts is gone.
        QTest::newRow("mark, and a mark before the value") << QByteArray(
                "\xef\xbb\xbf[G]\nNote=\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n")
                                                           << true << false;
        QTest::newRow("mark, and a mark before a later piece")
                << QByteArray("\xef\xbb\xbfx=a,\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n")
                << true << false;
        QTest::newRow("mark, and a mark after a quote") << QByteArray(
                "\xef\xbb\xbfx=\"\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\"\n")
                                                        << true << false;
        QTest::newRow("mark, and a mark after an escape") << QByteArray(
                "\xef\xbb\xbfx=\\x40\xef\xbb\xbfVariant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n")
                                                          << true << false;
        // Each C2 80 pair is one stream byte to a reader of UTF-8: the list's second item
        // begins four bytes early, its type is the first item's length (a list) and its count
        // 2^28. Read as Latin-1, two plain byte arrays.
        QTest::newRow("mark, two-byte characters in the stream") << QByteArray(
                "\xef\xbb\xbf[General]\nCache=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2\\0\\0\\0\\f"
                "\\0\\0\\0\\b\xc2\x80\xc2\x80\xc2\x80\xc2\x80\\0\\0\\0\\f\\0\\0\\0\\t"
                "\\x10\\0\\0\\0\\0\\0\\0\\0\\0)\n") << true << false;
        QTest::newRow("no mark, the same bytes are Latin-1")
                << QByteArray("[General]\nCache=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2\\0\\0\\0\\f"
                              "\\0\\0\\0\\b\xc2\x80\xc2\x80\xc2\x80\xc2\x80\\0\\0\\0\\f\\0\\0\\0\\t"
                              "\\x10\\0\\0\\0\\0\\0\\0\\0\\0)\n")
                << true << true;
        QTest::newRow("no mark at the start: a mark before the value stays")
                << QByteArray("x=\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n") << false
                << true;
        QTest::newRow("mark, a mark inside a run stays")
                << QByteArray("\xef\xbb\xbfx=a\xef\xbb\xbf@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)\n")
                << false << true;
        QTest::newRow("a lone backslash at the end keeps the blank before it")
                << QByteArray("x=\\,x= \\") << false << true;
        // Forms taken from the text, without a stream.
        QTest::newRow("byte array, rectangle, size, point")
                << QByteArray("a=@ByteArray(\\xff\\xff\\xff\\xff)\nb=@Rect(1 2 3 4)\nc=@Size(9 "
                              "9)\nd=@Point(1 2)\n")
                << false << true;
    }

    void findsSerializedValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, serialized);
        QFETCH(bool, plain);
        const QString path = write(content);
        QCOMPARE(QzatSettings::inspect(path, QzatSettings::TextOnly) == QzatSettings::Sound,
                 !serialized);
        QCOMPARE(QzatSettings::inspect(path, QzatSettings::PlainValues) == QzatSettings::Sound,
                 plain);
        if (!plain)
            return; // the settings object itself could not take it
        // The settings object reads it as the check does: a value from a stream only where the
        // check found one, and every text one of the texts the check decoded.
        const QStringList pieces = QzatSettingsFileCheck::decodedPieces(content);
        QSettings settings(path, QSettings::IniFormat);
        for (const QString &key : settings.allKeys()) {
            const QVariant value = settings.value(key);
            if (value.type() == QVariant::String || value.type() == QVariant::StringList) {
                for (const QString &text : value.toStringList())
                    QVERIFY2(pieces.contains(text) || pieces.contains(QLatin1Char('@') + text),
                             qPrintable(key));
            } else if (value.type() != QVariant::ByteArray && value.type() != QVariant::Rect
                       && value.type() != QVariant::Size && value.type() != QVariant::Point) {
                QVERIFY2(serialized, qPrintable(key));
            }
        }
    }

    // What the settings object itself writes for the plain types passes, and the check finds
    // exactly its values.
    void acceptsWhatTheSettingsObjectWrites()
    {
        const QString path = m_dir.filePath(QStringLiteral("written.ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            QVariantMap inner{{"n", 7}, {"list", QStringList{"a", "b,c"}}};
            settings.setValue("Cache",
                              QVariantMap{{"Main - GRAPH_PATH", "/tmp/é \"x\";y=1, z\\ "},
                                          {"flag", true},
                                          {"big", qulonglong(1) << 60},
                                          {"real", 2.5},
                                          {"bytes", QByteArray("\0\x01\xff", 3)},
                                          {"inner", inner},
                                          {"none", QVariant()}});
            settings.setValue("Group/Number", 12);
            settings.setValue("Text", "@Variant(not one)");
            const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9, 123));
            settings.setValue("List",
                              QVariantList{1, "a", QByteArray("b"), QVariantList(), when,
                                           QDate(2020, 1, 2), 1.5f});
            settings.setValue("When", when.toOffsetFromUtc(-3600));
            settings.setValue("Group/Inner", QVariantMap{{"list", QVariantList{when, 'c'}}});
        }
        QCOMPARE(int(QzatSettings::inspect(path, QzatSettings::TextOnly)),
                 int(QzatSettings::Damaged));
        QCOMPARE(int(QzatSettings::inspect(path, QzatSettings::PlainValues)),
                 int(QzatSettings::Sound));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The map, four items of the list (the empty list, date/time, date and float), the
        // offset date/time and the inner map.
        QCOMPARE(QzatSettingsFileCheck::serializedValues(f.readAll()).size(), 7);
    }
};

QTEST_GUILESS_MAIN(TstSettingsFileCheck)
#include "tst_settingsfilecheck.moc"
