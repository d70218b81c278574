#ifndef QZATREADERIDENTITY_H
#define QZATREADERIDENTITY_H

#include <QString>

// Classification of a reader by its type, and the texts of the identity values it reports.
// The values are 32 bits on the wire; only the low 32 bits of an argument are used, so the
// results do not depend on the width of ulong.
namespace QzatGlobal {

bool isMoxReaderType(ulong type);
// 1 for the KR2 family byte, 0 for everything else.
int readerModelOf(ulong type);
int readerTypeVariant(ulong type);
QString readerModelToString(int model);

// "aa-bb-cc-dd", most significant byte first; for reader IDs and reader types.
QString serialNumberToString(ulong value);
QString hardwareRevisionToString(ulong revision);
QString softwareRevisionToString(ulong revision);
QString bootloaderRevisionToString(ulong revision);

} // namespace QzatGlobal

#endif // QZATREADERIDENTITY_H
