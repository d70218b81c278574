/*
 * Compares the step factory with a table of what each step must be: its name in the menu, class,
 * key, display name and flags. The table drives the tests: one checks the names and their order,
 * one creates each step and reads its properties, one opens the settings dialog of each step that
 * has one. Two further tests cover names that are almost right and objects that are no step. A
 * step added to, renamed in or moved within the catalogue needs the same change in the table.
 */
#include "controller.h"
#include "modalanswers.h"
#include "qzattracemodule.h"
#include "readercontroller.h"

#include <QtTest>

#include <memory>

namespace {

// The names of one step are independent and must not be derived from each other: "Test GPO" in the
// catalogue has the class GpoTestController, the key "GPOTest" and the display name "GPO Test".
struct Identity
{
    // The text that createController takes and taskTypeName gives back; it also names the data
    // row.
    const char *catalogueName;
    const char *className;
    // Whether the class derives from ReaderController, checked with a cast on the created step.
    bool readerStep;
    const char *key;
    const char *displayName;
    bool replugAfter;
    bool longWaitAfter;
    // Also decides whether the step gets a row in the dialog test.
    bool hasSettings;
};

// The catalogue as operators and graph files know it, in menu order.
const Identity catalogue[] = {
        {"Flash with SamBa", "SamBaController", false, "SamBa", "Flashing with SAM-BA", true, true,
         true},
        {"Flash with Bossa", "BossaController", false, "BOSSA", "Flashing with BOSSA", true, true,
         true},
        {"Update with Firmware", "UpdateController", false, "Update", "Update", false, false, true},
        {"Test Reading", "ReadTestController", true, "ReadTest", "Test Reading", false, false,
         true},
        {"Check Status Register", "CheckStatusRegController", true, "CheckStatusReg",
         "Check Status Register", false, false, true},
        {"Test GPO", "GpoTestController", true, "GPOTest", "GPO Test", false, false, true},
        {"Switch Current System", "SwitchSystemController", true, "SwitchSystem",
         "Switch Current System", false, true, false},
        {"Switch To USART", "SwitchToUsartController", true, "SwitchToUsart", "Switch To USART",
         false, false, false},
        {"Reboot Reader", "RebootController", true, "Reboot", "Reboot Reader", false, true, false},
        {"Set Settings Permanent", "SettingsController", true, "SetSettingsPerm",
         "Set Settings Permanent", false, false, true},
        {"Set Hidden Settings (MOX)", "MoxHiddenSettingsController", true, "HiddenSettings",
         "Assign Hidden Settings", false, false, true},
        {"Set Antenna Count Settings (MOX)", "MoxAntennaCountSettingsController", true,
         "AntennaCountSettings", "Assign Antenna Count Settings", false, false, true},
        {"Set Reflected Power Settings (MOX)", "MoxReflectedPowerSettingsController", true,
         "ReflectedPowerSettings", "Assign Reflected Power Settings", false, false, true},
        {"Measure Reflected Power (MOX)", "RFPMeasrurementController", true, "ReflectedPower",
         "Reflected Power Measurement", false, false, true},
        {"Spectrum Analyzer Hameg (MOX)", "SpectrumAnalyzerController", true, "SpectrumAnalyzer",
         "Spectrum Analyzer Measurement Hameg (MOX)", false, false, true},
        {"Open in Quillon", "QuillonController", false, "Quillon", "Quillon Test", false, false,
         true},
        {"Clear EEPROM", "ClearEepromController", false, "ClearEeprom", "Clear EEPROM", false,
         false, true},
        {"Change Reader Connection", "ChangeReaderConnectionController", false,
         "ChangeReaderConnection", "Change Reader Connection", false, false, true},
};

// One row per catalogue entry, or per entry with settings.
void entryRows(bool withSettingsOnly)
{
    // The rows carry the index and not the entry, as an int column works without making Identity
    // known to the meta type system.
    QTest::addColumn<int>("entry");
    for (int i = 0; i < int(std::size(catalogue)); ++i) {
        // With withSettingsOnly set, the two switch steps and the reboot step are left out, as
        // their hasSettings is false.
        if (catalogue[i].hasSettings || !withSettingsOnly)
            QTest::newRow(catalogue[i].catalogueName) << i;
    }
}

} // namespace

class TstStepCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void namesInMenuOrder()
    {
        QStringList expected;
        for (const Identity &entry : catalogue)
            expected << entry.catalogueName;
        // Whole lists are compared, so a missing, an extra or a moved name fails alike.
        QCOMPARE(Controller::taskTypeNames(), expected);
    }

    void eachNameMakesItsStep_data() { entryRows(false); }

    void eachNameMakesItsStep()
    {
        QFETCH(int, entry);
        const Identity &id = catalogue[entry];
        QObject owner;
        QWidget window;
        // The step has both a parent and a unique_ptr. That works because it is declared last and
        // so destroyed first, which takes it off the owner's children before the owner goes. 4 and
        // 9 differ so that swapped index and count would be noticed.
        std::unique_ptr<Controller> step(
                Controller::createController(id.catalogueName, 4, 9, &window, &owner));
        QVERIFY(step);
        QCOMPARE(step->metaObject()->className(), id.className);
        // The owner is the QObject parent, while the window is only stored as parentWidget; the
        // two must not be mixed up.
        QCOMPARE(step->parent(), &owner);
        QCOMPARE(step->parentWidget, &window);
        QCOMPARE(qobject_cast<ReaderController *>(step.get()) != nullptr, id.readerStep);
        QCOMPARE(step->key, QString(id.key));
        QCOMPARE(step->name, QString(id.displayName));
        QCOMPARE(step->replugAfter, id.replugAfter);
        QCOMPARE(step->longWaitAfter, id.longWaitAfter);
        QCOMPARE(step->hasSettings, id.hasSettings);
        QCOMPARE(step->index, 4u);
        QCOMPARE(step->count, 9u);
        QCOMPARE(step->state, Controller::Idle);
        // Creating a step does not initialize it: the settings stay null until init is called.
        QVERIFY(!step->initOk);
        QVERIFY(!step->graphSettings);
        QVERIFY(!step->globals);
        // The round trip that graph files rely on.
        QCOMPARE(Controller::taskTypeName(step.get()), QString(id.catalogueName));
        // Each step is a trace module named after its class.
        auto *module = dynamic_cast<QzatTraceModule *>(step.get());
        QVERIFY(module);
        // Trimmed, so blanks round the module name do not count.
        QCOMPARE(module->moduleName().trimmed(), QString(id.className));
    }

    void settingsDialogTakesTheRecordThroughExec_data() { entryRows(true); }

    // Each dialog is its step's class name + "Settings", and its own first slots are
    // int exec(<step>::Settings*), then accept().
    void settingsDialogTakesTheRecordThroughExec()
    {
        QFETCH(int, entry);
        const Identity &id = catalogue[entry];
        QObject owner;
        QWidget window;
        std::unique_ptr<Controller> step(
                Controller::createController(id.catalogueName, 0, 1, &window, &owner));
        QVERIFY(step);
        QString className;
        QStringList own;
        QByteArray execType;
        // Set up before showSettings(), which blocks in the dialog's own event loop. The handler
        // runs inside that loop, notes what it needs and closes the dialog; without the close the
        // test would hang.
        ModalAnswers answers({[&](QWidget *modal) {
            const QMetaObject *meta = modal->metaObject();
            className = meta->className();
            // methodOffset() is the first method the dialog class adds itself, so the methods
            // inherited from QDialog and QWidget are skipped.
            for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
                own << QString::fromLatin1(meta->method(i).methodSignature());
            // The signature holds name and parameters but no return type, so the type of exec is
            // fetched separately.
            execType = meta->method(meta->methodOffset()).typeName();
            modal->close();
        }});
        step->showSettings();
        // Exactly one dialog was opened; a message box before or after it would raise the count.
        QCOMPARE(answers.seen(), 1);
        QCOMPARE(className, QString(id.className) + QStringLiteral("Settings"));
        // Only the first two methods are fixed. A dialog may declare more after them, but one
        // placed ahead of exec fails the test.
        QCOMPARE(own.mid(0, 2),
                 (QStringList{QStringLiteral("exec(%1::Settings*)").arg(id.className),
                              QStringLiteral("accept()")}));
        QCOMPARE(execType, QByteArray("int"));
    }

    void nearMissesMakeNothing_data()
    {
        QTest::addColumn<QString>("name");
        // Names are matched exactly: case and outer blanks count, and neither key nor class name
        // is accepted instead. "Measure Reflected Power" fails because the catalogue name ends in
        // "(MOX)".
        QTest::newRow("case") << "test reading";
        QTest::newRow("trailing blank") << "Test Reading ";
        QTest::newRow("leading blank") << " Clear EEPROM";
        QTest::newRow("key instead of name") << "ReadTest";
        QTest::newRow("class name") << "ReadTestController";
        QTest::newRow("without mark") << "Measure Reflected Power";
        QTest::newRow("empty") << "";
    }

    void nearMissesMakeNothing()
    {
        QFETCH(QString, name);
        QObject owner;
        QVERIFY(!Controller::createController(name, 0, 1, nullptr, &owner));
        // A refused name must also leave no half-made object behind at the owner.
        QVERIFY(owner.children().isEmpty());
    }

    void objectsThatAreNoStepHaveNoName()
    {
        QObject plain;
        // A QObject that is no step and a null pointer both give an empty name, so callers can
        // pass any object without checking it first.
        QCOMPARE(Controller::taskTypeName(&plain), QString());
        QCOMPARE(Controller::taskTypeName(nullptr), QString());
    }
};

// The tests create widgets and dialogs, so they need the application object that this macro sets
// up.
QTEST_MAIN(TstStepCatalogue)
#include "tst_stepcatalogue.moc"
