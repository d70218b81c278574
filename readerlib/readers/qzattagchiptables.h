#ifndef QZATTAGCHIPTABLES_H
#define QZATTAGCHIPTABLES_H

#include <QMap>
#include <QString>
#include <QtGlobal>

// Reference data on the UHF tag chips a reader may meet. The tables are filled once at
// start-up and stay constant afterwards.

struct QzatTagChipModel
{
    QString modelName;
    int number = 0;
    bool flag = false; // set for the chips listed with a range
    quint16 first = 0;
    quint16 last = 0;
};

struct QzatSpecialTagChip
{
    QString manufacturer;
    QString modelName;
    int number = 0;
    bool flag = false;
    quint16 first = 0;
    quint16 last = 0;
};

// Mask-designer identifier of a Gen2 TID memory -> manufacturer name.
extern QMap<int, QString> tagManufacturerNames;
// Manufacturer name -> model number -> chip model.
extern QMap<QString, QMap<int, QzatTagChipModel>> tagChipModels;
extern QMap<quint8, QzatSpecialTagChip> specialTagChips;

// Fills the three tables; runs during start-up. Calling it again gives the same content.
void initTagChipTables();

#endif // QZATTAGCHIPTABLES_H
