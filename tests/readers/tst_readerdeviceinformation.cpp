/*
 * Checks how serial ports and HID devices are turned into a reader device record, and how a port
 * entry is recovered from that record. The serial cases pass an entry through fromSerialPort and
 * look at the record's text, device name and extra variant. A hand-made entry is then read back
 * with fromVariant, while a platform entry is read as a QSerialPortInfo. The slots share no state,
 * and the one that needs a real port skips itself when there is none.
 */
#include "qzatglobal.h"
#include "qzatreaderdeviceinformation.h"
#include "qzatserialportentry.h"

#include <QtTest>

class TstReaderDeviceInformation : public QObject
{
    Q_OBJECT

private slots:
    void serialPortRecord_data()
    {
        // With no location given, the device path comes from the name: "ttyUSB0" becomes
        // "/dev/ttyUSB0", while a name that is already a path stays as it is.
        QTest::addColumn<QString>("portName");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expectedLocation");
        QTest::newRow("name under /dev") << "ttyUSB0" << QString() << "/dev/ttyUSB0";
        QTest::newRow("path as name") << "/dev/pts/7" << QString() << "/dev/pts/7";
        QTest::newRow("location given") << "pts/7"
                                        << "/dev/pts/7"
                                        << "/dev/pts/7";
    }

    // The record keeps what automatic attachment reads back: name and USB ids.
    void serialPortRecord()
    {
        QFETCH(QString, portName);
        QFETCH(QString, location);
        QFETCH(QString, expectedLocation);
        const QzatSerialPortEntry port(portName, QStringLiteral("MOX Reader"), 0x1325, 0xC02A,
                                       location);
        const auto info = QzatReaderDeviceInformation::fromSerialPort(port);
        QCOMPARE(info.type, int(QzatGlobal::DEVICE_SERIAL));
        QCOMPARE(info.description, QStringLiteral("MOX Reader (") + portName + ")");
        QCOMPARE(info.deviceName, expectedLocation);

        const auto back = QzatSerialPortEntry::fromVariant(info.extra);
        QCOMPARE(back.portName(), portName);
        QCOMPARE(back.vendorIdentifier(), quint16(0x1325));
        QCOMPARE(back.productIdentifier(), quint16(0xC02A));
    }

    void extraWithoutPortGivesNullEntry()
    {
        QVERIFY(QzatSerialPortEntry::fromVariant(QVariant()).isNull());
        // A path string is what a HID record carries in its extra field, so it must give a null
        // entry with zero ids and not a port named after the path.
        const auto entry = QzatSerialPortEntry::fromVariant(QStringLiteral("/dev/hidraw0"));
        QVERIFY(entry.isNull());
        QCOMPARE(entry.vendorIdentifier(), quint16(0));
    }

    // A platform record travels as the platform's own type.
    void platformRecordTravelsAsItself()
    {
        const auto ports = QzatSerialPortEntry::availablePorts();
        if (ports.isEmpty())
            QSKIP("no serial port present");
        const QzatSerialPortEntry &port = ports.first();
        const auto info = QzatReaderDeviceInformation::fromSerialPort(port);
        // Code that expects a plain QSerialPortInfo in the variant can read it without knowing the
        // entry class.
        QCOMPARE(info.extra.userType(), qMetaTypeId<QSerialPortInfo>());
        QCOMPARE(info.extra.value<QSerialPortInfo>().portName(), port.portName());
        QCOMPARE(info.deviceName, port.systemLocation());
    }

    void hidRecord()
    {
        const auto info = QzatReaderDeviceInformation::fromHidDevice(QStringLiteral("/dev/hidraw3"),
                                                                     QStringLiteral("SN-4711"));
        QCOMPARE(info.type, int(QzatGlobal::DEVICE_HID));
        QCOMPARE(info.description, QStringLiteral("HID-Reader SN-4711"));
        QCOMPARE(info.deviceName, QStringLiteral("/dev/hidraw3"));
        // For HID the extra field repeats the path as a string, where a serial record holds a port
        // entry.
        QCOMPARE(info.extra.toString(), QStringLiteral("/dev/hidraw3"));
    }

    void copiesAreIndependent()
    {
        QzatReaderDeviceInformation a(QzatGlobal::DEVICE_TCP, QStringLiteral("net"),
                                      QStringLiteral("127.0.0.1:4001"));
        QzatReaderDeviceInformation b = a;
        // The copy is changed after copying, so a name shared between the two records would show
        // up in the original.
        b.deviceName = QStringLiteral("127.0.0.1:4002");
        QCOMPARE(a.deviceName, QStringLiteral("127.0.0.1:4001"));
        // Signals and spies carry the record inside a QVariant, so it has to survive the round
        // trip by value.
        const QVariant v = QVariant::fromValue(a);
        QCOMPARE(v.value<QzatReaderDeviceInformation>().description, QStringLiteral("net"));
    }
};

QTEST_GUILESS_MAIN(TstReaderDeviceInformation)
#include "tst_readerdeviceinformation.moc"
