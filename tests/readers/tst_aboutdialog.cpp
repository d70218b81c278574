/*
 * Checks that the about dialog's logo is readable from the resource system as an uncompressed PNG,
 * and that the dialog shows an image of that size and ends as accepted once its OK button is
 * clicked.
 */
#include "labelpixmap.h"
#include "qzatzataboutdialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QResource>
#include <QtTest>

class tst_AboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void logoResourceIsAStoredPng();
    void dialogShowsLogoAndCloses();
};

void tst_AboutDialog::logoResourceIsAStoredPng()
{
    // Registered at start-up, before any dialog exists.
    const QString path(":/QzatGuiLib/logo/zatAboutLogo");
    QResource resource(path);
    QVERIFY(resource.isValid());
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The length is given because the signature is compared as eight raw bytes, the first being
    // 0x89.
    QVERIFY(file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8));
    QVERIFY(!QImage(path, "PNG").isNull());
}

void tst_AboutDialog::dialogShowsLogoAndCloses()
{
    QzatZatAboutDialog dialog;
    QLabel *logo = dialog.findChild<QLabel *>("logoLabel");
    QVERIFY(logo);
    const QPixmap pixmap = labelPixmap(logo);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.size(), QImage(":/QzatGuiLib/logo/zatAboutLogo").size());

    QDialogButtonBox *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    // Must be queued before exec(), which blocks: the zero timeout then fires inside the dialog's
    // own event loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, this, [] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *about = qobject_cast<QzatZatAboutDialog *>(modal))
            about->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
}

QTEST_MAIN(tst_AboutDialog)
#include "tst_aboutdialog.moc"
