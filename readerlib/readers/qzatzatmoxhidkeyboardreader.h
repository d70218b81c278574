#ifndef QZATZATMOXHIDKEYBOARDREADER_H
#define QZATZATMOXHIDKEYBOARDREADER_H

#include "qzatzatmoxreader.h"

// The MOX reader of the line's HID-keyboard variant; it behaves like any MOX reader.
class QzatZatMoxHidKeyboardReader : public QzatZatMoxReader
{
    Q_OBJECT
public:
    explicit QzatZatMoxHidKeyboardReader(QzatProtocolHandlerZAT *connection,
                                         QObject *parent = nullptr);
};

#endif // QZATZATMOXHIDKEYBOARDREADER_H
