/*
 * Checks which device events pass from the window object to the detector's own signals. The tests
 * emit the window's signals by hand, so no device is needed, and signal spies on the detector
 * record what comes out. HID and USB events are each held against their own list of vendor and
 * product pairs, while serial ports pass without one. The counts are read right after each emit
 * with no event loop in between, so the forwarding has to be synchronous.
 */
#include "qzatdevicechangedetector.h"
#include "qzatdevicedetector.h"

#include <QSignalSpy>
#include <QtTest>

class TstDeviceDetector : public QObject
{
    Q_OBJECT

private:
    // The order of the members matters: the spies are initialised with the address of detector, so
    // it has to stand before them. Destruction runs the other way, so window outlives the detector
    // listening to it.
    struct Fixture
    {
        Win_QzatDeviceChangeDetector window;
        Win_QzatDeviceDetector detector;
        QSignalSpy hidAttached{&detector, &QzatDeviceDetectorBase::hidDeviceAttached};
        QSignalSpy hidRemoved{&detector, &QzatDeviceDetectorBase::hidDeviceRemoved};
        QSignalSpy usbAttached{&detector, &QzatDeviceDetectorBase::usbDeviceAttached};
        QSignalSpy usbRemoved{&detector, &QzatDeviceDetectorBase::usbDeviceRemoved};
        // Runs after all members are initialised, so the spies are already in place when the two
        // are connected.
        Fixture() { detector.listenTo(&window); }
    };

private slots:
    void registeredPairsPassUnchanged()
    {
        Fixture f;
        // The HID and USB products differ by one, so a mix-up of the two filters would lose events
        // here.
        f.detector.addHidFilter(0x1325, 0xc02a);
        f.detector.addUsbFilter(0x1325, 0xc02b);
        emit f.window.hidDeviceAttached(QStringLiteral("\\\\?\\hid#1"), 0x1325, 0xc02a);
        emit f.window.hidDeviceRemoved(QStringLiteral("\\\\?\\hid#1"), 0x1325, 0xc02a);
        emit f.window.usbDeviceAttached(QStringLiteral("usb#2"), 0x1325, 0xc02b);
        emit f.window.usbDeviceRemoved(QStringLiteral("usb#2"), 0x1325, 0xc02b);
        QCOMPARE(f.hidAttached.count(), 1);
        QCOMPARE(f.hidAttached.first(),
                 QVariantList({QStringLiteral("\\\\?\\hid#1"), ushort(0x1325), ushort(0xc02a)}));
        QCOMPARE(f.hidRemoved.count(), 1);
        QCOMPARE(f.usbAttached.count(), 1);
        // A spy keeps each emission as its list of arguments: 0 is the name, 1 the vendor, 2 the
        // product.
        QCOMPARE(f.usbAttached.first().at(2).value<ushort>(), ushort(0xc02b));
        QCOMPARE(f.usbRemoved.count(), 1);
    }

    void unregisteredPairsAreDropped()
    {
        Fixture f;
        // Empty filters pass nothing.
        emit f.window.hidDeviceAttached(QStringLiteral("hid"), 0x1325, 0xc02a);
        QCOMPARE(f.hidAttached.count(), 0);

        // Two products for one vendor: the last emit of this test uses the second, which must not
        // be lost because the vendor is already known.
        f.detector.addHidFilter(0x1325, 0x0001);
        f.detector.addHidFilter(0x1325, 0x0002);
        f.detector.addUsbFilter(0x2000, 0x0003);
        // Vendor known, product not among its products.
        emit f.window.hidDeviceAttached(QStringLiteral("hid"), 0x1325, 0xc02a);
        // A pair of the USB filter does not let a HID event through, nor the other way round.
        emit f.window.hidDeviceAttached(QStringLiteral("hid"), 0x2000, 0x0003);
        // This pair is registered, but only as HID.
        emit f.window.usbDeviceAttached(QStringLiteral("usb"), 0x1325, 0x0001);
        QCOMPARE(f.hidAttached.count(), 0);
        QCOMPARE(f.usbAttached.count(), 0);

        // The spy still stands at 0, so the count of 1 comes from this event alone and shows that
        // the filter was active during the refusals.
        emit f.window.hidDeviceAttached(QStringLiteral("hid"), 0x1325, 0x0002);
        QCOMPARE(f.hidAttached.count(), 1);
    }

    void serialPortsAlwaysPass()
    {
        // No filter is added, which would block every HID or USB event.
        Fixture f;
        QSignalSpy attached(&f.detector, &QzatDeviceDetectorBase::serialPortAttached);
        QSignalSpy removed(&f.detector, &QzatDeviceDetectorBase::serialPortRemoved);
        emit f.window.serialPortAttached(QStringLiteral("COM7"));
        emit f.window.serialPortRemoved(QStringLiteral("COM7"));
        QCOMPARE(attached.count(), 1);
        QCOMPARE(attached.first().first().toString(), QStringLiteral("COM7"));
        QCOMPARE(removed.count(), 1);
    }
};

QTEST_MAIN(TstDeviceDetector)
#include "tst_devicedetector.moc"
