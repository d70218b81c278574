/*
 * Runs the real settings dialog modally and checks what it shows of a settings object and what it
 * writes back. Each test that opens it fills a Sorvane::Settings, hands it to run() with a
 * function that works the widgets by object name, and compares values once exec() has returned.
 * The function runs inside the dialog's own event loop, so its results travel out through captured
 * locals. The settings cache is set up once for all tests and shut down after the last one.
 */
#include "qzatsettingscache.h"
#include "sorvane.h"
#include "sorvanesettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

// The folder chooser answers from the test.
class TestableSettings : public SorvaneSettings
{
public:
    using SorvaneSettings::SorvaneSettings;
    // What the next click on the folder button will get as its answer, so it must be set before
    // that click.
    QString folder;
    // The folder the dialog proposed at its latest request; a second request overwrites it.
    QString startSeen;

protected:
    QString chooseFolder(const QString &start) override
    {
        startSeen = start;
        return folder;
    }
};

class tst_SorvaneSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void showsConnection_data();
    void showsConnection();
    void acceptStoresEverything();
    void portNumbers_data();
    void portNumbers();
    void invalidAddressChangesNothing_data();
    void invalidAddressChangesNothing();
    void powerGroupUnchecked();
    void reportFolderChoice();

private:
    // Runs exec(); while open, act() works on the dialog; the dialog must be closed by act.
    int run(Sorvane::Settings *s, const std::function<void(SorvaneSettings *)> &act);
    // Finds a widget by type and object name at any depth below d. A missing one ends the whole
    // test program through qFatal, so callers use the result without a null check.
    template<class T>
    static T *w(QWidget *d, const char *name)
    {
        T *found = d->findChild<T *>(name);
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    // The click is handled before this returns, so the caller can look straight away at whether
    // the dialog closed or stayed open.
    static void ok(SorvaneSettings *d)
    {
        w<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    }
    static void cancel(SorvaneSettings *d)
    {
        w<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    }
    // Closes the message box that opens next; returns its text through text.
    static void answerBox(QString *text)
    {
        // The timer can fire only once an event loop runs, and that is the message box's own. So
        // this must be called before the click that opens the box; called afterwards, it would
        // come too late to close it. The string behind text must live until then.
        QTimer::singleShot(0, [text] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                *text = box->windowTitle() + ": " + box->text();
                box->accept();
            }
        });
    }

    QTemporaryDir tmp;
};

void tst_SorvaneSettings::initTestCase()
{
    // The path holds only for QSettings objects created after this call, so it comes before the
    // cache is initialised.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.filePath("config"));
    QzatSettingsCache::init("SorvaneSettingsTest");
}

// The settings cache makes its final save into the test's folder while the folder still exists;
// left to the application's end, it would make the removed folder anew.
void tst_SorvaneSettings::cleanupTestCase()
{
    QzatSettingsCache::shutdown();
}

int tst_SorvaneSettings::run(Sorvane::Settings *s,
                             const std::function<void(SorvaneSettings *)> &act)
{
    QWidget parent;
    TestableSettings dialog(&parent);
    // Queued before exec() and fired by its loop, when the dialog is already open. With the dialog
    // as context, the call is dropped should the dialog be destroyed first.
    QTimer::singleShot(0, &dialog, [&] {
        // If something else is the active modal widget, act is skipped and the dialog is rejected;
        // the caller's locals then keep their starting values.
        if (QApplication::activeModalWidget() != &dialog) {
            dialog.reject();
            return;
        }
        act(&dialog);
        // Keeps exec() from waiting forever when act returns without closing the dialog.
        if (dialog.isVisible())
            dialog.reject();
    });
    return dialog.exec(s);
}

void tst_SorvaneSettings::showsConnection_data()
{
    QTest::addColumn<uint>("interface");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QStringList>("shown"); // four octets and the port

    const QStringList defaults = {"192", "168", "0", "100", "52460"};
    QTest::newRow("tcp") << 1u << "10.0.0.7:4001" << true
                         << QStringList({"10", "0", "0", "7", "4001"});
    // The address is shown although the serial interface is selected, so it is not lost on
    // switching.
    QTest::newRow("serial") << 0u << "10.0.0.7:4001" << false
                            << QStringList({"10", "0", "0", "7", "4001"});
    // Two cases in one row: 5 is treated as serial, and an empty address brings up the default
    // octets and port.
    QTest::newRow("unknown interface is serial") << 5u << "" << false << defaults;
    QTest::newRow("no colon") << 1u << "192.168.1.2" << true << defaults;
    QTest::newRow("host name") << 1u << "reader.local:4001" << true << defaults;
    QTest::newRow("two colons") << 1u << "1.2.3.4:5:6" << true << defaults;
}

