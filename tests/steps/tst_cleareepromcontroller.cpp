/*
 * Drives the Clear EEPROM step over a pseudo terminal pair, with a scripted peer on one end and
 * the step on the other. A run goes from the port name in the graph settings through create, init
 * and start to a single byte C on the wire; the peer then writes its pieces, and the step ends on
 * the expected text or reports what it did receive. Peer and step live in one thread, so both
 * advance only while a test spins the event loop. The other tests cover the stored key, the
 * settings dialog and the moment at which the port is free again.
 */
#include "cleareepromcontroller.h"
#include "cleareepromcontrollersettings.h"
#include "programstepfixture.h"
#include "ptypair.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSerialPort>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

namespace {

// The reader's side of the cable: collects what arrives and, once the "C" has come, answers
// with the given pieces, each after its own pause, so they reach the step in separate reads.
class ReaderEnd : public QObject
{
public:
    // The port is only configured here. Opening is left to open(), so a test can check the result
    // before it starts the step.
    explicit ReaderEnd(const QString &portName)
        : port(portName)
    {
        port.setBaudRate(QSerialPort::Baud115200);
        connect(&port, &QSerialPort::readyRead, this, [this] {
            // Bytes are appended rather than compared per read, so a test can later check
            // everything the step sent, not just the last chunk.
            received += port.readAll();
            if (!answering && received.contains('C')) {
                // The flag is set before the first piece goes out and is not cleared again. Since
                // received keeps its C, every later read would otherwise start a second chain of
                // timers on the same list.
                answering = true;
                sendNext();
            }
        });
    }

    bool open() { return port.open(QIODevice::ReadWrite); }

    // Consumed from the front while answering, so it has to be filled before the step starts. Left
    // empty, it makes a reader that hears the C and stays silent.
    QList<QByteArray> pieces;
    QByteArray received;
    QSerialPort port;

private:
    void sendNext()
    {
        // Ends the chain once the list is used up. Two pieces leave about 60 and 120 ms after the
        // C, and the third call stops here.
        if (pieces.isEmpty())
            return;
        // Long enough apart that the step reads them one by one.
        QTimer::singleShot(60, this, [this] {
            port.write(pieces.takeFirst());
            // Flushing hands the piece to the driver at once, so it is not joined with the next
            // one in the write buffer.
            port.flush();
            sendNext();
        });
    }

    bool answering = false;
};

} // namespace

class TstClearEepromController : public QObject
{
    Q_OBJECT

private slots:
    // Two fixtures, one without a port and one with COM12, show that an empty port is refused by
    // init and not saved, while a set port is announced and written back unchanged.
    void keysAndCheck()
    {
        ProgramStepFixture f;
        QVERIFY(f.create(QStringLiteral("Clear EEPROM"), 3));
        QVERIFY(!f.init());
        QCOMPARE(f.rec().errors,
                 QStringList{QStringLiteral("\nERROR: Settings invalid or missing\n"
                                            "Reader Port is not set. \n")});
        // The empty port leaves no key.
        f.savedGraph();
        QSettings back(f.graphDir().filePath(QStringLiteral("saved.ini")), QSettings::IniFormat);
        QVERIFY(back.allKeys().isEmpty());

        ProgramStepFixture g;
        // The value goes into the graph before the step is created and initialised, the same order
        // as in the other tests here.
        g.graph().setValue(QStringLiteral("ClearEeprom_0/ReaderPort"), QStringLiteral("COM12"));
        QVERIFY(g.create(QStringLiteral("Clear EEPROM")));
        QVERIFY(g.init());
        QCOMPARE(g.rec().messages,
                 QStringList(
                         {QStringLiteral("Settings:"), QStringLiteral(" Reader Port:   COM12")}));
        g.savedGraph();
        QSettings again(g.graphDir().filePath(QStringLiteral("saved.ini")), QSettings::IniFormat);
        // The whole key list is compared, so an additional key written by the step would fail here
        // as well.
        QCOMPARE(again.allKeys(), QStringList{QStringLiteral("ClearEeprom_0/ReaderPort")});
        QCOMPARE(again.value(QStringLiteral("ClearEeprom_0/ReaderPort")).toString(),
                 QStringLiteral("COM12"));
    }

