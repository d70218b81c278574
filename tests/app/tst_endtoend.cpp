#include "simreader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// The real program on a virtual X server, driven by X input as an operator would: open the
// demo graph through the file dialog, Start All, and read the report it writes.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void openDemoGraphAndStartAll();

private:
    // Runs xdotool with args on the virtual display; its standard output, trimmed.
    QString xdotool(const QStringList &args, int timeoutMs = 20000, bool *ok = nullptr);
    QProcessEnvironment displayEnvironment() const;

    QTemporaryDir tmp;
    QProcess xvfb;
    QString display;
    QProcess program;
    SimReader sim;
};

void tst_EndToEnd::initTestCase()
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()
        || QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("Xvfb and xdotool are needed (scripts/setup.sh installs them)");
    QVERIFY(tmp.isValid());
    // A display number nobody uses.
    for (int n = 150 + int(QCoreApplication::applicationPid() % 50); n < 250; ++n) {
        if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n))
            || QFile::exists(QString("/tmp/.X%1-lock").arg(n)))
            continue;
        display = QString(":%1").arg(n);
        break;
    }
    QVERIFY(!display.isEmpty());
    xvfb.start("Xvfb", {display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    QVERIFY(xvfb.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("/tmp/.X11-unix/X" + display.mid(1)), 10000);
}

void tst_EndToEnd::cleanupTestCase()
{
    if (program.state() != QProcess::NotRunning) {
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
        program.waitForFinished(2000);
    }
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
}

QProcessEnvironment tst_EndToEnd::displayEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", tmp.path());
    env.remove("XDG_CONFIG_HOME");
    return env;
}

QString tst_EndToEnd::xdotool(const QStringList &args, int timeoutMs, bool *ok)
{
    QProcess p;
    p.setProcessEnvironment(displayEnvironment());
    p.start("xdotool", args);
    const bool done = p.waitForFinished(timeoutMs);
    if (!done)
        p.kill();
    if (ok)
        *ok = done && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

void tst_EndToEnd::openDemoGraphAndStartAll()
{
    const QString pty = sim.openPty();
    const quint16 port = sim.listenTcp();
    QVERIFY(!pty.isEmpty() && port != 0);
    const QString tcp = QString("127.0.0.1:%1").arg(port);
    const QString reports = tmp.filePath("reports");
    QVERIFY(QDir().mkpath(reports));
    // No operator is needed: the register reads 0 and passes, the read test ends at its
    // first read of the tag in the field.
    sim.updateState([](SimReaderState &s) {
        s.statusRegister = 0;
        s.tagsInField = {SimTagInField(QByteArray::fromHex("3000"))};
    });
    {
        QFile graph(tmp.filePath("demo.ini"));
        QVERIFY(graph.open(QIODevice::WriteOnly));
        graph.write(QString("[Graph]\n"
                            "Tasks=\"Check Status Register,Test Reading,Change Reader "
                            "Connection,Check Status Register\"\n"
                            "ReportPath=reports\nLongWaitTime=2500\nShortWaitTime=100\n"
                            "ReaderInterface=0\nReaderPort=%1\nReaderAddress=%2\n\n"
                            "[CheckStatusReg_0]\nProceedOnZero=true\n\n"
                            "[ReadTest_1]\nProceedOnFirstRead=true\n\n"
                            "[ChangeReaderConnection_2]\nReaderInterface=1\nReaderPort=%1\n"
                            "ReaderAddress=%2\n\n"
                            "[CheckStatusReg_3]\nProceedOnZero=true\n")
                            .arg(pty, tcp)
                            .toUtf8());
    }

    program.setProcessEnvironment(displayEnvironment());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QString(TOOLS_BIN_DIR) + "/../app/sorvane", QStringList());
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    bool ok = false;
    const QString mainWindow
            = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Sorvane$"}, 30000, &ok)
                      .section('\n', 0, 0);
    QVERIFY2(ok && !mainWindow.isEmpty(), "the main window did not appear");
    xdotool({"windowfocus", "--sync", mainWindow});
    xdotool({"key", "ctrl+o"});

    const QString dialog
            = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Load Graph$"}, 20000, &ok)
                      .section('\n', 0, 0);
    QVERIFY2(ok && !dialog.isEmpty(), "the file dialog did not open");
    xdotool({"windowfocus", "--sync", dialog});
    QTest::qWait(300);
    // The dialog opens in the demo folder: the bare file name is enough.
    xdotool({"type", "--delay", "30", "demo.ini"});
    xdotool({"key", "Return"});

    xdotool({"search", "--sync", "--onlyvisible", "--name", "^demo.ini$"}, 20000, &ok);
    QVERIFY2(ok, "the graph did not load");
    xdotool({"windowfocus", "--sync", mainWindow});
    QTest::qWait(300);
    xdotool({"key", "Return"}); // Start All

    QStringList files;
    QTRY_VERIFY_WITH_TIMEOUT(!(files = QDir(reports).entryList({"*.xml"}, QDir::Files)).isEmpty(),
                             60000);
    QTest::qWait(500);
    QProcess shot;
    shot.setProcessEnvironment(displayEnvironment());
    shot.start(QString(TOOLS_BIN_DIR) + "/xscreenshot",
               {QDir(QCoreApplication::applicationDirPath()).filePath("endtoend.png")});
    shot.waitForFinished(10000);

    QCOMPARE(files.size(), 1);
    QFile report(reports + "/" + files.first());
    QVERIFY(report.open(QIODevice::ReadOnly));
    QByteArray xml = report.readAll();
    xml.remove(0, xml.indexOf("?>") + 2);
    QXmlStreamReader reader("<r>" + xml + "</r>");
    QString readerId;
    QStringList results;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("readerID"))
            readerId = reader.readElementText();
        else if (reader.name() == QLatin1String("task"))
            results << reader.attributes().value("result").toString();
    }
    QVERIFY(!reader.hasError());
    QCOMPARE(readerId, QString("%1").arg(sim.state().readerId, 8, 16, QChar('0')));
    QCOMPARE(results, QStringList({"1", "1", "1", "1"}));
    QVERIFY(files.first().startsWith(readerId + " - "));
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
