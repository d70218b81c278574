/*
 * Hands connection and parent to the MOX base class, which supplies the behaviour.
 */
#include "qzatzatmoxhidkeyboardreader.h"

QzatZatMoxHidKeyboardReader::QzatZatMoxHidKeyboardReader(QzatProtocolHandlerZAT *connection,
                                                         QObject *parent)
    : QzatZatMoxReader(connection, parent)
{ }