void tst_SorvaneSettings::showsConnection()
{
    QFETCH(uint, interface);
    QFETCH(QString, address);
    QFETCH(bool, tcp);
    QFETCH(QStringList, shown);

    Sorvane::Settings s;
    s.baseConnection.interface = interface;
    s.baseConnection.address = address;
    QStringList seen;
    // Each starts as the opposite of what is expected, so the comparisons fail if the lambda never
    // ran.
    bool tcpChecked = !tcp, tcpEnabled = !tcp, serialEnabled = tcp;
    run(&s, [&](SorvaneSettings *d) {
        tcpChecked = w<QRadioButton>(d, "readerTcpRadioButton")->isChecked();
        tcpEnabled = w<QWidget>(d, "readerTcpWidget")->isEnabled();
        serialEnabled = w<QWidget>(d, "readerSerialWidget")->isEnabled();
        for (const char *name :
             {"readerIp1Edit", "readerIp2Edit", "readerIp3Edit", "readerIp4Edit", "readerPortEdit"})
            seen << w<QLineEdit>(d, name)->text();
        cancel(d);
    });
    QCOMPARE(tcpChecked, tcp);
    QCOMPARE(tcpEnabled, tcp);
    QCOMPARE(serialEnabled, !tcp);
    QCOMPARE(seen, shown);
}

void tst_SorvaneSettings::acceptStoresEverything()
{
    Sorvane::Settings s;
    s.baseConnection.interface = 5;
    s.useZatReaderGpo = false;
    // Pins count from zero and the labels from one: pin 3 is shown as GPO4. The combo box index is
    // the pin itself, so index 7 below is stored as 7.
    s.zatReaderGpoPowerPin = 3;
    s.longWaitTime = 20000000; // beyond the box: shown as its maximum
    QString powerShown;
    bool gpoShown = false;
    const int result = run(&s, [&](SorvaneSettings *d) {
        powerShown = w<QComboBox>(d, "zatReaderGpoPowerComboBox")->currentText();
        gpoShown = w<QRadioButton>(d, "zatReaderGpoRadioButton")->isChecked();
        w<QLineEdit>(d, "reportPathEdit")->setText("/typed/as is");
        w<QSpinBox>(d, "shortTimeoutSpinBox")->setValue(1500);
        w<QCheckBox>(d, "detectReplugAutomaticallyCheckBox")->setChecked(true);
        w<QSpinBox>(d, "hardwarePowerOffTimeSpinBox")->setValue(333);
        w<QSpinBox>(d, "zatReaderGpoPortSpinBox")->setValue(4);
        w<QComboBox>(d, "zatReaderGpoPowerComboBox")->setCurrentIndex(7);
        w<QCheckBox>(d, "zatReaderGpoUseTstCheckBox")->setChecked(true);
        w<QComboBox>(d, "zatReaderGpoTstComboBox")->setCurrentIndex(5);
        w<QCheckBox>(d, "zatReaderGpoTstInverseCheckBox")->setChecked(true);
        // Octets are stored as numbers: "010" becomes 10, "007" becomes 7 and an empty field 0.
        // The second field is left alone and keeps its 168, which gives 10.168.7.0.
        w<QLineEdit>(d, "readerIp1Edit")->setText("010");
        w<QLineEdit>(d, "readerIp3Edit")->setText("007");
        w<QLineEdit>(d, "readerIp4Edit")->setText("");
        w<QLineEdit>(d, "readerPortEdit")->setText("65535");
        ok(d);
    });
    QCOMPARE(result, 1);
    QCOMPARE(powerShown, QString("GPO4"));
    QVERIFY(gpoShown);
    QCOMPARE(s.reportPath, QString("/typed/as is"));
    // OK writes back untouched boxes too, so accepting the dialog lowers 20000000 to the box's
    // maximum.
    QCOMPARE(s.longWaitTime, 10000000u);
    QCOMPARE(s.shortWaitTime, 1500u);
    QVERIFY(s.detectSerialReplugAutomatically);
    QVERIFY(!s.hardwarePowerControlEnabled);
    // The time is stored even though power control itself is off.
    QCOMPARE(s.hardwarePowerOffTime, 333u);
    // Was false before: the radio button is shown checked regardless, and OK stores that.
    QVERIFY(s.useZatReaderGpo);
    QCOMPARE(s.zatReaderGpoPort, QString("COM4"));
    QCOMPARE(int(s.zatReaderGpoPowerPin), 7);
    QVERIFY(s.zatReaderGpoUseTst);
    QCOMPARE(int(s.zatReaderGpoTstPin), 5);
    QVERIFY(s.zatReaderGpoTstInverse);
    // The unknown interface 5 was shown as serial and is stored as 0.
    QCOMPARE(s.baseConnection.interface, 0u);
    QCOMPARE(s.baseConnection.port, QString("COM0"));
    QCOMPARE(s.baseConnection.address, QString("10.168.7.0:65535"));
}

void tst_SorvaneSettings::portNumbers_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("stored");
    QTest::newRow("COM7") << "COM7" << 7 << "COM7";
    // The whole number after COM counts, not just its first or last digits.
    QTest::newRow("COM100 stays COM100") << "COM100" << 100 << "COM100";
    QTest::newRow("COM123") << "COM123" << 123 << "COM123";
    // Text without a number is shown as 0, and OK then replaces it with COM0.
    QTest::newRow("empty") << "" << 0 << "COM0";
    QTest::newRow("no number") << "COMx" << 0 << "COM0";
}

