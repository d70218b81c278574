/*
 * Drives a reader's outputs over a serial port to switch power. switchOn opens the port, gets a
 * reader, checks its outputs, sets their direction and switches on, stopping at the first failure.
 * The caller then holds the reader, passes it to setPower and ends with release; the object itself
 * keeps only the pin settings.
 */
#include "powerswitch.h"

#include "qzatreaderfactory.h"
#include "qzatserialline.h"
#include "qzattracemodule.h"
#include "qzatzatreader.h"

#include <QSerialPort>

namespace {

QString outputMissing(const char *output)
{
    return QStringLiteral("GPO Caps of the selected reader do not match the selected GPOs. (")
            + QLatin1String(output) + QLatin1Char(')');
}

} // namespace

QString PowerSwitch::noAnswer(const char *command)
{
    return QStringLiteral("Could not communicate with the selected reader. (")
            + QLatin1String(command) + QLatin1Char(')');
}

QString PowerSwitch::switchOn(const QString &portName, QObject *parent, const QzatTraceModule &log,
                              QzatReaderInterface **reader) const
{
    *reader = nullptr;
    auto *port = new QSerialPort(portName);
    QzatSerialLine::set8N1(port);
    if (!port->open(QIODevice::ReadWrite)) {
        log.trace(1, QStringLiteral("Could not open ") + port->portName() + QStringLiteral("."));
        // No reader has been given the port yet, so it is disposed of here.
        port->deleteLater();
        return QStringLiteral("Could not open the specified port.");
    }
    log.trace(1, port->portName() + QStringLiteral(" opened."));

    QzatReaderInterface *opened = QzatReaderFactory::getReader(port, 0, parent);
    // Null for no reader or one of another kind; both are reported as no answer, and opened is
    // still deleted below.
    auto *zat = qobject_cast<QzatZatReader *>(opened);
    QString failure;
    ulong mask = 0, output = 0, input = 0;
    // Read before it is written, so the other pins keep their direction: with 0x1 read and
    // powerPin 3, 0x9 is written when useTst is off.
    ulong direction = 0;
    if (!zat || zat->getGPIOCaps(mask, output, input) != 0)
        failure = noAnswer("getGPIOCaps");
    else if (!(output & powerBit()))
        failure = outputMissing("zatReaderGpoPower");
    else if (outputs.useTst && !(output & tstBit()))
        failure = outputMissing("zatReaderGpoUseTst");
    else if (zat->getGPIODirection(direction) != 0)
        failure = noAnswer("getGPIODirection");
    else if (zat->setGPIODirection(direction | powerBit() | (outputs.useTst ? tstBit() : 0)) != 0)
        failure = noAnswer("setGPIODirection");
    else if (!setPower(zat, true))
        failure = noAnswer("setGPIO");
    if (failure.isEmpty())
        *reader = opened;
    else
        delete opened;
    return failure;
}

bool PowerSwitch::setPower(QzatReaderInterface *reader, bool on) const
{
    auto *zat = qobject_cast<QzatZatReader *>(reader);
    if (!zat)
        return false;
    // With powerInverse, on clears the output and off sets it.
    const bool set = on != outputs.powerInverse;
    return (set ? zat->setGPIO(powerBit()) : zat->clearGPIO(powerBit())) == 0;
}

void PowerSwitch::release(QzatReaderInterface *reader)
{
    // Accepts the null that a failed switchOn leaves in *reader.
    if (!reader)
        return;
    if (auto *zat = qobject_cast<QzatZatReader *>(reader))
        zat->setGPIO(0);
    delete reader;
}
