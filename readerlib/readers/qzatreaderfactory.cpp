/*
 * Probes an open device for its type code and chooses the reader class from it. getReader wraps
 * the device in a protocol connection, asks for the type and then either hands the connection to a
 * new reader or deletes it, which also ends the device. After a null result the caller must not
 * use the device again.
 */
#include "qzatreaderfactory.h"

#include "qzatglobal.h"
#include "qzatprotocolhandlerzat.h"
#include "qzattracemodule.h"
#include "qzatzatmoxhidkeyboardreader.h"
#include "qzatzatmoxreader.h"

namespace {

const QString moduleName = QStringLiteral("QzatReaderFactory");
// The reader objects' offset of 6 on top of level 1.
const int traceLevel = 7;
const int typeAttempts = 5;
// The low byte of the type that marks the line's HID-keyboard variant.
const int hidKeyboardVariant = 0x14;

void trace(const QString &text)
{
    QzatTraceModule::traceStatic(moduleName, traceLevel, text);
}

} // namespace

QzatReaderInterface *QzatReaderFactory::getReader(QIODevice *device, int deviceType,
                                                  QObject *parent)
{
    if (!device) {
        QzatTraceModule::warningStatic(moduleName,
                                       QStringLiteral("No device to create a reader on"));
        return nullptr;
    }

    trace(QStringLiteral("Creating a zat protocol handler"));
    // The parent is provisional: the reader made below takes the connection over as its own child.
    auto *connection = new QzatProtocolHandlerZAT(device, deviceType, parent);

    ulong type = 0;
    bool gotType = false;
    // Ends at the first RESULT_OK, so a reader that answers at once is asked once; the fifth
    // failure leaves gotType false.
    for (int attempt = 0; attempt < typeAttempts && !gotType; ++attempt)
        gotType = connection->getReaderType(type) == RESULT_OK;

    if (!gotType) {
        QzatTraceModule::warningStatic(moduleName, QStringLiteral("Could not get reader type"));
        // Its worker closes and deletes the device.
        delete connection;
        return nullptr;
    }

    trace(QStringLiteral("Reader Type = %1").arg(quint32(type), 8, 16, QLatin1Char('0')));

    if (!QzatGlobal::isMoxReaderType(type)) {
        delete connection;
        return nullptr;
    }

    if (QzatGlobal::readerTypeVariant(type) == hidKeyboardVariant) {
        trace(QStringLiteral("Creating a zat HID Keyboard reader object"));
        return new QzatZatMoxHidKeyboardReader(connection, parent);
    }
    trace(QStringLiteral("Creating a zat MOX object"));
    return new QzatZatMoxReader(connection, parent);
}
