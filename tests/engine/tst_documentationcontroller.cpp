/*
 * Drives the process-wide documentation controller through whole records and checks the XML report
 * it leaves on disk. A test opens a record, adds key information and task results, finishes it and
 * reads the file back, or listens to the controller's signals on the way. The controller outlives
 * a single test, so init() and cleanup() close whatever record is still open and point it at a
 * writable folder. Where a write is meant to be refused, a timer answers the modal windows from
 * inside the blocking finishRecord() call, so the answering object has to exist before that call.
 */
#include "documentationcontroller.h"
#include "programstepfixture.h"
#include "reporttexts.h"
#include "sorvanedialogs.h"
#include "stepfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using Doc = DocumentationController;

// Shared by all tests here: report path, questions and an open record carry over from one test to
// the next unless they are reset.
Doc *doc()
{
    return Doc::instance();
}

// Answers the report's error box with OK and its "Save Log" folder dialog with folder, or
// cancels the dialog while folder is empty. Records "title|text" of each box and
// "title|start folder" of each dialog.
class FolderAnswers : public QObject
{
public:
    // One refused write adds two entries, the error box first and the folder dialog second. Tests
    // that finish twice clear the list in between.
    QStringList seen;
    // Read at the moment a dialog is found, so a test can cancel the first dialog and answer the
    // next one by setting this in between.
    QString folder;

    // finishRecord() does not return while a box or dialog is open. The timer still fires in the
    // modal event loop, which is how the answer reaches the window.
    FolderAnswers()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // Without a modal window both casts yield null and the tick does nothing.
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                seen << box->windowTitle() + "|" + box->text();
                // The box is expected to stand alone, without a parent window; its text is printed
                // if it has one.
                QVERIFY2(!box->parentWidget(), qPrintable(box->text()));
                box->button(QMessageBox::Ok)->click();
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                // The start folder is recorded before setDirectory() below replaces it.
                seen << dialog->windowTitle() + "|" + dialog->directory().absolutePath();
                if (folder.isEmpty()) {
                    // Rejecting is the operator's Cancel, after which finishRecord() returns
                    // false.
                    dialog->reject();
                } else {
                    dialog->setDirectory(folder);
                    // Typed as an operator would: the name field decides what the dialog
                    // returns.
                    if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit"))
                        name->setText(folder);
                    dialog->selectFile(folder);
                    // accept() is protected in QFileDialog, so it is called by name through the
                    // meta-object. Queued, it runs only after this handler has returned and the
                    // dialog has its folder and name.
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                }
            }
        });
        // Polling every 20 ms replaces any hook into the controller: the windows are found the way
        // they appear on the screen.
        timer.start(20);
    }

private:
    QTimer timer;
};

// A tmpfs of the given size mounted on an existing folder for the object's lifetime; mounting
// needs root. Unmounted however the test ends.
class SmallFileSystem
{
public:
    // A refused mount is no error here; it is left in mounted and error. The caller checks mounted
    // before using fill(), which would otherwise write into the ordinary folder below.
    SmallFileSystem(const QString &folder, int bytes)
        : path(QFile::encodeName(folder))
    {
        // For 64 * 1024 bytes this gives "size=65536,mode=0755".
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        // errno is read straight after the failed call, before another library call can overwrite
        // it.
        if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
            == 0)
            mounted = true;
        else
            error = QString::fromLocal8Bit(std::strerror(errno));
    }
    // Unmounts only what this object mounted. MNT_DETACH takes the mount out of the tree even if a
    // file on it is still open, so the enclosing temporary folder can be removed afterwards.
    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
    // A copy would unmount the same path a second time.
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    // Fills every block with one file; false when space is left over.
    bool fill(const QString &fileName) const
    {
        QFile filler(QFile::decodeName(path) + "/" + fileName);
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        // The flush after each block is what makes a full disk show up: QFile buffers, so write()
        // alone can report 4096 bytes that never reached the file system. On 64 KiB at most 16
        // such blocks fit.
        while (filler.write(block) == block.size() && filler.flush()) { }
        filler.close();
        struct statvfs state;
        // The loop also ends on other write errors, so the free block count decides. Only zero
        // available blocks make the later report write fail as intended.
        return ::statvfs(path.constData(), &state) == 0 && state.f_bavail == 0;
    }

    bool mounted = false;
    QString error;