void tst_SorvaneSettings::portNumbers()
{
    QFETCH(QString, port);
    QFETCH(int, shown);
    QFETCH(QString, stored);
    Sorvane::Settings s;
    s.baseConnection.port = port;
    s.zatReaderGpoPort = port;
    // No row expects -1, so a lambda that never ran is noticed.
    int readerShown = -1, gpoShown = -1;
    run(&s, [&](SorvaneSettings *d) {
        readerShown = w<QSpinBox>(d, "readerPortSpinBox")->value();
        gpoShown = w<QSpinBox>(d, "zatReaderGpoPortSpinBox")->value();
        ok(d);
    });
    QCOMPARE(readerShown, shown);
    QCOMPARE(gpoShown, shown);
    QCOMPARE(s.baseConnection.port, stored);
    QCOMPARE(s.zatReaderGpoPort, stored);
}

void tst_SorvaneSettings::invalidAddressChangesNothing_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    // The full address the message must quote: the bad part as typed, the other parts from the
    // defaults.
    QTest::addColumn<QString>("named");
    QTest::newRow("octet 256") << "readerIp3Edit"
                               << "256"
                               << "192.168.256.100:52460";
    QTest::newRow("port 65536") << "readerPortEdit"
                                << "65536"
                                << "192.168.0.100:65536";
}

void tst_SorvaneSettings::invalidAddressChangesNothing()
{
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QString, named);
    Sorvane::Settings s;
    s.reportPath = "/before";
    s.baseConnection.port = "COM3";
    QString box;
    bool stayedOpen = false;
    const int result = run(&s, [&](SorvaneSettings *d) {
        w<QLineEdit>(d, "reportPathEdit")->setText("/after");
        w<QSpinBox>(d, "readerPortSpinBox")->setValue(9);
        w<QLineEdit>(d, qPrintable(edit))->setText(text);
        // Has to be queued before ok(), which does not return until the message box is closed.
        answerBox(&box);
        ok(d);
        stayedOpen = d->isVisible();
        cancel(d);
    });
    QCOMPARE(result, 0);
    QVERIFY(stayedOpen);
    QCOMPARE(box,
             "Open Device: The specified input ip is not valid.\n" + named + " is not a valid ip.");
    // Cancel after the refused address cancels everything.
    QCOMPARE(s.reportPath, QString("/before"));
    // The box held 9 when OK was refused, so nothing may be written before the address has been
    // checked.
    QCOMPARE(s.baseConnection.port, QString("COM3"));
}

void tst_SorvaneSettings::powerGroupUnchecked()
{
    Sorvane::Settings s;
    s.hardwarePowerControlEnabled = true;
    s.hardwarePowerOffTime = 700;
    bool innerEnabled = true;
    run(&s, [&](SorvaneSettings *d) {
        // Unchecking a group box disables the widgets inside it, which the next lines observe.
        w<QGroupBox>(d, "hardwarePowerCtrlEnabledGroupBox")->setChecked(false);
        innerEnabled = w<QSpinBox>(d, "hardwarePowerOffTimeSpinBox")->isEnabled()
                || w<QComboBox>(d, "zatReaderGpoPowerComboBox")->isEnabled();
        ok(d);
    });
    QVERIFY(!innerEnabled);
    QVERIFY(!s.hardwarePowerControlEnabled);
    // The disabled box still holds 700 and is written back unchanged, so the time is there when
    // power control is switched on again.
    QCOMPARE(s.hardwarePowerOffTime, 700u);
}

void tst_SorvaneSettings::reportFolderChoice()
{
    const QString line = tmp.filePath("reports/line1");
    QVERIFY(QDir().mkpath(line));
    Sorvane::Settings s;
    QString shown, start, box;
    run(&s, [&](SorvaneSettings *d) {
        // Valid because run() builds a TestableSettings for every call.
        auto *dialog = static_cast<TestableSettings *>(d);
        dialog->folder = line;
        w<QAbstractButton>(d, "openReportPathButton")->click();
        shown = w<QLineEdit>(d, "reportPathEdit")->text();
        // Copied before the second click, which would overwrite it.
        start = dialog->startSeen;
        // A folder that does not exist is refused and changes nothing.
        dialog->folder = tmp.filePath("missing");
        answerBox(&box);
        w<QAbstractButton>(d, "openReportPathButton")->click();
        // Both readings are joined into one string, so a single comparison shows that the refused
        // folder left the field as it was.
        shown += "|" + w<QLineEdit>(d, "reportPathEdit")->text();
        cancel(d);
    });
    QCOMPARE(shown, line + "|" + line);
    // The parent of the chosen folder is remembered: choosing reports/line1 stores reports. Had
    // the refused choice been remembered as well, the value would be the temporary folder itself.
    // Comparing as QDir ignores differences in how the path is written.
    QCOMPARE(QDir(QzatSettingsCache::value("Main - REPORT_PATH").toString()),
             QDir(tmp.filePath("reports")));
    QCOMPARE(box, QString("Error: The selected path is not valid. Please select an other path."));
    QVERIFY(!start.isEmpty());
}

QTEST_MAIN(tst_SorvaneSettings)
#include "tst_sorvanesettings.moc"
