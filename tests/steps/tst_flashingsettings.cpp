// The two flashing dialogs: each its own form and rows on the shared base.
#include "bossacontrollersettings.h"
#include "sambacontrollersettings.h"

#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QtTest>

#include <memory>

namespace {

// A form row as "label name:label text|field widgets", the field's widgets in order.
QString rowText(QFormLayout *form, int row)
{
    // A row without a label keeps the empty text before the bar, as in "|verifyCheckBox". Two
    // widgets in one field are joined by a comma.
    QString text;
    if (QLayoutItem *label = form->itemAt(row, QFormLayout::LabelRole)) {
        auto *widget = qobject_cast<QLabel *>(label->widget());
        // The cast gives null for anything but a label, and the question mark then makes the row
        // differ visibly from the expected text.
        text = widget ? widget->objectName() + ':' + widget->text() : QStringLiteral("?");
    }
    QStringList fields;
    if (QLayoutItem *field = form->itemAt(row, QFormLayout::FieldRole)) {
        // A layout item is either a widget or a nested layout. The nested case is a path edit with
        // its button, whose order in the layout decides the order of the names.
        if (field->widget()) {
            fields << field->widget()->objectName();
        } else if (QLayout *layout = field->layout()) {
            for (int i = 0; i < layout->count(); ++i)
                fields << layout->itemAt(i)->widget()->objectName();
        }
    }
    return text + '|' + fields.join(',');
}

// The rectangle a row takes: its label and its field.
QRect rowRect(QFormLayout *form, int row)
{
    // Starts as a null rectangle, which leaves the first united geometry unchanged, so a row
    // without a label is simply the rectangle of its field.
    QRect rect;
    for (QFormLayout::ItemRole role : {QFormLayout::LabelRole, QFormLayout::FieldRole}) {
        if (QLayoutItem *item = form->itemAt(row, role))
            rect |= item->geometry();
    }
    return rect;
}

} // namespace

class TstFlashingSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each row describes one dialog completely: names, sizes, form rows and own slots. A change to
    // a form or to the order of its slots has to be repeated here.
    void eachDialogHasItsOwnForm_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("rows");
        // Not called slots, because Qt defines that word as a macro.
        QTest::addColumn<QStringList>("slotList");

        QTest::newRow("SAM-BA")
                << "samba"
                << "SamBaControllerSettingsClass"
                << "SamBa - Settings" << QSize(400, 209) << "SamBa"
                << QStringList{"label:SamBa EXE:|sambaExePathEdit,openSamBaExeButton",
                               "label_2:Connection:|connectionLineEdit",
                               "label_4:Board Type:|boardTypeLineEdit",
                               "label_5:Bootloader:|bootloaderPathLineEdit,openBootloaderButton"}
                << QStringList{"exec(SamBaController::Settings*)", "accept()",
                               "openSamBaExecutable()", "openBootloaderFile()"};
        QTest::newRow("BOSSA")
                << "bossa"
                << "BossaControllerSettingsClass"
                << "BossaControllerSettings" << QSize(400, 230) << "BOSSA"
                << QStringList{"label:BOSSA EXE:|bossaExePathEdit,openBossaExeButton",
                               "label_2:Connection:|connectionLineEdit",
                               "label_5:Bootloader:|bootloaderPathLineEdit,openBootloaderButton",
                               "|verifyCheckBox"}
                << QStringList{"exec(BossaController::Settings*)", "accept()",
                               "openBossaExecutable()", "openBootloaderFile()"};
    }

    void eachDialogHasItsOwnForm()
    {
        QFETCH(QString, program);
        QFETCH(QString, objectName);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(QString, header);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, slotList);

        // Held through the base class, so one test body serves both dialogs. metaObject() is
        // virtual and still reports the concrete class.
        std::unique_ptr<QDialog> dialog;
        if (program == "samba")
            dialog = std::make_unique<SamBaControllerSettings>();
        else
            dialog = std::make_unique<BossaControllerSettings>();
        QCOMPARE(dialog->objectName(), objectName);
        QCOMPARE(dialog->windowTitle(), title);
        // Read before the dialog is shown, so this is the size the form sets and not one chosen by
        // the window system.
        QCOMPARE(dialog->size(), size);
        QCOMPARE(dialog->minimumSize(), QSize(400, 170));
        QCOMPARE(dialog->findChild<QLabel *>("moduleLabel")->text(), header);

        // Counting from methodOffset leaves out everything inherited, so only methods the dialog
        // itself declares to the meta-object system are listed, in their order of declaration. A
        // slot moved into the shared base would vanish from this list.
        const QMetaObject *meta = dialog->metaObject();
        QStringList own;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            own << QString::fromLatin1(meta->method(i).methodSignature());
        QCOMPARE(own, slotList);

        auto *form = dialog->findChild<QFormLayout *>("formLayout");
        QVERIFY(form);
        // The gap measured between the visible rows below has to equal this value.
        QCOMPARE(form->verticalSpacing(), 6);
        QStringList shown;
        for (int row = 0; row < form->rowCount(); ++row)
            shown << rowText(form, row);
        QCOMPARE(shown, rows);

        // Shown, every row follows the one above at the form's spacing: no row of the other
        // program's hides in between.
        dialog->show();
        // The geometry is final only after the layout has been activated for a visible window, so
        // the rows are measured after exposure.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // bottom() is the last pixel inside a rectangle, hence the extra 1: a row from 10 with
        // height 20 has bottom 29, and with the next row at 36 the gap is 36 - 29 - 1 = 6.
        for (int row = 1; row < form->rowCount(); ++row)
            QCOMPARE(rowRect(form, row).top() - rowRect(form, row - 1).bottom() - 1, 6);
    }
};

// The test class is declared in a source file, so the moc output is included after it to supply
// its meta-object code.
QTEST_MAIN(TstFlashingSettings)
#include "tst_flashingsettings.moc"
