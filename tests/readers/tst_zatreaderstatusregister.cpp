/*
 * Checks that a status register value of zero does not by itself say whether the read succeeded:
 * the flag from statusRegisterRead() carries that. The tests script the simulator's reply to
 * request 01-08, open the link and call initDevice(), which is expected to return RESULT_OK even
 * when that reply is a failure or too short. A later change report from the simulator then has to
 * set the flag, although the value stays zero.
 */
#include "moxreaderlink.h"
#include "siminterrupt.h"

#include <QSignalSpy>
#include <QtTest>

// The reader object tells a status register it read from one it could not read.
class TestZatReaderStatusRegister : public QObject
{
    Q_OBJECT
private slots:
    void identificationRead_data()
    {
        QTest::addColumn<int>("script"); // 0 the reader's answer, 1 failure, 2 short reply
        QTest::addColumn<bool>("read");
        QTest::addColumn<qulonglong>("value");
        QTest::newRow("zero read") << 0 << true << qulonglong(0);
        QTest::newRow("failure status") << 1 << false << qulonglong(0);
        QTest::newRow("short reply") << 2 << false << qulonglong(0);
    }
    void identificationRead()
    {
        QFETCH(int, script);
        QFETCH(bool, read);
        QFETCH(qulonglong, value);
        MoxReaderLink link;
        // Script 0 leaves the simulator's own answer in place. The other replies have to be
        // scripted before initDevice(), after which the flag is checked.
        if (script == 1)
            link.sim.scriptAlways(0x01, 0x08, SimResponse::failure(0x01));
        else if (script == 2)
            link.sim.scriptAlways(0x01, 0x08, SimResponse::reply(QByteArray::fromHex("0000")));
        QVERIFY(link.open());
        QVERIFY(!link.reader->statusRegisterRead());
        QCOMPARE(link.reader->initDevice(), int(RESULT_OK));
        QCOMPARE(link.reader->statusRegisterRead(), read);
        QCOMPARE(link.reader->statusRegister(), value);
    }

    void changeReportMakesTheValueKnown()
    {
        MoxReaderLink link;
        link.sim.scriptAlways(0x01, 0x08, SimResponse::failure(0x01));
        QVERIFY(link.open());
        QCOMPARE(link.reader->initDevice(), int(RESULT_OK));
        QVERIFY(!link.reader->statusRegisterRead());
        QSignalSpy changed(link.reader.get(), &QzatReaderInterface::changedStatusRegister);
        link.sim.sendFrame(SimInterrupt::statusRegister(0));
        QVERIFY(changed.wait(5000));
        QVERIFY(link.reader->statusRegisterRead());
        QCOMPARE(link.reader->statusRegister(), qulonglong(0));
    }
};

QTEST_GUILESS_MAIN(TestZatReaderStatusRegister)
#include "tst_zatreaderstatusregister.moc"
