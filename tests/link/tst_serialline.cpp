// The station's serial line set-up, on a real pty pair.
#include "ptypair.h"
#include "qzatserialline.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

// What arrives at the other end when port sends "C"; empty when nothing comes.
QByteArray arrivingAt(const QString &otherEnd, QSerialPort *port)
{
    QSerialPort other(otherEnd);
    QzatSerialLine::set8N1(&other);
    if (!other.open(QIODevice::ReadWrite) || port->write("C", 1) != 1
        || !port->waitForBytesWritten(5000))
        return QByteArray();
    QByteArray got;
    QDeadlineTimer deadline(10000);
    while (got.isEmpty() && !deadline.hasExpired()) {
        other.waitForReadyRead(50);
        got += other.readAll();
    }
    return got;
}

} // namespace

class TestSerialLine : public QObject
{
    Q_OBJECT
private slots:
    void opensEightNoneOneWithoutFlowControl_data()
    {
        QTest::addColumn<int>("baud");
        QTest::newRow("reader, 115200") << 115200;
        QTest::newRow("analyzer, 9600") << 9600;
    }

    void opensEightNoneOneWithoutFlowControl()
    {
        QFETCH(int, baud);
        PtyPair pair;
        QVERIFY2(pair.start(), qPrintable(pair.errorString()));
        std::unique_ptr<QSerialPort> port(QzatSerialLine::open8N1(pair.first(), baud));
        QVERIFY(port);
        QVERIFY(port->isOpen());
        QCOMPARE(port->openMode(), QIODevice::ReadWrite);
        QCOMPARE(port->baudRate(QSerialPort::Input), baud);
        QCOMPARE(port->baudRate(QSerialPort::Output), baud);
        QCOMPARE(port->dataBits(), QSerialPort::Data8);
        QCOMPARE(port->parity(), QSerialPort::NoParity);
        QCOMPARE(port->stopBits(), QSerialPort::OneStop);
        QCOMPARE(port->flowControl(), QSerialPort::NoFlowControl);
        QVERIFY(!port->parent());

        QCOMPARE(arrivingAt(pair.second(), port.get()), QByteArray("C"));
    }

    void bareNameIsTheDeviceUnderDev()
    {
        // The names the project writes ("COM" and a number) open the device of that name
        // under /dev/, here a link to the pty.
        if (geteuid() != 0)
            QSKIP("a link under /dev needs root");
        const QString name = QStringLiteral("COMsl%1").arg(QCoreApplication::applicationPid());
        PtyPair pair;
        QVERIFY2(pair.start(10000, "/dev/" + name), qPrintable(pair.errorString()));
        std::unique_ptr<QSerialPort> port(QzatSerialLine::open8N1(name));
        QVERIFY(port);
        QCOMPARE(arrivingAt(pair.first(), port.get()), QByteArray("C"));
    }

    void unopenablePortIsNull()
    {
        QTemporaryDir dir;
        QString error;
        QCOMPARE(QzatSerialLine::open8N1(dir.filePath("gone"), 115200, &error),
                 static_cast<QSerialPort *>(nullptr));
        QVERIFY(!error.isEmpty());
        // Without an error string to fill.
        QCOMPARE(QzatSerialLine::open8N1(dir.filePath("gone")),
                 static_cast<QSerialPort *>(nullptr));
    }
};

QTEST_MAIN(TestSerialLine)
#include "tst_serialline.moc"
