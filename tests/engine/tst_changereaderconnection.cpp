/*
 * Runs the step that changes the reader connection part-way through a test graph, together with
 * its settings dialog. The graph tests store values for the step in a StepFixture, initialise the
 * graph and then compare the per-position connections in the globals with the signals recorded for
 * the step. The dialog tests open the real modal dialog, so a ModalAnswers object has to exist
 * before the blocking exec or showSettings call; its callbacks press the buttons through widgets
 * looked up by Form. The other tests run steps, against a simulated reader or with no reader
 * request at all.
 */
#include "changereaderconnectioncontroller.h"
#include "changereaderconnectioncontrollersettings.h"
#include "labelpixmap.h"
#include "modalanswers.h"
#include "stepfixture.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Connection = ChangeReaderConnectionController::Settings;

// Gives null for a step of another type. The callers use the result unchecked, so they pass only
// steps added as "Change Reader Connection".
ChangeReaderConnectionController *asChange(Controller *step)
{
    return qobject_cast<ChangeReaderConnectionController *>(step);
}

// The dialog's widgets, found by their object names.
struct Form
{
    explicit Form(QWidget *dialog)
    {
        // The field passed in decides the class to search for: with a QSpinBox pointer,
        // decltype(*widget) is QSpinBox& and the lookup becomes findChild<QSpinBox *>. A widget
        // with the right name but another class therefore counts as not found. The check returns
        // from the lambda alone, so the remaining fields are still looked up.
        auto find = [dialog](auto *&widget, const char *name) {
            widget = dialog->findChild<std::remove_reference_t<decltype(*widget)> *>(name);
            QVERIFY2(widget, name);
        };
        find(readerSerialRadioButton, "readerSerialRadioButton");
        find(readerTcpRadioButton, "readerTcpRadioButton");
        find(readerSerialWidget, "readerSerialWidget");
        find(readerTcpWidget, "readerTcpWidget");
        find(readerPortSpinBox, "readerPortSpinBox");
        find(readerIp1Edit, "readerIp1Edit");
        find(readerIp2Edit, "readerIp2Edit");
        find(readerIp3Edit, "readerIp3Edit");
        find(readerIp4Edit, "readerIp4Edit");
        find(readerPortEdit, "readerPortEdit");
        find(buttonBox, "buttonBox");
        find(label_3, "label_3");
        find(moduleLabel, "moduleLabel");
        find(groupBox, "groupBox");
    }

    QRadioButton *readerSerialRadioButton = nullptr;
    QRadioButton *readerTcpRadioButton = nullptr;
    QWidget *readerSerialWidget = nullptr;
    QWidget *readerTcpWidget = nullptr;
    QSpinBox *readerPortSpinBox = nullptr;
    QLineEdit *readerIp1Edit = nullptr;
    QLineEdit *readerIp2Edit = nullptr;
    QLineEdit *readerIp3Edit = nullptr;
    QLineEdit *readerIp4Edit = nullptr;
    QLineEdit *readerPortEdit = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *moduleLabel = nullptr;
    QGroupBox *groupBox = nullptr;
};

// Each lookup stays valid for the whole test program.
Form *formOf(QWidget *dialog)
{
    // The unique_ptr keeps each Form at its address while the vector grows, so pointers returned
    // earlier stay usable. A call for the same dialog adds a new Form instead of searching for an
    // old one. The widget pointers inside belong to the dialog and must not be used once it is
    // destroyed.
    static std::vector<std::unique_ptr<Form>> forms;
    forms.push_back(std::make_unique<Form>(dialog));
    return forms.back().get();
}

void clickOk(QWidget *dialog)
{
    // A click on the real button takes the dialog's own path for OK, including its address check,
    // which a direct call of accept() could bypass.
    formOf(dialog)->buttonBox->button(QDialogButtonBox::Ok)->click();
}

void clickCancel(QWidget *dialog)
{
    formOf(dialog)->buttonBox->button(QDialogButtonBox::Cancel)->click();
}