private:
    // Kept in the encoded form given to mount(), so the destructor names the same folder.
    QByteArray path;
};

} // namespace

// The private slots are the tests. Qt Test calls init() before and cleanup() after every one of
// them, and for data-driven tests around every row.
class TstDocumentationController : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The application's own questions, on the screen.
    SorvaneDialogs screen;

    // The path is set first because the previous test may have left one that cannot take a file,
    // such as "no-such-folder" or a temporary folder that is already deleted. With dir the
    // leftover record can be written and closed.
    void closeRecord()
    {
        doc()->setReportPath(dir.path());
        doc()->finishRecord();
    }

    // Writes the open record and reads the file back.
    ReportFile finish()
    {
        doc()->finishRecord();
        // The path is empty when the finish wrote nothing, for example for a record without key
        // information. There is then nothing to read.
        if (doc()->lastReportFile().isEmpty())
            return ReportFile();
        return StepFixture::readReport(doc()->lastReportFile());
    }

private slots:
    // A record left open by a failed test is closed without asking anybody.
    void init()
    {
        closeRecord();
        // Set only after closeRecord(), so questions about a leftover record do not reach the
        // screen.
        doc()->setQuestions(&screen);
        doc()->setReportPath(dir.path());
    }
    void cleanup()
    {
        // The questions go first, so closing the record cannot open a dialog that no FolderAnswers
        // is left to answer.
        doc()->setQuestions(nullptr);
        closeRecord();
    }

    void fileShapeAndName()
    {
        doc()->startRecord();
        // Kept for later because the same moment goes into the file name, with milliseconds, and
        // into the started attribute, with whole seconds.
        const QDateTime start = doc()->recordStartTime();
        // Walks the kinds 0 to 5, so the values are 0xA00 for readerID up to 0xA05 for
        // bootloaderRevision.
        for (int type = Doc::readerID; type <= Doc::bootloaderRevision; ++type)
            doc()->setKeyInformation(Doc::KeyInformationType(type), 0x00000A00u + uint(type));
        doc()->taskResult("ReadTest", 0, QVariantMap(), true);
        doc()->taskResult("GPOTest", 4, QVariantMap(), false);
        const ReportFile file = finish();
        QVERIFY2(file.valid, qPrintable(file.error));
        // An ID below 16^6 keeps its leading zeros in the name and the element.
        QCOMPARE(file.fileName, "00000a00 - " + start.toString("yyyyMMdd'T'hhmmsszzz") + ".xml");
        QCOMPARE(QFileInfo(file.path).absolutePath(), QDir(dir.path()).absolutePath());
        QCOMPARE(file.declaration, QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        QCOMPARE(file.topLevel, (QStringList{"reader", "production"}));
        // Six kinds were set but five elements are written: readerIDdec, the same serial for
        // display, has none of its own.
        QCOMPARE(file.readerElements,
                 (QStringList{"readerID", "readerType", "hardwareRevision", "softwareRevision",
                              "bootloaderRevision"}));
        QCOMPARE(file.reader.value("readerID"), QString("00000a00"));
        QCOMPARE(file.reader.value("bootloaderRevision"), QString("00000a05"));
        QCOMPARE(file.started, start.toString(Qt::ISODate));
        QVERIFY(!file.finished.isEmpty());
        QCOMPARE(file.tasks.size(), 2);
        QCOMPARE(file.tasks.at(0).name, QString("ReadTest"));
        // The file keeps the zero-based index as it was passed in; only the signal text counts
        // from one.
        QCOMPARE(file.tasks.at(0).index, 0u);
        QVERIFY(file.tasks.at(0).result);
        QCOMPARE(file.tasks.at(1).name, QString("GPOTest"));
        QCOMPARE(file.tasks.at(1).index, 4u);
        QVERIFY(!file.tasks.at(1).result);
        // A step that documented nothing: a map without entries.
        QCOMPARE(file.tasks.at(1).value.type, 8);
        QVERIFY(file.tasks.at(1).value.children.isEmpty());
        QVERIFY(!doc()->isRecording());
    }

    void taskElementAttributeOrder()
    {
        doc()->startRecord();
        doc()->setKeyInformation(Doc::readerID, 1);
        doc()->taskResult("Update", 2, QVariantMap(), true);
        const ReportFile file = finish();
        // Read as raw text, since attribute order and indentation are lost once the XML is parsed.
        QFile raw(file.path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(raw.readAll());
        // Only the finish time is left open in the pattern. The element closes itself with "/>"
        // because an empty map has no children.
        QVERIFY2(text.contains(QRegularExpression(
                         "<task name=\"Update\" index=\"2\" finished=\"[^\"]+\" result=\"1\" "
                         "type=\"8\"/>")),
                 qPrintable(text));
        // One element per line, indented.
        QVERIFY(text.contains("\n<reader>\n    <readerID>00000001</readerID>\n"));
        // Only readerID was set. The other reader elements are still written, empty, so the layout
        // of the file does not depend on what was documented.
        QVERIFY(text.contains("\n    <readerType></readerType>\n"));
    }

    void valueTypes_data()
    {
        QTest::addColumn<QVariant>("value");
        // The numbers are Qt's meta type ids: 1 bool, 2 int, 3 uint, 6 double, 8 map, 10 string,
        // 12 byte array.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("bool true") << QVariant(true) << 1 << "1";
        QTest::newRow("bool false") << QVariant(false) << 1 << "0";
        QTest::newRow("int") << QVariant(-42) << 2 << "-42";
        // Larger than the biggest signed 32-bit value, 2147483647, so a detour through int would
        // show as a negative number.
        QTest::newRow("uint") << QVariant(4000000000u) << 3 << "4000000000";
        QTest::newRow("double short") << QVariant(2.5) << 6 << "2.5";
        // Doubles are written with six significant digits: 1234567 becomes 1.23457e+06 and the
        // last digit is lost.
        QTest::newRow("double long") << QVariant(1234567.0) << 6 << "1.23457e+06";
        // Markup characters have to come back unchanged after being escaped in the file and parsed
        // again.
        QTest::newRow("text") << QVariant(QString("a < b & \"c\"")) << 10 << "a < b & \"c\"";
        // Bytes are written as two lower-case hex digits each, 0x0a as "0a" with its leading zero.
        // The length is passed explicitly.
        QTest::newRow("bytes") << QVariant(QByteArray("\x0a\xff", 2)) << 12 << "0aff";
        QTest::newRow("empty bytes") << QVariant(QByteArray()) << 12 << "";
        // The type number is still written for a kind that has no text form, but the value 7 is
        // not.
        QTest::newRow("other type has no content")
                << QVariant(qlonglong(7)) << int(QMetaType::LongLong) << "";
    }

    void valueTypes()
    {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        QFETCH(QString, text);
        doc()->startRecord();
        // Any one piece of key information is enough to get a file; without it finishing writes
        // none.
        doc()->setKeyInformation(Doc::readerType, 1);
        doc()->taskResult("Probe", 0, QVariantMap{{"v", value}}, true);
        const ReportFile file = finish();
        QVERIFY2(file.valid, qPrintable(file.error));
        const ReportValue *v = file.tasks.at(0).value.child("v");
        // Checked before use, as child() gives a pointer that is dereferenced below.
        QVERIFY(v);
        QCOMPARE(v->type, type);
        QCOMPARE(v->text, text);
    }

    void nestedMapsInKeyOrder()
    {
        doc()->startRecord();
        doc()->setKeyInformation(Doc::readerID, 5);
        const QVariantMap inner{{"z", 1}, {"a", QString("x")}};
        doc()->taskResult("Probe", 0, QVariantMap{{"b", inner}, {"B", 2}, {"a", 3u}}, true);
        const ReportFile file = finish();
        const ReportValue &top = file.tasks.at(0).value;
        QStringList names;
        // The order is that of the character codes, 'B' 66, 'a' 97, 'b' 98, and not the order in
        // which the entries were listed.
        for (const ReportValue &c : top.children)
            names << c.name;
        // QString ordering: upper case before lower case.
        QCOMPARE(names, (QStringList{"B", "a", "b"}));
        const ReportValue *nested = top.child("b");
        QCOMPARE(nested->type, 8);
        QCOMPARE(nested->children.size(), 2);
        QCOMPARE(nested->children.at(0).name, QString("a"));
        QCOMPARE(nested->children.at(0).type, 10);
        // "z" was listed first in the inner map but comes second, so the ordering holds on the
        // nested level too.
        QCOMPARE(nested->children.at(1).text, QString("1"));
    }

    void noKeyInformationNoFile()
    {
        QSignalSpy finished(doc(), &Doc::recordFinished);
        // All tests write into the same dir, so the listing is compared with an earlier one
        // instead of being expected empty.
        const QStringList filesBefore = QDir(dir.path()).entryList({"*.xml"});
        doc()->startRecord();
        doc()->taskResult("SamBa", 0, QVariantMap(), true);
        doc()->finishRecord();
        QVERIFY(!doc()->isRecording());
        // The signal stands for a written file, so a record dropped without one does not send it.
        QCOMPARE(finished.count(), 0);
        QCOMPARE(QDir(dir.path()).entryList({"*.xml"}), filesBefore);
        QVERIFY(doc()->taskRecords().isEmpty());
        // The next run opens a new record.
        QSignalSpy started(doc(), &Doc::recordStarted);
        // This record is left open on purpose; cleanup() closes it.
        doc()->startRecord();
        QCOMPARE(started.count(), 1);
        QVERIFY(doc()->taskRecords().isEmpty());
    }

    void withoutReaderIdTheStartTimeNamesTheFile()
    {
        doc()->startRecord();
        const QDateTime start = doc()->recordStartTime();
        // Enough for a file to be written, but with no serial to put in front, the name has no
        // "xxxxxxxx - " part.
        doc()->setKeyInformation(Doc::hardwareRevision, 0x10002);
        const ReportFile file = finish();
        QCOMPARE(file.fileName, start.toString("yyyyMMdd'T'hhmmsszzz") + ".xml");
        QCOMPARE(file.reader.value("readerID"), QString());
    }

    void closedRecordKeepsNothing()
    {
        QSignalSpy keys(doc(), &Doc::newKeyInformation);
        QSignalSpy tasks(doc(), &Doc::newTaskResult);
        // Relies on init() having left no open record. Both calls are then dropped silently,
        // without a signal.
        doc()->setKeyInformation(Doc::readerID, 7);
        doc()->taskResult("ReadTest", 0, QVariantMap(), true);
        QCOMPARE(keys.count(), 0);
        QCOMPARE(tasks.count(), 0);
        QVERIFY(doc()->keyInformationTexts().isEmpty());
        QVERIFY(doc()->taskRecords().isEmpty());
    }

    void openRecordContinuesAndLastReaderWins()
    {
        doc()->startRecord();
        const QDateTime start = doc()->recordStartTime();
        doc()->setKeyInformation(Doc::readerID, 0x11);
        doc()->taskResult("ReadTest", 0, QVariantMap(), false);
        QSignalSpy started(doc(), &Doc::recordStarted);
        // On an open record this changes nothing: no signal, the start time stays and the first
        // task result is kept.
        doc()->startRecord();
        QCOMPARE(started.count(), 0);
        // The newer serial replaces the older one, and as the name is formed at the end, the file
        // is called 00000022. Task results are not replaced, so the same name and index appear
        // twice.
        doc()->setKeyInformation(Doc::readerID, 0x22);
        doc()->taskResult("ReadTest", 0, QVariantMap(), true);
        const ReportFile file = finish();
        QCOMPARE(file.fileName, "00000022 - " + start.toString("yyyyMMdd'T'hhmmsszzz") + ".xml");
        QCOMPARE(file.tasks.size(), 2);
    }

    void signalTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<uint>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("readerID") << 0 << 0x00123456u << "readerID"
                                  << "Reader Serial";
        // 0xF0000001 is 4026531841 in decimal, above the signed 32-bit range, so the text must
        // come from an unsigned conversion.
        QTest::newRow("readerIDdec") << 1 << 0xF0000001u << "readerIDdec"
                                     << "Reader Serial Dec";
        QTest::newRow("readerType") << 2 << 0x82000001u << "readerType"
                                    << "Reader Type";
        QTest::newRow("hardwareRevision") << 3 << 0x10002u << "hardwareRevision"
                                          << "Hardware Revision";
        QTest::newRow("softwareRevision") << 4 << 0x230u << "softwareRevision"
                                          << "Software Revision";
        QTest::newRow("bootloaderRevision") << 5 << 0x105u << "bootloaderRevision"
                                            << "Bootloader Revision";
        // 7 names no item yet lies within the range the enumeration can hold.
        QTest::newRow("unknown") << 7 << 1u << ""
                                 << "Unknown";
    }

    void signalTexts()
    {
        QFETCH(int, type);
        QFETCH(uint, value);
        QFETCH(QString, name);
        QFETCH(QString, label);
        doc()->startRecord();
        QSignalSpy keys(doc(), &Doc::newKeyInformation);
        QSignalSpy human(doc(), &Doc::newHumanKeyInformation);
        // One call sends both signals: the raw one with the item name and number, and the one with
        // a label and text for people.
        doc()->setKeyInformation(Doc::KeyInformationType(type), value);
        QCOMPARE(keys.at(0).at(0).toString(), name);
        QCOMPARE(keys.at(0).at(1).toUInt(), value);
        QCOMPARE(human.at(0).at(0).toString(), label);
        // The decimal serial and the unknown kind have fixed texts. For the others only a
        // non-empty text is required.
        if (type == Doc::readerIDdec)
            QCOMPARE(human.at(0).at(1).toString(), QString("4026531841"));
        else if (type > Doc::bootloaderRevision)
            QCOMPARE(human.at(0).at(1).toString(), QString("Unknown"));
        else
            QVERIFY(!human.at(0).at(1).toString().isEmpty());
        // The stored text is eight hex digits whatever the kind: 0x230 gives "00000230", and even
        // readerIDdec is kept as "f0000001".
        QCOMPARE(doc()->keyInformationTexts().value(Doc::KeyInformationType(type)),
                 QString("%1").arg(value, 8, 16, QChar('0')));
    }

    void taskResultName()
    {
        doc()->startRecord();
        QSignalSpy tasks(doc(), &Doc::newTaskResult);
        doc()->taskResult("ReadTest", 0, QVariantMap(), true);
        doc()->taskResult("GPOTest", 11, QVariantMap(), false);
        // People count from one: index 0 becomes "#1" and index 11 becomes "#12".
        QCOMPARE(tasks.at(0).at(0).toString(), QString("#1 ReadTest"));
        QCOMPARE(tasks.at(1).at(0).toString(), QString("#12 GPOTest"));
        QCOMPARE(tasks.at(1).at(1).toBool(), false);
    }

    // A folder that cannot take the file: the operator is told and chooses another one.
    // Cancelling the folder dialog keeps the record open with nothing lost, so that a later
    // finish (Stop Report) can still write it.
    void unwritableFolderAsksForAnother()
    {
        QTemporaryDir other;
        doc()->startRecord();
        doc()->setKeyInformation(Doc::readerID, 0x33);
        // The folder is not created, neither here nor by the controller, which is checked below.
        doc()->setReportPath(dir.filePath("no-such-folder"));

        // Has to exist before finishRecord(), which blocks in the error box until something clicks
        // it.
        FolderAnswers answers;
        QStringList &seen = answers.seen;
        QSignalSpy finished(doc(), &Doc::recordFinished);
        const QString missing = QDir(dir.filePath("no-such-folder")).absolutePath();
        // Fixes the message around the start time, the only part of the file name left open.
        const auto checkError = [&](const QString &line) {
            QVERIFY2(line.startsWith("Error|Could not open Report File: " + missing
                                     + "/00000033 - "),
                     qPrintable(line));
            QVERIFY(line.endsWith(".xml\nPlease specify a new path, where to save the report."));
        };

        // Cancelled: nothing written, the record still open.
        QVERIFY(!doc()->finishRecord());
        QCOMPARE(finished.count(), 0);
        QVERIFY(doc()->isRecording());
        QVERIFY(doc()->lastReportFile().isEmpty());
        // One box and one dialog: a cancelled dialog ends the asking instead of starting another
        // round.
        QCOMPARE(seen.size(), 2);
        checkError(seen.at(0));
        QVERIFY(seen.at(1).startsWith("Save Log|"));
        // Cancelling leaves the report path as it was, so the next finish tries the same folder
        // and has to ask again.
        QCOMPARE(QDir(doc()->reportPath()).absolutePath(), missing);
        QVERIFY(QDir(other.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(!QFileInfo::exists(missing));

        // The second finish asks again and writes into the chosen folder.
        seen.clear();
        answers.folder = other.path();
        QVERIFY(doc()->finishRecord());

        QCOMPARE(finished.count(), 1);
        QVERIFY(!doc()->isRecording());
        QCOMPARE(seen.size(), 2);
        checkError(seen.at(0));
        QVERIFY(seen.at(1).startsWith("Save Log|"));
        // The chosen folder becomes the report path itself and is not used for this one file only.
        QCOMPARE(QDir(doc()->reportPath()).absolutePath(), QDir(other.path()).absolutePath());
        const ReportFile file = StepFixture::readReport(doc()->lastReportFile());
        QVERIFY2(file.valid, qPrintable(file.error));
        QCOMPARE(QFileInfo(file.path).absolutePath(), QDir(other.path()).absolutePath());
        QCOMPARE(file.reader.value("readerID"), QString("00000033"));
    }

    // Nobody to ask (no application object): a file that cannot be written keeps the record
    // open with all it holds, marked as refused, without showing anything; a later finish
    // into a folder that takes it closes the record.
    void withoutAnswererTheRecordStaysOpen()
    {
        doc()->setQuestions(nullptr);
        doc()->startRecord();
        doc()->setKeyInformation(Doc::readerID, 0x88);
        doc()->taskResult("ReadTest", 0, QVariantMap(), true);
        QVERIFY(!doc()->isFinishRefused());
        doc()->setReportPath(dir.filePath("no-such-folder"));
        // Only watches here: its list would show any window that came up.
        FolderAnswers answers;
        QVERIFY(!doc()->finishRecord());
        QCOMPARE(answers.seen, QStringList());
        QVERIFY(doc()->isRecording());
        // The refusal is kept as a state, since nobody was told. It was false before the failed
        // finish and is cleared by the successful one below.
        QVERIFY(doc()->isFinishRefused());
        QCOMPARE(doc()->taskRecords().size(), 1);

        // No startRecord() in between: the same record, with its task, is finished a second time.
        doc()->setReportPath(dir.path());
        QVERIFY(doc()->finishRecord());
        QVERIFY(!doc()->isRecording());
        QVERIFY(!doc()->isFinishRefused());
        const ReportFile file = StepFixture::readReport(doc()->lastReportFile());
        QVERIFY2(file.valid, qPrintable(file.error));
        QCOMPARE(file.reader.value("readerID"), QString("00000088"));
        QCOMPARE(file.tasks.size(), 1);
    }

    // A file system without a free block: the report appears whole or not at all, the operator
    // is told as for a folder that cannot take it, and the record stays for Stop Report, which
    // writes it once there is room again or into another folder.
    void fullFileSystemKeepsTheRecord_data()
    {
        QTest::addColumn<bool>("anotherFolder");
        QTest::newRow("room again") << false;
        QTest::newRow("another folder") << true;
    }

    void fullFileSystemKeepsTheRecord()
    {
        QFETCH(bool, anotherFolder);
        if (::geteuid() != 0)
            QSKIP("Mounting the small file system that is filled here needs root");
        QTemporaryDir base;
        const QString full = QDir(base.filePath("full")).absolutePath();
        QVERIFY(QDir().mkpath(full));
        // Declared after base, so it is destroyed first and the mount is gone before base deletes
        // its folders.
        const SmallFileSystem small(full, 64 * 1024);
        // Even root can be refused a mount, for example inside a container, so this skips instead
        // of failing.
        if (!small.mounted)
            QSKIP(qPrintable("Could not mount a small tmpfs: " + small.error));
        QVERIFY(small.fill("filler"));

        doc()->startRecord();
        doc()->setKeyInformation(Doc::readerID, 0x44);
        doc()->taskResult("ReadTest", 0, QVariantMap{{"reads", QString(3000, 'r')}}, true);
        doc()->setReportPath(full);
        FolderAnswers answers;
        QSignalSpy finished(doc(), &Doc::recordFinished);

        QVERIFY(!doc()->finishRecord());
        QCOMPARE(answers.seen.size(), 2);
        // The text says "write" where an unusable folder gives "open": here the failure comes
        // while the contents are written.
        QVERIFY2(answers.seen.at(0).startsWith("Error|Could not write Report File: " + full
                                               + "/00000044 - "),
                 qPrintable(answers.seen.at(0)));
        QVERIFY(answers.seen.at(0).endsWith(
                ".xml\nPlease specify a new path, where to save the report."));
        // The dialog starts in the folder that refused the file.
        QCOMPARE(answers.seen.at(1), "Save Log|" + full);
        // Nothing of the report on the disk, all of it in the record.
        QCOMPARE(QDir(full).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot),
                 QStringList("filler"));
        QVERIFY(doc()->isRecording());
        QCOMPARE(doc()->taskRecords().size(), 1);
        QCOMPARE(doc()->keyInformationTexts().value(Doc::readerID), QString("00000044"));
        // Stays empty, so a caller cannot take a file that was not completed for a finished
        // report.
        QVERIFY(doc()->lastReportFile().isEmpty());
        QCOMPARE(finished.count(), 0);

        answers.seen.clear();
        QTemporaryDir other;
        // Either the operator picks another folder, or the space is freed and the original one is
        // tried again.
        if (anotherFolder)
            answers.folder = other.path();
        else
            QVERIFY(QFile::remove(full + "/filler"));
        QVERIFY(doc()->finishRecord());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!doc()->isRecording());
        const QString folder = anotherFolder ? QDir(other.path()).absolutePath() : full;
        // The report path is still the full folder, so choosing another one takes a second box and
        // dialog. With the filler removed the write succeeds at once and nothing is shown.
        QCOMPARE(answers.seen.size(), anotherFolder ? 2 : 0);
        const ReportFile file = StepFixture::readReport(doc()->lastReportFile());
        QVERIFY2(file.valid, qPrintable(file.error));
        QCOMPARE(QFileInfo(file.path).absolutePath(), folder);
        QCOMPARE(file.reader.value("readerID"), QString("00000044"));
        QCOMPARE(file.tasks.size(), 1);
        QCOMPARE(file.tasks.at(0).value.child("reads")->text, QString(3000, 'r'));
        // Hidden files are listed as well, so a leftover temporary file beside the report would be
        // noticed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList(file.fileName));
    }

    // Characters XML 1.0 cannot hold would make the writer refuse the whole file: each is
    // written visibly, the rest of the text as it is, in a text value, a map key and a task
    // key alike, and the file is written at once without asking for another folder.
    void charactersXmlCannotHold_data()
    {
        ReportTexts::addFileNameRows();
        const QChar high(0xD800);
        const QChar low(0xDC00);
        QTest::newRow("non-character ffff") << QString(QChar(0xFFFF)) << "\\uffff";
        QTest::newRow("nul, vertical tab, form feed, unit separator")
                << QString(QChar(0)) + "\v\f\x1f"
                << "\\x00\\x0b\\x0c\\x1f";
        // Half of a surrogate pair is no character on its own, so it is written out while its
        // neighbours stay.
        QTest::newRow("lone high surrogate") << QString("a") + high + "b"
                                             << "a\\ud800b";
        QTest::newRow("lone low surrogate at the end") << QString("a") + low << "a\\udc00";
        QTest::newRow("pair the wrong way round") << QString(low) + high << "\\udc00\\ud800";
        // In UTF-16 this is the pair D83D DE00. Looking at single units alone would wrongly break
        // it into two escapes.
        const QString smile = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("a surrogate pair stays") << smile << smile;
        // The task name is an attribute, where an XML parser turns a raw tab or line feed into a
        // space. Getting them back unchanged means they were written as character references.
        QTest::newRow("tab and line feed stay") << "a\tb\nc"
                                                << "a\tb\nc";
        // All four lie inside the XML 1.0 character range; U+FFFD is the last one before the
        // excluded FFFE and FFFF.
        const QString kept = QString("\x7f") + QChar(0x85) + QChar(0xFFFD) + QChar(0xE9);
        QTest::newRow("DEL, C1 controls and other characters stay") << kept << kept;
    }

    void charactersXmlCannotHold()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        FolderAnswers answers;
        doc()->startRecord();
        doc()->setKeyInformation(Doc::readerID, 0x66);
        // The same text serves as task key, map key and value, so one row covers the three places.
        doc()->taskResult(text, 0, QVariantMap{{text, text}}, true);
        QVERIFY(doc()->finishRecord());
        QVERIFY(!doc()->isRecording());
        QCOMPARE(answers.seen, QStringList());
        const ReportFile file = StepFixture::readReport(doc()->lastReportFile());
        QVERIFY2(file.valid, qPrintable(file.error));
        QCOMPARE(file.tasks.size(), 1);
        QCOMPARE(file.tasks.at(0).name, written);
        QCOMPARE(file.tasks.at(0).value.children.size(), 1);
        QCOMPARE(file.tasks.at(0).value.children.at(0).name, written);
        QCOMPARE(file.tasks.at(0).value.children.at(0).type, 10);
        QCOMPARE(file.tasks.at(0).value.children.at(0).text, written);
    }

    // A file name that a real step documents: the BOSSA step's boot loader, a file of that
    // name beside the graph, flashed by the program stand-in.
    void bootLoaderPathOfABossaStep_data() { ReportTexts::addFileNameRows(); }

    void bootLoaderPathOfABossaStep()
    {
        QFETCH(QString, text);
        const QString &name = text;
        QFETCH(QString, written);
        ProgramStepFixture f;
        // An empty result means the file could not be created, in which case the step would have
        // no boot loader to flash.
        QVERIFY(!ProgramStepFixture::writeFile(f.graphDir().filePath(name)).isEmpty());
        // The graph values are in place before create() and init(), which build the step from
        // them.
        f.graph().setValue("BOSSA_0/Path", ProgramStepFixture::standinPath());
        f.graph().setValue("BOSSA_0/Connection", "COM7");
        f.graph().setValue("BOSSA_0/Bootloader", name);
        QVERIFY(f.create("Flash with Bossa"));
        QVERIFY(f.init());
        f.start();
        QVERIFY(f.waitFinished());
        // value(0) gives a default entry if nothing finished, so the comparison fails instead of
        // reading out of range.
        QCOMPARE(f.rec().finished.value(0).second, true);
        // What a reader step of the same run would have documented.
        doc()->setKeyInformation(Doc::readerID, 0x77);

        FolderAnswers answers;
        QVERIFY(doc()->finishRecord());
        QCOMPARE(answers.seen, QStringList());
        const ReportFile file = StepFixture::readReport(doc()->lastReportFile());
        QVERIFY2(file.valid, qPrintable(file.error));
        // The report lands in the fixture's folder and not in dir: this test opens no record and
        // sets no path itself, as both come with the fixture's run.
        QCOMPARE(QFileInfo(file.path).absolutePath(), QDir(f.reportDir()).absolutePath());
        const ReportTask *task = file.task("BOSSA");
        QVERIFY(task);
        QVERIFY(task->result);
        const ReportValue *path = task->value.child("bootloaderFile");
        QVERIFY(path);
        QCOMPARE(path->type, 10);
        // Only a file name was configured, yet the full path beside the graph is documented. The
        // folder part is unchanged and the name carries the escapes.
        QCOMPARE(path->text, f.graphDir().path() + "/" + written);
    }
};

// With Qt Widgets this creates a QApplication, which the message boxes and file dialogs need.
QTEST_MAIN(TstDocumentationController)
#include "tst_documentationcontroller.moc"
