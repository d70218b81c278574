/*
 * Plays the hardware side of a HID device and the program side in one process, with the kernel's
 * HID layer in between. initTestCase creates the virtual device, the test finds its node through
 * sysfs, sends a report each way and then destroys the device while it is still open. The uhid
 * descriptor in m_uhid has to stay open for the whole run, because the kernel removes the virtual
 * device when that descriptor is closed.
 */
#include "qzathiddevice.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

// The whole path down to the kernel: a virtual HID device made through /dev/uhid appears as a
// hidraw node that the platform backend opens. Runs only where /dev/uhid can be opened.
class TstHidUhid : public QObject
{
    Q_OBJECT

private:
    int m_uhid = -1;
    // Marks the virtual device: the test finds its node among other hidraw nodes by this text and
    // expects it again as the serial number.
    const QByteArray m_uniq = "UHID-SN-1";

    // Hands over the whole event in a single write; a short write counts as a failure just like an
    // error.
    bool sendEvent(const uhid_event &event)
    {
        return ::write(m_uhid, &event, sizeof(event)) == ssize_t(sizeof(event));
    }

    // The next event of the given type the kernel sends to the device, within timeoutMs.
    bool waitForEvent(quint32 type, uhid_event &event, int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            pollfd fd = {m_uhid, POLLIN, 0};
            // Waiting in slices of 100 ms brings the loop back to the time check even when the
            // kernel sends nothing. Reading only after poll() reports something keeps read() from
            // blocking beyond the limit.
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            if (::read(m_uhid, &event, sizeof(event)) <= 0)
                return false;
            // Events of other types, such as those for start and open, are read and dropped here.
            // Each read overwrites event, so its content counts only when the function returns
            // true.
            if (event.type == type)
                return true;
        }
        return false;
    }

    QString hidrawNode() const
    {
        const QDir sys(QStringLiteral("/sys/class/hidraw"));
        for (const QString &node : sys.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // The kernel writes the unique text as a HID_UNIQ line into this file. The line end is
            // part of the search, so a device named UHID-SN-10 would not be taken for UHID-SN-1.
            QFile uevent(sys.filePath(node + QStringLiteral("/device/uevent")));
            if (uevent.open(QIODevice::ReadOnly)
                && uevent.readAll().contains("HID_UNIQ=" + m_uniq + "\n"))
                return QStringLiteral("/dev/") + node;
        }
        // An empty name means that the node is not there yet, and the caller asks again.
        return QString();
    }

private slots:
    void initTestCase()
    {
        m_uhid = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
        if (m_uhid < 0)
            QSKIP("/dev/uhid is not available here");
        const QByteArray descriptor
                = QByteArray::fromHex("0600ff0901a101150026ff007508954009018102954009019102c0");
        uhid_event create{};
        create.type = UHID_CREATE2;
        std::strcpy(reinterpret_cast<char *>(create.u.create2.name), "Sorvane test reader");
        std::strcpy(reinterpret_cast<char *>(create.u.create2.uniq), m_uniq.constData());
        // Tells the kernel how many bytes of rd_data belong to the descriptor, which describes 64
        // bytes each way without report ids.
        create.u.create2.rd_size = quint16(descriptor.size());
        create.u.create2.bus = 0x03;
        create.u.create2.vendor = 0x1325;
        create.u.create2.product = 0xc02a;
        std::memcpy(create.u.create2.rd_data, descriptor.constData(), size_t(descriptor.size()));
        QVERIFY(sendEvent(create));
    }

    void cleanupTestCase()
    {
        if (m_uhid >= 0)
            ::close(m_uhid);
    }

    void reportsThroughTheKernel()
    {
        QString node;
        // The node turns up some time after the create event. The assignment inside the condition
        // keeps the name that ended the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!(node = hidrawNode()).isEmpty(), 10000);
        QzatHidDevice device(node);
        QTRY_VERIFY_WITH_TIMEOUT(device.open(QIODevice::ReadWrite), 10000); // udev may lag
        QCOMPARE(device.inputReportLength(), quint16(65));
        QCOMPARE(device.outputReportLength(), quint16(65));
        QCOMPARE(device.serialNumber(), QString::fromLatin1(m_uniq));

        QByteArray out = QByteArray::fromHex("0002abcd");
        // Four bytes and 61 zeros make the 65 bytes of a report; the leading 0 is the id byte for
        // a device without numbered reports.
        out.append(QByteArray(61, '\0'));
        QCOMPARE(device.write(out), qint64(65));
        uhid_event event{};
        QVERIFY(waitForEvent(UHID_OUTPUT, event));
        const QByteArray sent(reinterpret_cast<const char *>(event.u.output.data),
                              event.u.output.size);
        // Leaves out the id byte and compares only the end, so the check holds whether or not the
        // leading 0 is passed on to the device.
        QVERIFY(sent.endsWith(out.mid(1)));

        uhid_event input{};
        input.type = UHID_INPUT2;
        // The event carries the 64 bytes alone. The device side adds the id byte in front, so 65
        // bytes arrive and the first three read 00 03 11.
        input.u.input2.size = 64;
        input.u.input2.data[0] = 3;
        input.u.input2.data[1] = 0x11;
        QVERIFY(sendEvent(input));
        QTRY_COMPARE_WITH_TIMEOUT(device.bytesAvailable(), qint64(65), 10000);
        QCOMPARE(device.read(3), QByteArray::fromHex("000311"));

        // The device vanishes: the reader thread ends and close still works.
        QSignalSpy finished(&device, &QIODevice::readChannelFinished);
        uhid_event destroy{};
        destroy.type = UHID_DESTROY;
        QVERIFY(sendEvent(destroy));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(device.write(out), qint64(0));
        device.close();
        QVERIFY(!device.isDeviceOpen());
    }
};

QTEST_GUILESS_MAIN(TstHidUhid)
#include "tst_hiduhid.moc"
