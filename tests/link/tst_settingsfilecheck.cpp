#include "qzatsettingsfilecheck.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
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
        QCOMPARE(QzatSettingsFileCheck::hasSerializedValue(path), serialized);
        QCOMPARE(QzatSettingsFileCheck::serializedValuesArePlain(path), plain);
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
        QCOMPARE(QzatSettingsFileCheck::hasSerializedValue(path), true);
        QCOMPARE(QzatSettingsFileCheck::serializedValuesArePlain(path), true);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The map, four items of the list (the empty list, date/time, date and float), the
        // offset date/time and the inner map.
        QCOMPARE(QzatSettingsFileCheck::serializedValues(f.readAll()).size(), 7);
    }

    void setAsideRenamesTheFile()
    {
        const QString path = write("=@Variant(\\0\\0\\0\\xb7)");
        QVERIFY(QzatSettingsFileCheck::setAside(path, QStringLiteral("Test")));
        QVERIFY(!QFile::exists(path));
        const QStringList aside
                = QDir(m_dir.path()).entryList({QFileInfo(path).fileName() + ".damaged-*"});
        QCOMPARE(aside.size(), 1);
    }

    void missingFileHoldsNothing()
    {
        const QString path = m_dir.filePath(QStringLiteral("missing.ini"));
        QVERIFY(!QzatSettingsFileCheck::hasSerializedValue(path));
        QVERIFY(QzatSettingsFileCheck::serializedValuesArePlain(path));
    }
};

QTEST_GUILESS_MAIN(TstSettingsFileCheck)
#include "tst_settingsfilecheck.moc"