    // The spin box holds just the number of a COM port: COM12 shows as 12. A stored name it cannot
    // show appears as 1, and accepting the dialog then replaces that name with COM1.
    void dialog_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("COM12") << QStringLiteral("COM12") << 12 << QStringLiteral("COM12");
        QTest::newRow("empty") << QString() << 1 << QStringLiteral("COM1");
        QTest::newRow("no number") << QStringLiteral("/dev/ttyUSB0") << 1 << QStringLiteral("COM1");
    }

    void dialog()
    {
        QFETCH(QString, stored);
        QFETCH(int, shown);
        QFETCH(QString, accepted);

        ProgramStepFixture f;
        if (!stored.isEmpty())
            f.graph().setValue(QStringLiteral("ClearEeprom_0/ReaderPort"), stored);
        QVERIFY(f.create(QStringLiteral("Clear EEPROM")));
        // The result is ignored on purpose, because init fails in the row without a stored port
        // and the dialog has to work from that state too.
        f.init();
        auto *step = f.as<ClearEepromController>();
        QCOMPARE(step->dialog()->windowTitle(), QStringLiteral("Clear EEPROM - Settings"));
        // No row expects -1, so the comparison below fails if the dialog was never answered.
        int value = -1;
        // The answer is set up before showSettings, which does not return until the modal dialog
        // has been closed.
        ProgramStepFixture::answerModal([&](QWidget *modal) {
            QWidget *ui = modal;
            value = ProgramStepFixture::widget<QSpinBox>(ui, "readerPortSpinBox")->value();
            modal->grab().save(QStringLiteral("cleareepromcontrollersettings.png"));
            ProgramStepFixture::widget<QDialogButtonBox>(ui, "buttonBox")
                    ->button(QDialogButtonBox::Ok)
                    ->click();
        });
        // The spy is created after init, so it counts only the change made by accepting the
        // dialog.
        QSignalSpy changed(step, &Controller::settingsChanged);
        step->showSettings();
        QCOMPARE(value, shown);
        QCOMPARE(step->currentSettings().readerPort, accepted);
        QCOMPARE(changed.count(), 1);
        // This holds for the row with no stored port as well: accepting COM1 turns the failed init
        // into a valid one.
        QVERIFY(step->initOk);
    }

    // Each entry of pieces is one write of the reader. The success rows show that the answer is
    // searched in the collected text, so it may be cut anywhere, follow other output and lack a
    // line end.
    void answers_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("received");

        QTest::newRow("split over two reads") << QList<QByteArray>{"Cleared the ", "EEPROM\r\n"}
                                              << true << QStringLiteral("Cleared the EEPROM\r\n");
        QTest::newRow("banner first")
                << QList<QByteArray>{"MOX boot 1.2\r\n> ", "Cleared the EEPROM\r\n"} << true
                << QStringLiteral("MOX boot 1.2\r\n> Cleared the EEPROM\r\n");
        // A character cut between two reads still decodes whole.
        QTest::newRow("character split over reads")
                << QList<QByteArray>{"Gr\xc3", "\xbc\xc3\x9f Cleared the EEPROM"} << true
                << QStringLiteral("Gr\u00fc\u00df Cleared the EEPROM");
        // The text is matched with its letter case, so this answer counts as missing and is quoted
        // in the error.
        QTest::newRow("other letter case") << QList<QByteArray>{"cleared the eeprom\r\n"} << false
                                           << QStringLiteral("cleared the eeprom\r\n");
        QTest::newRow("silence") << QList<QByteArray>{} << false << QString();
    }

    void answers()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, ok);
        QFETCH(QString, received);

        // The peer takes the first end and the step gets the name of the second. The pair is
        // declared before both, so it outlives them.
        PtyPair pair;
        QVERIFY2(pair.start(), qPrintable(pair.errorString()));
        ReaderEnd reader(pair.first());
        QVERIFY(reader.open());
        reader.pieces = pieces;

        ProgramStepFixture f;
        f.graph().setValue(QStringLiteral("ClearEeprom_0/ReaderPort"), pair.second());
        QVERIFY(f.create(QStringLiteral("Clear EEPROM")));
        QVERIFY(f.init());
        auto *step = f.as<ClearEepromController>();
        f.start();
        QCOMPARE(step->state, Controller::Running);
        QCOMPARE(f.rec().messages, QStringList{QStringLiteral("Clear EEPROM started\n")});
        // The failing rows may use the full answer timeout, so the wait is tied to the step's own
        // constant plus ten seconds of margin.
        QVERIFY(f.waitFinished(ClearEepromController::AnswerTimeoutMs + 10000));
        // The comparison is exact: a repeated C or a line end after it would fail.
        QCOMPARE(reader.received, QByteArray("C"));
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, ok}}));
        QCOMPARE(step->receivedText(), received);
        if (ok) {
            QVERIFY(f.rec().errors.isEmpty());
            QCOMPARE(f.rec().messages.last(), QStringLiteral("\nClear EEPROM ended with SUCCESS"));
            // What comes after the end is never read.
            reader.port.write("Cleared the EEPROM again");
            reader.port.flush();
            QTest::qWait(50);
            QCOMPARE(step->receivedText(), received);
        } else {
            QCOMPARE(f.rec().errors,
                     QStringList{QStringLiteral("\nERROR: Clear EEPROM did not receive desired "
                                                "string.\nReceived: ")
                                 + received});
        }
        const int ticks = f.rec().progressTicks;
        QTest::qWait(60);
        QCOMPARE(f.rec().progressTicks, ticks); // the bar stops with the result

        TaskRecord task;
        QVERIFY(f.taskRecord(&task));
        QCOMPARE(task.result, ok);
        // The step files a result but no values, whether it succeeded or not.
        QVERIFY(task.value.toMap().isEmpty());
    }

    // A slot on finished() runs inside the emission, while the step still exists. Opening the same
    // port there works only if the step has closed it before it emits.
    void nextStepOpensThePortAtOnce()
    {
        PtyPair pair;
        QVERIFY2(pair.start(), qPrintable(pair.errorString()));
        ReaderEnd reader(pair.first());
        QVERIFY(reader.open());
        reader.pieces = {"Cleared the EEPROM\r\n"};

        ProgramStepFixture f;
        f.graph().setValue(QStringLiteral("ClearEeprom_0/ReaderPort"), pair.second());
        QVERIFY(f.create(QStringLiteral("Clear EEPROM")));
        QVERIFY(f.init());
        // The run loop starts the next step inside finished().
        bool reopened = false;
        // The second port object is gone when the slot returns, so its error text is copied out
        // for the failure message.
        QString why;
        connect(f.step(), &Controller::finished, this, [&] {
            QSerialPort next(pair.second());
            reopened = next.open(QIODevice::ReadWrite);
            why = next.errorString();
        });
        f.start();
        QVERIFY(f.waitFinished());
        // value(0) yields a default pair with false when nothing was recorded, so the test fails
        // cleanly instead of indexing an empty list.
        QCOMPARE(f.rec().finished.value(0).second, true);
        QVERIFY2(reopened, qPrintable(why));
    }

    void portThatCannotBeOpened()
    {
        ProgramStepFixture f;
        // The path lies in the fixture's own directory, where no such entry is made. Init accepts
        // it because a name is set; the failure shows only when the run opens it.
        f.graph().setValue(QStringLiteral("ClearEeprom_0/ReaderPort"),
                           f.graphDir().filePath(QStringLiteral("no-such-port")));
        QVERIFY(f.create(QStringLiteral("Clear EEPROM")));
        QVERIFY(f.init());
        f.start();
        QCOMPARE(f.rec().errors,
                 QStringList{QStringLiteral("\nERROR: Could not open Reader port")});
        QCOMPARE(f.rec().finished, (QList<QPair<uint, bool>>{{0u, false}}));
        // The pause gives a progress timer time to fire. None may be running after an open that
        // failed.
        QTest::qWait(60);
        QCOMPARE(f.rec().progressTicks, 0);
    }

    void destroyedWhileWaitingReleasesThePort()
    {
        PtyPair pair;
        QVERIFY2(pair.start(), qPrintable(pair.errorString()));
        ReaderEnd reader(pair.first());
        QVERIFY(reader.open());

        ProgramStepFixture f;
        f.graph().setValue(QStringLiteral("ClearEeprom_0/ReaderPort"), pair.second());
        QVERIFY(f.create(QStringLiteral("Clear EEPROM")));
        QVERIFY(f.init());
        f.start();
        // The reader has no pieces, so once the C has arrived the step is sure to hold the port
        // and to be waiting for an answer.
        QTRY_COMPARE(reader.received, QByteArray("C"));
        f.destroyStep();
        QSerialPort again(pair.second());
        QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
        // Destroying the step is not a result: no finished() may reach the listeners.
        QVERIFY(f.rec().finished.isEmpty());
    }
};

QTEST_MAIN(TstClearEepromController)
#include "tst_cleareepromcontroller.moc"
