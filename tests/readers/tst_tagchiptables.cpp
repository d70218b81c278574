/*
 * Pins the content of three global lookup tables: manufacturer names by number, chip models by
 * manufacturer name and model number, and special chips by number. The tests read the tables
 * directly and compare sizes, sample rows and a few keys that must be absent. One test calls
 * initTagChipTables() a second time and expects the same content, so the tests stay independent of
 * the order in which they run. A change to a table entry listed here needs the same change in the
 * rows.
 */
#include "qzattagchiptables.h"

#include <QtTest>

class tst_TagChipTables : public QObject
{
    Q_OBJECT

private slots:
    void tableSizes();
    void manufacturerNames_data();
    void manufacturerNames();
    void chipModels_data();
    void chipModels();
    void unknownChipIsAbsent();
    void specialChip();
    void initialisingAgainKeepsContent();
};

void tst_TagChipTables::tableSizes()
{
    // Filled at start-up, before any test runs.
    QCOMPARE(tagManufacturerNames.size(), 36);
    QCOMPARE(tagManufacturerNames.firstKey(), 0);
    QCOMPARE(tagManufacturerNames.lastKey(), 35);

    // QMap returns its keys sorted, so this list is in alphabetical order whatever the order of
    // insertion.
    QCOMPARE(tagChipModels.keys(),
             QStringList({"EM Microelectronics", "Impinj", "NXP", "Unknown"}));
    // value() returns an empty map for a missing key too; the key list above is what shows that
    // "Unknown" is present and merely has no models.
    QCOMPARE(tagChipModels.value("Unknown").size(), 0);
    QCOMPARE(tagChipModels.value("Impinj").size(), 7);
    QCOMPARE(tagChipModels.value("EM Microelectronics").size(), 2);
    QCOMPARE(tagChipModels.value("NXP").size(), 27);

    QCOMPARE(specialTagChips.size(), 1);
}

void tst_TagChipTables::manufacturerNames_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "Unknown";
    QTest::newRow("1") << 1 << "Impinj";
    // The blank at the end belongs to the stored text, as does the tab in row 34. The comparison
    // is exact, so trimming the table would fail here.
    QTest::newRow("2 trailing blank") << 2 << "Texas Instruments ";
    QTest::newRow("6") << 6 << "NXP";
    QTest::newRow("10") << 10 << "Sentech Snd Bhd";
    QTest::newRow("11") << 11 << "EM Microelectronics";
    QTest::newRow("19 long") << 19 << "Productivity Engineering Gesellschaft fuer IC Design mbH";
    QTest::newRow("24") << 24 << "Ceitec S.A.";
    QTest::newRow("30") << 30 << "Longjing Microelectronics Co. Ltd.";
    QTest::newRow("32") << 32 << "ORIDAO";
    QTest::newRow("34 trailing tab") << 34 << "Yangzhou Daoyuan Microelectronics Co. Ltd\t";
    QTest::newRow("35 last") << 35 << "Gate Elektronik";
}

void tst_TagChipTables::manufacturerNames()
{
    QFETCH(int, key);
    QFETCH(QString, name);
    QVERIFY(tagManufacturerNames.contains(key));
    QCOMPARE(tagManufacturerNames.value(key), name);
}