// A dialog answer that enters a serial port number and accepts.
std::function<void(QWidget *)> enterSerial(int port)
{
    // The port is captured by value because the answer runs later, when the dialog is open and
    // enterSerial has long returned.
    return [port](QWidget *dialog) {
        Form *ui = formOf(dialog);
        ui->readerSerialRadioButton->setChecked(true);
        ui->readerPortSpinBox->setValue(port);
        clickOk(dialog);
    };
}

// Expects five texts: the four octets in order, then the TCP port. The test rows use the same
// order.
void setEdits(QWidget *dialog, const QStringList &texts)
{
    Form *ui = formOf(dialog);
    QLineEdit *edits[] = {ui->readerIp1Edit, ui->readerIp2Edit, ui->readerIp3Edit,
                          ui->readerIp4Edit, ui->readerPortEdit};
    for (int i = 0; i < 5; ++i)
        edits[i]->setText(texts.at(i));
}

// Per position: "S:port" or "T:address".
QStringList connections(GlobalSettings &g, int count)
{
    // Only interface 1 is listed with its address. Every other value, an unknown interface
    // included, is listed with its port under "S:".
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << (g.readerInterface(uint(i)) == 1 ? "T:" + g.readerAddress(uint(i))
                                                 : "S:" + g.readerPort(uint(i)));
    return list;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data supplies rows for the
// slot of the same name, which then runs once per row.
class TstChangeReaderConnection : public QObject
{
    Q_OBJECT

private slots:
    void identityAndDialogLook()
    {
        // Declared before the step and so destroyed after it; the dialog's parent widget is still
        // there when the step goes away.
        QWidget window;
        ChangeReaderConnectionController step(0, 1, &window, nullptr);
        ChangeReaderConnectionControllerSettings *dialog = step.dialog();
        QCOMPARE(dialog->parentWidget(), &window);
        QCOMPARE(dialog->windowTitle(), QString("Change Reader Connection - Settings"));
        QCOMPARE(dialog->objectName(), QString("ChangeReaderConnectionControllerSettingsClass"));
        Form *ui = formOf(dialog);
        QVERIFY(!labelPixmap(ui->label_3).isNull());
        QCOMPARE(ui->moduleLabel->text(), QString("Change Reader Connection"));
        QCOMPARE(ui->moduleLabel->font().family(), QString("Tahoma"));
        QCOMPARE(ui->moduleLabel->font().pointSize(), 18);
        QVERIFY(ui->moduleLabel->font().bold());
        QCOMPARE(ui->groupBox->title(), QString("Reader Connection"));
        QCOMPARE(ui->readerPortSpinBox->prefix(), QString("COM"));
        QCOMPARE(ui->readerPortSpinBox->maximum(), 99);
        QCOMPARE(ui->readerIp1Edit->inputMask(), QString("000"));
        QCOMPARE(ui->readerPortEdit->inputMask(), QString("00000"));
        // The fixed size keeps the picture's dimensions independent of the layout's size hint.
        // grab() renders the dialog without showing it, and no check depends on the saved picture.
        dialog->resize(400, 266);
        dialog->grab().save(QDir::current().filePath("changereaderconnectionsettings.png"));
    }

    // The stored values are QVariants so that a row can leave a key out: an invalid QVariant means
    // that the key is not written at all, which differs from an empty value.
    void loadCheckAndSave_data()
    {
        QTest::addColumn<QVariant>("interfaceValue");
        QTest::addColumn<QVariant>("port");
        QTest::addColumn<QVariant>("address");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("lines");
        // The step supplies the text from "Settings invalid" on; the leading line break and
        // "ERROR: " are put in front when an error is shown.
        const QString missing
                = "\nERROR: Settings invalid or missing\nReader connection is not set. \n";
        QTest::newRow("serial") << QVariant(0) << QVariant("COM7") << QVariant() << true
                                << QStringList{"Settings:", " Reader Interface:     SERIAL",
                                               " Reader Port:          COM7"};
        QTest::newRow("tcp") << QVariant(1) << QVariant() << QVariant("10.0.0.7:52460") << true
                             << QStringList{"Settings:", " Reader Interface:     TCP",
                                            " Reader Address:       10.0.0.7:52460"};
        QTest::newRow("nothing stored")
                << QVariant() << QVariant() << QVariant() << false << QStringList{missing};
        // The check looks at the value that belongs to the interface: a TCP record without an
        // address fails although a port is stored.
        QTest::newRow("tcp without address")
                << QVariant(1) << QVariant("COM7") << QVariant() << false << QStringList{missing};
        // The text "tcp" does not convert to a number and ends up as interface 0, which is serial,
        // so COM3 is the value that counts.
        QTest::newRow("interface no number reads as serial")
                << QVariant("tcp") << QVariant("COM3") << QVariant() << true
                << QStringList{"Settings:", " Reader Interface:     SERIAL",
                               " Reader Port:          COM3"};
        // An unknown interface passes the check and prints neither a port nor an address line, as
        // there is no value that belongs to it.
        QTest::newRow("negative interface is unknown")
                << QVariant(-1) << QVariant() << QVariant() << true
                << QStringList{"Settings:", " Reader Interface:     UNKNOWN"};
        // 1 << 32 is 4294967296, whose low 32 bits are all 0. Cutting it down to 32 bits would
        // give 0 and show the record as serial; the row demands UNKNOWN.
        QTest::newRow("interface beyond 32 bits is unknown, not serial")
                << QVariant(qlonglong(1) << 32) << QVariant("COM3") << QVariant() << true
                << QStringList{"Settings:", " Reader Interface:     UNKNOWN"};
        // The number is taken over as the text "7"; no "COM" is put in front of it.
        QTest::newRow("port stored as a number")
                << QVariant(0) << QVariant(7) << QVariant() << true
                << QStringList{"Settings:", " Reader Interface:     SERIAL",
                               " Reader Port:          7"};
    }

    void loadCheckAndSave()
    {
        QFETCH(QVariant, interfaceValue);
        QFETCH(QVariant, port);
        QFETCH(QVariant, address);
        QFETCH(bool, ok);
        QFETCH(QStringList, lines);
        StepFixture f;
        // The base connection fills the table before any change step. The read step takes position
        // 0, so the change step sits at position 1 and the test can look at both sides of it.
        f.setBaseConnection(0, "COM1", QString());
        f.addStep("Test Reading");
        Controller *step = f.addStep("Change Reader Connection");
        if (interfaceValue.isValid())
            f.setStepValue(step, "ReaderInterface", interfaceValue);
        if (port.isValid())
            f.setStepValue(step, "ReaderPort", port);
        if (address.isValid())
            f.setStepValue(step, "ReaderAddress", address);
        f.syncGraph();
        f.initGraph();
        const StepRecording &r = f.recording(step);
        // A row expects either messages or the error, so the joined list also fails when a passed
        // check reports an error or a failed one prints settings lines.
        QStringList seen = r.messages + r.errors;
        QCOMPARE(seen, lines);
        QCOMPARE(step->initOk, ok);
        // Handed on however it reads.
        const Connection c = asChange(step)->currentSettings();
        // Position 1 is the change step's own place. It takes the step's record even where the
        // check failed, while position 0 before it keeps the base's COM1.
        QCOMPARE(f.globals().readerInterface(1), c.interface);
        QCOMPARE(f.globals().readerPort(1), c.port);
        QCOMPARE(f.globals().readerPort(0), QString("COM1"));

        // All three keys are written, also when empty.
        f.graph().clear();
        step->saveSettings(f.graphDir());
        f.syncGraph();
        // The group name ends in the step's position, here 1, which keeps several change steps in
        // one graph apart.
        QCOMPARE(f.graph().childGroups(), QStringList{"ChangeReaderConnection_1"});
        f.graph().beginGroup("ChangeReaderConnection_1");
        QCOMPARE(f.graph().childKeys(),
                 (QStringList{"ReaderAddress", "ReaderInterface", "ReaderPort"}));
        QCOMPARE(f.graph().value("ReaderInterface").toUInt(), c.interface);
        QCOMPARE(f.graph().value("ReaderPort").toString(), c.port);
        QCOMPARE(f.graph().value("ReaderAddress").toString(), c.address);
    }

    // A graph file that is no INI text at all reads as defaults: an empty record that fails
    // its check, the same for the reader step after it.
    void corruptGraphFile()
    {
        StepFixture f;
        f.setBaseConnection(0, "COM1", QString());
        Controller *change = f.addStep("Change Reader Connection");
        Controller *read = f.addStep("Test Reading");
        {
            // The inner block closes the file, and so flushes the bytes to disk, before the graph
            // is read again. WriteOnly also truncates, so nothing written earlier remains.
            QFile file(f.graphPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray junk("[ChangeReaderConnection_0\n\0\xff\xfe=\x01ReaderInterface\n");
            junk += QByteArray(4096, '\xa5');
            file.write(junk);
        }
        f.syncGraph();
        QVERIFY(!f.initGraph());
        const QString missing
                = "\nERROR: Settings invalid or missing\nReader connection is not set. \n";
        QCOMPARE(f.recording(change).errors, QStringList{missing});
        // The base's COM1 does not step in for the read step: the change step at position 0 hands
        // its empty record on to position 1, so both steps report the same error.
        QCOMPARE(f.recording(read).errors, QStringList{missing});
    }

    // Change steps at 2 and 5 of 8: each reaches up to the next one, after loading and after
    // either dialog is accepted.
    void reachOfTwoChangeSteps()
    {
        // The base covers positions 0 and 1, the first change step 2 to 4 and the second 5 to 7.
        // Each later change must leave the other ranges as they are.
        StepFixture f;
        f.setBaseConnection(0, "COM1", QString());
        QList<Controller *> steps;
        for (int i = 0; i < 8; ++i)
            steps << f.addStep(i == 2 || i == 5 ? "Change Reader Connection" : "Test Reading");
        f.setStepValue(steps[2], "ReaderInterface", 0);
        f.setStepValue(steps[2], "ReaderPort", "COM2");
        f.setStepValue(steps[5], "ReaderInterface", 1);
        f.setStepValue(steps[5], "ReaderAddress", "10.0.0.5:5");
        QVERIFY(f.initGraph());
        QCOMPARE(connections(f.globals(), 8),
                 (QStringList{"S:COM1", "S:COM1", "S:COM2", "S:COM2", "S:COM2", "T:10.0.0.5:5",
                              "T:10.0.0.5:5", "T:10.0.0.5:5"}));
        // The read test's own lines follow its connection lines.
        QVERIFY(f.recording(steps[4]).messages.contains(" Reader Port:          COM2"));
        QVERIFY(f.recording(steps[7]).messages.contains(" Reader Address:       10.0.0.5:5"));

        {
            // The answer is queued before showSettings, which blocks until the dialog closes.
            // allUsed then proves that a dialog really opened and was answered. The block ends
            // this object before the next one is made.
            ModalAnswers answers({enterSerial(12)});
            steps[2]->showSettings();
            QVERIFY(answers.allUsed());
        }
        // COM12 replaces COM2 at positions 2 to 4 and stops before 5, where the next change step
        // takes over.
        QCOMPARE(connections(f.globals(), 8),
                 (QStringList{"S:COM1", "S:COM1", "S:COM12", "S:COM12", "S:COM12", "T:10.0.0.5:5",
                              "T:10.0.0.5:5", "T:10.0.0.5:5"}));
        // One accepted dialog announces the change once, however many positions it rewrote.
        QCOMPARE(f.recording(steps[2]).settingsChangedCount, 1);

        {
            // This step held a TCP address. The answer selects serial as well as the port, so
            // positions 5 to 7 change from "T:" to "S:" entries.
            ModalAnswers answers({enterSerial(15)});
            steps[5]->showSettings();
            QVERIFY(answers.allUsed());
        }
        QCOMPARE(connections(f.globals(), 8),
                 (QStringList{"S:COM1", "S:COM1", "S:COM12", "S:COM12", "S:COM12", "S:COM15",
                              "S:COM15", "S:COM15"}));

        // The base reaches the steps before the first change step only.
        f.globals().setReaderPort("COM3");
        QCOMPARE(connections(f.globals(), 3), (QStringList{"S:COM3", "S:COM3", "S:COM12"}));
    }

    // A step after a change step talks to the changed connection although the change step
    // does not run.
    void startedAloneAfterAChangeStep()
    {
        StepFixture f;
        QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
        const QString address = f.tcpAddress();
        // The base now names a port instead of the simulator's address. The read can mention that
        // address only if the change step's connection was handed on to it.
        f.setBaseConnection(0, "/dev/sorvane-no-such-port", QString());
        Controller *change = f.addStep("Change Reader Connection");
        Controller *read = f.addStep("Test Reading");
        // The read test ends by itself at its first read.
        f.sim().updateState([](SimReaderState &s) {
            s.tagsInField = {SimTagInField(QByteArray::fromHex("3000"))};
        });
        f.setStepValue(read, "ProceedOnFirstRead", true);
        f.setStepValue(change, "ReaderInterface", 1);
        f.setStepValue(change, "ReaderAddress", address);
        QVERIFY(f.initGraph());
        // Drops the lines from initialising, so that the first message checked below is the first
        // one of the run itself.
        f.clearRecordings();
        QVERIFY(f.runStep(read));
        QCOMPARE(f.recording(read).messages.constFirst(),
                 "Trying to open reader address " + address);
        // An empty log shows that the change step was neither cleared nor started; its connection
        // took effect through initGraph alone.
        QCOMPARE(f.recording(change).log, QStringList());
    }

    void runSucceedsAtOnce()
    {
        StepFixture f;
        QVERIFY2(f.connectTcp(), qPrintable(f.errorString()));
        Controller *change = f.addStep("Change Reader Connection");
        f.setStepValue(change, "ReaderInterface", 1);
        // Nothing needs to answer at this address: the run must send no request, which the empty
        // request list below confirms.
        f.setStepValue(change, "ReaderAddress", "10.9.9.9:1");
        QVERIFY(f.initGraph());
        // Taken after initGraph, which has already put the connection in place. Running the step
        // must leave the table as it was.
        const QStringList before = connections(f.globals(), 1);
        f.startReport();
        f.clearRecordings();
        f.start(change);
        // The states are numbers: 0 idle, 1 running, 2 succeeded. Starting through the fixture
        // clears the step first, and "finished: 0 1" gives index 0 and a good result.
        QCOMPARE(f.recording(change).log,
                 (QStringList{"state: 0", "cleared", "state: 1",
                              "message: \nChange Reader Connection ended with SUCCESS", "state: 2",
                              "finished: 0 1"}));
        QCOMPARE(connections(f.globals(), 1), before);
        QVERIFY(f.requests().isEmpty());
        const QList<TaskRecord> tasks = DocumentationController::instance()->taskRecords();
        QCOMPARE(tasks.size(), 1);
        // The step files a task in the report but documents no values, so its map is empty.
        QCOMPARE(tasks.at(0).value.toMap(), QVariantMap());
    }

    void dialogShowsTheRecord_data()
    {
        QTest::addColumn<uint>("interfaceType");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("tcpSelected");
        QTest::addColumn<int>("spin");
        QTest::addColumn<QStringList>("edits");
        const QStringList defaults{"192", "168", "0", "100", "52460"};
        QTest::newRow("serial COM7") << 0u << "COM7"
                                     << "" << false << 7 << defaults;
        QTest::newRow("empty port") << 0u << ""
                                    << "" << false << 0 << defaults;
        // "COMx" has no number after the prefix, so the spin box shows 0, the same as for an empty
        // port.
        QTest::newRow("port no number") << 0u << "COMx"
                                        << "" << false << 0 << defaults;
        QTest::newRow("tcp address")
                << 1u << ""
                << "10.0.0.7:52460" << true << 0 << QStringList{"10", "0", "0", "7", "52460"};
        QTest::newRow("address without port") << 1u << ""
                                              << "10.1.2.3" << true << 0 << defaults;
        QTest::newRow("three octets") << 1u << ""
                                      << "10.1.2:80" << true << 0 << defaults;
        QTest::newRow("two colons") << 1u << ""
                                    << "10.1.2.3:80:1" << true << 0 << defaults;
        // Interface 5 selects serial, yet both values are still taken from the record: COM4 gives
        // 4 and the address fills the edits.
        QTest::newRow("unknown interface shows serial")
                << 5u << "COM4"
                << "10.0.0.7:1" << false << 4 << QStringList{"10", "0", "0", "7", "1"};
    }

    void dialogShowsTheRecord()
    {
        QFETCH(uint, interfaceType);
        QFETCH(QString, port);
        QFETCH(QString, address);
        QFETCH(bool, tcpSelected);
        QFETCH(int, spin);
        QFETCH(QStringList, edits);
        // The dialog is used without a step here: exec gets the record directly, fills the widgets
        // from it and writes back on accept.
        ChangeReaderConnectionControllerSettings dialog;
        Form *ui = formOf(&dialog);
        // Start from the other selection so that exec must move it.
        if (tcpSelected)
            ui->readerSerialRadioButton->setChecked(true);
        else
            ui->readerTcpRadioButton->setChecked(true);
        Connection record{interfaceType, port, address};
        QStringList seen;
        // The widgets are read while exec is running, because exec is what loads the record into
        // them. The texts are collected first and compared after the dialog has closed.
        ModalAnswers answers({[&](QWidget *d) {
            seen << ui->readerIp1Edit->text() << ui->readerIp2Edit->text()
                 << ui->readerIp3Edit->text() << ui->readerIp4Edit->text()
                 << ui->readerPortEdit->text();
            QCOMPARE(ui->readerTcpRadioButton->isChecked(), tcpSelected);
            QCOMPARE(ui->readerSerialRadioButton->isChecked(), !tcpSelected);
            // The two input areas follow the radio buttons: only the one for the selected
            // interface is enabled.
            QCOMPARE(ui->readerTcpWidget->isEnabled(), tcpSelected);
            QCOMPARE(ui->readerSerialWidget->isEnabled(), !tcpSelected);
            QCOMPARE(ui->readerPortSpinBox->value(), spin);
            clickCancel(d);
        }});
        QCOMPARE(dialog.exec(&record), int(QDialog::Rejected));
        QCOMPARE(seen, edits);
        QCOMPARE(record.port, port);
    }

    // Port and address are both written whichever interface is selected: the TCP row also yields
    // COM3, and the serial rows also yield an address.
    void acceptWritesTheRecord_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<int>("spin");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<uint>("interfaceType");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::newRow("tcp") << true << 3 << QStringList{"10", "0", "0", "7", "52460"} << 1u
                             << "COM3"
                             << "10.0.0.7:52460";
        // Octets and port are read as decimal numbers and written without leading zeros: "010"
        // becomes 10, not the octal 8, and "080" becomes 80.
        QTest::newRow("leading zeros")
                << true << 0 << QStringList{"010", "001", "0", "7", "080"} << 1u << "COM0"
                << "10.1.0.7:80";
        QTest::newRow("empty edits count as 0")
                << false << 9 << QStringList{"", "", "", "", ""} << 0u << "COM9"
                << "0.0.0.0:0";
        // The largest values that are accepted. One more, 256 in an octet or 65536 as the port, is
        // refused in invalidAddressIsRefused.
        QTest::newRow("limits") << false << 99 << QStringList{"255", "255", "255", "255", "65535"}
                                << 0u << "COM99"
                                << "255.255.255.255:65535";
    }

    void acceptWritesTheRecord()
    {
        QFETCH(bool, tcp);
        QFETCH(int, spin);
        QFETCH(QStringList, edits);
        QFETCH(uint, interfaceType);
        QFETCH(QString, port);
        QFETCH(QString, address);
        ChangeReaderConnectionControllerSettings dialog;
        Form *ui = formOf(&dialog);
        Connection record;
        ModalAnswers answers({[&](QWidget *d) {
            (tcp ? ui->readerTcpRadioButton : ui->readerSerialRadioButton)->setChecked(true);
            ui->readerPortSpinBox->setValue(spin);
            setEdits(d, edits);
            clickOk(d);
        }});
        QCOMPARE(dialog.exec(&record), int(QDialog::Accepted));
        QCOMPARE(record.interface, interfaceType);
        QCOMPARE(record.port, port);
        QCOMPARE(record.address, address);
    }

    void invalidAddressIsRefused_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("shown");
        QTest::newRow("octet 256")
                << true << QStringList{"256", "1", "2", "3", "80"} << "256.1.2.3:80";
        QTest::newRow("port 65536, serial selected")
                << false << QStringList{"10", "0", "0", "7", "65536"} << "10.0.0.7:65536";
        // The message repeats the raw texts, with the leading zero and the empty octet kept. The
        // 999 causes the refusal; an empty octet alone would count as 0.
        QTest::newRow("texts as entered")
                << true << QStringList{"010", "999", "", "7", "1"} << "010.999..7:1";
    }

    // The box names what was typed; the dialog stays open; cancelling then keeps the record,
    // the table and the check state.
    void invalidAddressIsRefused()
    {
        QFETCH(bool, tcp);
        QFETCH(QStringList, edits);
        QFETCH(QString, shown);
        StepFixture f;
        f.setBaseConnection(0, "COM1", QString());
        f.addStep("Test Reading");
        Controller *step = f.addStep("Change Reader Connection");
        // Only the port is stored; the record passes the check without an interface key, so the
        // step starts this test with a good check state.
        f.setStepValue(step, "ReaderPort", "COM2");
        QVERIFY(f.initGraph());
        f.clearRecordings();
        auto *change = asChange(step);
        Form *ui = formOf(change->dialog());

        QString boxText;
        QString boxTitle;
        bool stillOpen = false;
        // The answers are used in order: the first is for the settings dialog, the second for the
        // message box that its OK click brings up.
        ModalAnswers answers({
                [&](QWidget *d) {
                    (tcp ? ui->readerTcpRadioButton : ui->readerSerialRadioButton)
                            ->setChecked(true);
                    // Differs from the stored COM2, so a refused OK that had already written part
                    // of the record would show in the port checks below.
                    ui->readerPortSpinBox->setValue(44);
                    setEdits(d, edits);
                    clickOk(d);
                },
                [&](QWidget *box) {
                    auto *message = qobject_cast<QMessageBox *>(box);
                    QVERIFY(message);
                    QCOMPARE(message->parentWidget(), change->dialog());
                    boxTitle = message->windowTitle();
                    boxText = message->text();
                    message->button(QMessageBox::Ok)->click();
                    // The delay lets the box close and control return to the settings dialog
                    // before its visibility is read. Cancelling from here is what lets
                    // showSettings return. The captured locals are still alive, because
                    // showSettings blocks this function until then.
                    QTimer::singleShot(50, [&] {
                        stillOpen = change->dialog()->isVisible();
                        clickCancel(change->dialog());
                    });
                },
        });
        step->showSettings();
        QVERIFY(answers.allUsed());
        QVERIFY(stillOpen);
        QCOMPARE(boxTitle, QString("Open Device"));
        QCOMPARE(boxText, "The specified input ip is not valid.\n" + shown + " is not a valid ip.");
        QCOMPARE(change->currentSettings().port, QString("COM2"));
        QCOMPARE(f.globals().readerPort(1), QString("COM2"));
        // Neither the refused OK nor the cancel rechecks the step or announces a change.
        QCOMPARE(f.recording(step).log, QStringList());
        QVERIFY(step->initOk);
    }

    void acceptedDialogRechecks()
    {
        StepFixture f;
        f.setBaseConnection(0, "COM1", QString());
        Controller *step = f.addStep("Change Reader Connection");
        QVERIFY(!f.initGraph()); // an empty record
        f.clearRecordings();
        ModalAnswers answers({enterSerial(0)});
        step->showSettings();
        QCOMPARE(asChange(step)->currentSettings().port, QString("COM0"));
        // The check's lines come first, then its verdict and the idle state, and settingsChanged
        // last, so a listener to that signal finds the check already done. COM0 is a valid port
        // here.
        QCOMPARE(f.recording(step).log,
                 (QStringList{"message: Settings:", "message:  Reader Interface:     SERIAL",
                              "message:  Reader Port:          COM0", "init: 1", "state: 0",
                              "settingsChanged"}));
    }
};

// The widgets need the QApplication that this macro creates. The moc file included after it holds
// the meta-object code for the Q_OBJECT class declared in this source file.
QTEST_MAIN(TstChangeReaderConnection)
#include "tst_changereaderconnection.moc"
