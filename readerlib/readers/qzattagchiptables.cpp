/*
 * Fills three global lookup tables of tag chips while the program's static objects are
 * constructed. A chip is found in two steps: a manufacturer number gives a name in
 * tagManufacturerNames, and that name with a model number gives the record in tagChipModels. The
 * two tables are joined by the name's text alone, so a spelling changed in one must be changed in
 * the other. Static objects of other source files may be constructed earlier and would then find
 * the tables empty.
 */
#include "qzattagchiptables.h"

// The tables are not const, so operator[] with a missing key would insert an empty entry; value()
// or constFind() look up without changing them.
QMap<int, QString> tagManufacturerNames;
QMap<QString, QMap<int, QzatTagChipModel>> tagChipModels;
QMap<quint8, QzatSpecialTagChip> specialTagChips;

namespace {

void initSpecialTagChips()
{
    // The record brings its own manufacturer name, because the key 0x36 (54) lies beyond the last
    // key, 35, of tagManufacturerNames. Here the manufacturer comes first in the braces, unlike in
    // QzatTagChipModel.
    specialTagChips.insert(
            0x36,
            {QStringLiteral("Austria Microsystems"), QStringLiteral("SL900A"), 1052, false, 0, 0});
}

// The trailing blank of 2 and the trailing tab of 34 are part of the names: keep them.
void initTagManufacturerNames()
{
    // The position in the array becomes the key, so "NXP" at index 6 is stored under 6. An entry
    // added or removed in the middle would shift all later manufacturers; new ones belong at the
    // end.
    const QString names[] = {
            QStringLiteral("Unknown"), // 0
            QStringLiteral("Impinj"), // 1
            QStringLiteral("Texas Instruments "), // 2
            QStringLiteral("Alien Technology"), // 3
            QStringLiteral("Intelleflex"), // 4
            QStringLiteral("Atmel"), // 5
            QStringLiteral("NXP"), // 6
            QStringLiteral("ST Microelectronics"), // 7
            QStringLiteral("EP Microelectronics"), // 8
            QStringLiteral("Motorola"), // 9
            QStringLiteral("Sentech Snd Bhd"), // 10
            QStringLiteral("EM Microelectronics"), // 11
            QStringLiteral("Renesas Technology Corp."), // 12
            QStringLiteral("Mstar"), // 13
            QStringLiteral("Tyco International"), // 14
            QStringLiteral("Quanray Electronics"), // 15
            QStringLiteral("Fujitsu"), // 16
            QStringLiteral("LSIS"), // 17
            QStringLiteral("CAEN RFID srl"), // 18
            QStringLiteral("Productivity Engineering Gesellschaft fuer IC Design mbH"), // 19
            QStringLiteral("Federal Electric Corp."), // 20
            QStringLiteral("ON Semiconductor"), // 21
            QStringLiteral("Ramtron"), // 22
            QStringLiteral("Tego"), // 23
            QStringLiteral("Ceitec S.A."), // 24
            QStringLiteral("CPA Wernher von Braun"), // 25
            QStringLiteral("TransCore"), // 26
            QStringLiteral("Nationz"), // 27
            QStringLiteral("Invengo"), // 28
            QStringLiteral("Kiloway"), // 29
            QStringLiteral("Longjing Microelectronics Co. Ltd."), // 30
            QStringLiteral("Chipus Microelectronics"), // 31
            QStringLiteral("ORIDAO"), // 32
            QStringLiteral("Maintag"), // 33
            QStringLiteral("Yangzhou Daoyuan Microelectronics Co. Ltd\t"), // 34
            QStringLiteral("Gate Elektronik"), // 35
    };
    // The bound follows the array's size: 36 names give the keys 0 to 35. For a larger number
    // value() returns an empty string.
    for (int key = 0; key < int(sizeof(names) / sizeof(names[0])); ++key)
        tagManufacturerNames.insert(key, names[key]);
}

void initTagChipModels()
{
    // Gives the name stored under key 0 an entry without models. Manufacturers not inserted in
    // this function have no entry at all, so a lookup has to cope with both cases.
    tagChipModels.insert(QStringLiteral("Unknown"), QMap<int, QzatTagChipModel>());

    // The braces fill the fields by position: modelName, number, flag, first, last. Reordering the
    // struct's fields would silently change the meaning of these rows. The number does not depend
    // on the flag: 0x105 has 512 without a range, 0x130 has 0 with the range 48 to 95.
    QMap<int, QzatTagChipModel> impinj;
    impinj.insert(0x050, {QStringLiteral("Monza"), 0, false, 0, 0});
    impinj.insert(0x093, {QStringLiteral("Monza 3"), 0, false, 0, 0});
    impinj.insert(0x105, {QStringLiteral("Monza 4QT"), 512, false, 0, 0});
    impinj.insert(0x104, {QStringLiteral("Monza 4U"), 0, false, 0, 0});
    impinj.insert(0x10C, {QStringLiteral("Monza 4E"), 128, true, 48, 95});
    impinj.insert(0x100, {QStringLiteral("Monza 4D"), 16, true, 48, 95});
    impinj.insert(0x130, {QStringLiteral("Monza 5"), 0, true, 48, 95});
    // Inserted only once it is complete, since the table keeps its own copy and later changes to
    // the local map would not reach it.
    tagChipModels.insert(QStringLiteral("Impinj"), impinj);

    QMap<int, QzatTagChipModel> em;
    em.insert(0x044, {QStringLiteral("4325 Uncalibrated"), 384, false, 0, 0});
    em.insert(0x040, {QStringLiteral("4325 Calibrated"), 384, false, 0, 0});
    tagChipModels.insert(QStringLiteral("EM Microelectronics"), em);

    QMap<int, QzatTagChipModel> nxp;
    nxp.insert(0x001, {QStringLiteral("UCODE EPC G2"), 28, false, 0, 0});
    nxp.insert(0x003, {QStringLiteral("UCODE EPC G2XM"), 64, true, 32, 63});
    nxp.insert(0x004, {QStringLiteral("UCODE EPC G2XL"), 64, true, 32, 63});
    // Model names are not unique: 0x805, 0x806, 0x906 and 0xB06 all carry this one. Only the model
    // number identifies a record.
    nxp.insert(0x805, {QStringLiteral("UCODE G2iL"), 0, true, 32, 63});
    nxp.insert(0x806, {QStringLiteral("UCODE G2iL"), 0, true, 32, 63});
    nxp.insert(0x807, {QStringLiteral("UCODE G2iL+"), 0, true, 32, 63});
    nxp.insert(0x906, {QStringLiteral("UCODE G2iL"), 0, true, 32, 63});
    nxp.insert(0x907, {QStringLiteral("UCODE G2iL+"), 0, true, 32, 63});
    nxp.insert(0xB06, {QStringLiteral("UCODE G2iL"), 0, true, 32, 63});
    nxp.insert(0xB07, {QStringLiteral("UCODE G2iL+"), 0, true, 32, 63});
    nxp.insert(0x80A, {QStringLiteral("UCODE G2iM"), 64, true, 48, 95});
    nxp.insert(0x80B, {QStringLiteral("UCODE G2iM+"), 64, true, 48, 95});
    // The byte B2 is the superscript two in Latin-1, hence fromLatin1. The literal is split
    // because C is a hexadecimal digit: written together, the escape would be read as B2C, which
    // does not fit a char.
    nxp.insert(0x80D,
               {QString::fromLatin1("UCODE I\xB2"
                                    "C"),
                416, true, 48, 95});
    nxp.insert(0x88D,
               {QString::fromLatin1("UCODE I\xB2"
                                    "C"),
                416, true, 48, 95});
    nxp.insert(0x98C,
               {QString::fromLatin1("UCODE I\xB2"
                                    "C"),
                416, true, 48, 95});
    // Equal names can differ in their data: 0x810 has the number 0, while 0x890 has 32.
    nxp.insert(0x810, {QStringLiteral("UCODE 7"), 0, true, 48, 95});
    nxp.insert(0x890, {QStringLiteral("UCODE 7"), 32, true, 48, 95});
    nxp.insert(0x811, {QStringLiteral("UCODE 7m"), 0, true, 48, 95});
    nxp.insert(0x891, {QStringLiteral("UCODE 7m"), 32, true, 48, 95});
    nxp.insert(0x892, {QStringLiteral("UCODE DNA"), 0, false, 0, 0});
    nxp.insert(0xB12, {QStringLiteral("UCODE DNA-City"), 0, false, 0, 0});
    nxp.insert(0xC12, {QStringLiteral("UCODE DNA Track"), 0, false, 0, 0});
    nxp.insert(0xD12, {QStringLiteral("UCODE 7xm (1k)"), 1024, true, 48, 95});
    nxp.insert(0xF12, {QStringLiteral("UCODE 7xm (2k)"), 2048, true, 48, 95});
    nxp.insert(0xD92, {QStringLiteral("UCODE 7xm+"), 2048, true, 48, 95});
    nxp.insert(0x894, {QStringLiteral("UCODE 8"), 0, true, 48, 95});
    nxp.insert(0x994, {QStringLiteral("UCODE 8m"), 32, true, 48, 95});
    tagChipModels.insert(QStringLiteral("NXP"), nxp);
}

// Defined after the tables, so they are constructed before it fills them.
struct TagChipTablesInitializer
{
    TagChipTablesInitializer() { initTagChipTables(); }
} tagChipTablesInitializer;

} // namespace

// The order of the three calls is free, as none reads another's table. On a repeated call insert()
// replaces the values of existing keys, so no duplicates arise. Nothing is locked, so such a call
// must not overlap with lookups from another thread.
void initTagChipTables()
{
    initSpecialTagChips();
    initTagManufacturerNames();
    initTagChipModels();
}
