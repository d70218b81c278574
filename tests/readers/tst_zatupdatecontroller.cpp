#include "qzatupdateimage.h"
#include "simpvnimage.h"

#include <QtTest>

class TstZatUpdateController : public QObject
{
    Q_OBJECT

private slots:
    // --- Cutting the image -----------------------------------------------------------------
    void lastFrameIndex_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("last");
        QTest::newRow("header only") << 12 << 0;
        QTest::newRow("short start block") << 64 << 0;
        QTest::newRow("no data") << 65 << -1;
        QTest::newRow("one byte") << 66 << 0;
        QTest::newRow("one full block") << 305 << 0;
        QTest::newRow("one block and a byte") << 306 << 1;
        QTest::newRow("256 KiB") << 256 * 1024 << 1091;
    }
    void lastFrameIndex()
    {
        QFETCH(int, fileSize);
        QFETCH(int, last);
        const QByteArray file = SimPvnImage::build(fileSize);
        QCOMPARE(file.size(), fileSize);
        QCOMPARE(QzatUpdateImage(file.left(12), file).lastFrameIndex(), last);
    }

    void frames_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("startFrameSize");
        QTest::addColumn<QList<int>>("blockSizes");
        QTest::newRow("short start block") << 40 << 1 + 12 + 4 + 28 << QList<int>{0};
        QTest::newRow("one byte") << 66 << 70 << QList<int>{1};
        QTest::newRow("one full block") << 305 << 70 << QList<int>{240};
        QTest::newRow("last block of one byte") << 306 << 70 << QList<int>{240, 1};
        QTest::newRow("three blocks") << 65 + 600 << 70 << QList<int>{240, 240, 120};
    }
    void frames()
    {
        QFETCH(int, fileSize);
        QFETCH(int, startFrameSize);
        QFETCH(QList<int>, blockSizes);
        const QByteArray file = SimPvnImage::build(fileSize, 7);
        const QzatUpdateImage image(file.left(12), file);

        const QByteArray start = image.startFrame();
        QCOMPARE(start.size(), startFrameSize);
        QCOMPARE(start.left(1), QByteArray::fromHex("55"));
        QCOMPARE(start.mid(1, 12), file.left(12));
        QCOMPARE(start.mid(13, 4), QByteArray::fromHex("00000000"));

        // Header, start block and the blocks put together again are the file.
        QByteArray joined = start.mid(1, 12) + start.mid(17);
        QCOMPARE(image.lastFrameIndex(), blockSizes.size() - 1);
        for (int n = 0; n < blockSizes.size(); ++n) {
            const QByteArray frame = image.dataFrame(n, uchar(0xA0 + n));
            QCOMPARE(frame.size(), 2 + blockSizes.at(n));
            QCOMPARE(uchar(frame.at(0)), uchar(0x88));
            QCOMPARE(uchar(frame.at(1)), uchar(0xA0 + n));
            joined += frame.mid(2);
        }
        QCOMPARE(joined, file);

        QVERIFY(image.dataFrame(-1, 0).isEmpty());
        QVERIFY(image.dataFrame(blockSizes.size(), 0).isEmpty());
        QCOMPARE(QzatUpdateImage::repeatRequest(0x42), QByteArray::fromHex("334299"));
    }

    void restartIndex_data()
    {
        QTest::addColumn<int>("acknowledged");
        QTest::addColumn<int>("sentFlow");
        QTest::addColumn<int>("bootloaderFlow");
        QTest::addColumn<int>("restart");
        // 10 data frames: indexes 0 to 9.
        QTest::newRow("same flow: the rejected frame again") << 5 << 10 << 10 << 5;
        QTest::newRow("two frames back") << 5 << 10 << 8 << 3;
        QTest::newRow("back across the flow wrap") << 5 << 2 << 254 << 1;
        QTest::newRow("back past the first frame") << 1 << 10 << 5 << 0;
        QTest::newRow("flow ahead counts as far back") << 3 << 7 << 8 << 0;
        QTest::newRow("rejected start frame") << 0 << 0 << 0 << 0;
        QTest::newRow("beyond the last frame") << 12 << 9 << 9 << 9;
    }
    void restartIndex()
    {
        QFETCH(int, acknowledged);
        QFETCH(int, sentFlow);
        QFETCH(int, bootloaderFlow);
        QFETCH(int, restart);
        const QByteArray file = SimPvnImage::build(65 + 240 * 10);
        const QzatUpdateImage image(file.left(12), file);
        QCOMPARE(image.restartIndex(acknowledged, uchar(sentFlow), uchar(bootloaderFlow)), restart);
    }
};

QTEST_MAIN(TstZatUpdateController)
#include "tst_zatupdatecontroller.moc"