void tst_TagChipTables::chipModels_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");

    // The literal is split because a hex escape takes all hex digits that follow: "\xB2C" would be
    // read as one escape. Latin-1 is named explicitly since a lone 0xB2 byte is not valid UTF-8,
    // the default for a QString built from a char array.
    const QString iSquaredC = QString::fromLatin1("UCODE I\xB2"
                                                  "C");
    // In these rows first and last are 0 whenever flag is false, and form a range such as 48 to 95
    // when it is true. The number column is independent of that: "Monza 5" has 0 with the flag
    // set.
    QTest::newRow("Monza") << "Impinj" << 0x050 << "Monza" << 0 << false << 0 << 0;
    QTest::newRow("Monza 4QT") << "Impinj" << 0x105 << "Monza 4QT" << 512 << false << 0 << 0;
    QTest::newRow("Monza 4E") << "Impinj" << 0x10C << "Monza 4E" << 128 << true << 48 << 95;
    QTest::newRow("Monza 5") << "Impinj" << 0x130 << "Monza 5" << 0 << true << 48 << 95;
    QTest::newRow("EM 0x044") << "EM Microelectronics" << 0x044 << "4325 Uncalibrated" << 384
                              << false << 0 << 0;
    QTest::newRow("EM 0x040") << "EM Microelectronics" << 0x040 << "4325 Calibrated" << 384 << false
                              << 0 << 0;
    QTest::newRow("NXP 0x001") << "NXP" << 0x001 << "UCODE EPC G2" << 28 << false << 0 << 0;
    QTest::newRow("NXP 0x003") << "NXP" << 0x003 << "UCODE EPC G2XM" << 64 << true << 32 << 63;
    QTest::newRow("NXP 0xB07") << "NXP" << 0xB07 << "UCODE G2iL+" << 0 << true << 32 << 63;
    // Three model numbers share this name, so a name does not identify a model; the number does.
    QTest::newRow("NXP 0x80D superscript two")
            << "NXP" << 0x80D << iSquaredC << 416 << true << 48 << 95;
    QTest::newRow("NXP 0x88D superscript two")
            << "NXP" << 0x88D << iSquaredC << 416 << true << 48 << 95;
    QTest::newRow("NXP 0x98C superscript two")
            << "NXP" << 0x98C << iSquaredC << 416 << true << 48 << 95;
    QTest::newRow("NXP 0x890") << "NXP" << 0x890 << "UCODE 7" << 32 << true << 48 << 95;
    QTest::newRow("NXP 0xC12") << "NXP" << 0xC12 << "UCODE DNA Track" << 0 << false << 0 << 0;
    QTest::newRow("NXP 0xD12") << "NXP" << 0xD12 << "UCODE 7xm (1k)" << 1024 << true << 48 << 95;
    QTest::newRow("NXP 0xD92") << "NXP" << 0xD92 << "UCODE 7xm+" << 2048 << true << 48 << 95;
    QTest::newRow("NXP 0x994") << "NXP" << 0x994 << "UCODE 8m" << 32 << true << 48 << 95;
}

void tst_TagChipTables::chipModels()
{
    QFETCH(QString, manufacturer);
    QFETCH(int, model);
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(bool, flag);
    QFETCH(int, first);
    QFETCH(int, last);

    const QMap<int, QzatTagChipModel> models = tagChipModels.value(manufacturer);
    // Checked before value(), which would quietly return a default-constructed chip for a missing
    // model. An unknown manufacturer fails here as well, because its map is empty.
    QVERIFY(models.contains(model));
    const QzatTagChipModel chip = models.value(model);
    QCOMPARE(chip.modelName, name);
    QCOMPARE(chip.number, number);
    QCOMPARE(chip.flag, flag);
    // QCOMPARE needs the same type on both sides, so the chip's values are converted to the int of
    // the column.
    QCOMPARE(int(chip.first), first);
    QCOMPARE(int(chip.last), last);
}

void tst_TagChipTables::unknownChipIsAbsent()
{
    // 0x050 is a model of Impinj: model numbers are looked up within one manufacturer and not
    // across all.
    QVERIFY(!tagChipModels.value("NXP").contains(0x050));
    QVERIFY(!tagChipModels.contains("Texas Instruments"));
    // One past the last key, 35.
    QVERIFY(!tagManufacturerNames.contains(36));
    QVERIFY(!specialTagChips.contains(0x35));
}

void tst_TagChipTables::specialChip()
{
    QVERIFY(specialTagChips.contains(0x36));
    const QzatSpecialTagChip chip = specialTagChips.value(0x36);
    QCOMPARE(chip.manufacturer, QString("Austria Microsystems"));
    QCOMPARE(chip.modelName, QString("SL900A"));
    QCOMPARE(chip.number, 1052);
    QCOMPARE(chip.flag, false);
    QCOMPARE(int(chip.first), 0);
    QCOMPARE(int(chip.last), 0);
}

void tst_TagChipTables::initialisingAgainKeepsContent()
{
    // QMap shares its data until one side is written to, so this copy keeps the old content even
    // if the second initialisation changes the global map.
    const QMap<int, QString> names = tagManufacturerNames;
    initTagChipTables();
    QCOMPARE(tagManufacturerNames, names);
    // A second run that added entries under new keys would show up as a larger size.
    QCOMPARE(tagChipModels.value("NXP").size(), 27);
    QCOMPARE(specialTagChips.size(), 1);
}

QTEST_APPLESS_MAIN(tst_TagChipTables)
#include "tst_tagchiptables.moc"
