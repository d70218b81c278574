#ifndef QZATHIDREPORTDESCRIPTOR_H
#define QZATHIDREPORTDESCRIPTOR_H

#include "qzathidbackend.h"

#include <QByteArray>

// Report lengths of a HID report descriptor, counted the way the device classes expect them:
// the longest report of each kind in bytes plus the report-id byte, 0 for a kind the device
// does not have.
class QzatHidReportDescriptor
{
public:
    // False for a descriptor that is cut off inside an item, unbalanced or out of range.
    bool parse(const QByteArray &descriptor);

    QzatHidBackend::Capabilities capabilities() const { return m_caps; }
    // True when the reports carry a report id of their own in their first byte.
    bool usesNumberedReports() const { return m_numbered; }

private:
    QzatHidBackend::Capabilities m_caps;
    bool m_numbered = false;
};

#endif // QZATHIDREPORTDESCRIPTOR_H
