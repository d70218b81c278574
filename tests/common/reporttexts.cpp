/*
 * Fills the current QtTest table with file names, each paired with its report form, in which a
 * character XML cannot hold becomes a visible backslash escape.
 */
#include "reporttexts.h"

#include <QChar>
#include <QString>
#include <QtTest>

namespace ReportTexts {

void addFileNameRows()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "bl.bin"
                           << "bl.bin";
    QTest::newRow("start of heading") << "bl\x01.bin"
                                      << "bl\\x01.bin";
    QTest::newRow("terminal colour") << "bl\x1b[31m.bin"
                                     << "bl\\x1b[31m.bin";
    // Escaped with u and four hex digits, where the control characters get x and two.
    QTest::newRow("non-character fffe") << QString("bl") + QChar(0xFFFE) + ".bin"
                                        << "bl\\ufffe.bin";
}

} // namespace ReportTexts
