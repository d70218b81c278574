/*
 * Sends each kind of field description through load, listing and save on a small INI file, and
 * checks what a stored text reads as and what is written back. A data row names one key of the
 * sample record; the record and the kept values filled by load go on to listing and save, which is
 * how an unreadable text can return unchanged. The expected results lean on the initial values of
 * the sample record, which serve as the defaults. Two smaller tests cover loading without a file
 * and a row listed only while a switch is on.
 */
#include "graphfields.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A record held inside the sample, read through its own rows.
struct Part
{
    quint8 level = 4;
};

// The initial values are the defaults that the data rows expect for missing or rejected texts, so
// changing one here breaks rows below. The numeric ones are nonzero, which keeps "fell back to the
// default" apart from "read as 0": realZero starts at 1.5, and "abc" must turn it into 0.
struct Sample
{
    bool flag = false;
    quint8 byte = 7;
    quint8 wrapped = 1;
    quint16 kept = 20;
    quint16 keptTooLarge = 19;
    qint32 offset = -1;
    double real = 2.5;
    double realZero = 1.5;
    double realKept = 5.0;
    QString text = QStringLiteral("x");
    QString removed;
    QString fallback = QStringLiteral("dflt");
    QString path;
    // Starts off, so that listedOnlyWhileSwitchOn finds an empty listing before it turns the
    // switch on.
    bool listSwitch = false;
    uint code = 3;
    QString folder;
    Part part;
};

using Fields = GraphFields<Sample>;
using Rule = GraphFileValues::BadValue;
using Empty = GraphFileValues::Empty;

const Fields &sampleFields()
{
    // Built once on the first call and shared by all data rows. The first text is the key in the
    // file, the last the start of the listing line; readAndSave finds its line by key plus "=", so
    // a listed row needs exactly that prefix. Wrapped takes ULLONG_MAX as its limit, so a number
    // too big for quint8 is accepted and then cut.
    static const Fields fields{
            Fields::flag("Flag", &Sample::flag, "Flag="),
            Fields::number("Byte", &Sample::byte, Rule::Default, "Byte="),
            Fields::number("Wrapped", &Sample::wrapped, ULLONG_MAX, Rule::Zero, "Wrapped="),
            Fields::number("Kept", &Sample::kept, Rule::Keep, "Kept="),
            Fields::number("KeptTooLarge", &Sample::keptTooLarge, Rule::KeepTooLarge,
                           "KeptTooLarge="),
            Fields::signed32("Offset", &Sample::offset, Rule::Default, "Offset="),
            Fields::real("Real", &Sample::real, Rule::Default, "Real="),
            Fields::real("RealZero", &Sample::realZero, Rule::Zero, "RealZero="),
            Fields::real("RealKept", &Sample::realKept, Rule::Keep, "RealKept="),
            Fields::text("Text", &Sample::text, Empty::Written, "Text="),
            Fields::text("Removed", &Sample::removed, Empty::Removed, "Removed="),
            Fields::text("Fallback", &Sample::fallback, Empty::IsDefault, "Fallback="),
            Fields::path("Path", &Sample::path, GraphFileValues::Base::GraphFolder, "Path="),
            Fields::flag("Switch", &Sample::listSwitch),
            Fields::numberStoredSigned("Code", &Sample::code, Rule::Default, "Code="),
            Fields::folder("Folder", &Sample::folder, "Folder="),
            Fields::within(
                    &Sample::part,
                    GraphFields<Part>::number("Level", &Part::level, Rule::Default, "Level=")),
    };
    return fields;
}

} // namespace

// The graph-file codec: every field kind against the texts a hand-edited file can hold.
class tst_GraphFileValues : public QObject
{
    Q_OBJECT

private slots:
    void readAndSave_data();
    void readAndSave();
    void noFileGivesDefaults();
    void listedOnlyWhileSwitchOn();

private:
    // One directory for all data rows; it is removed together with the test object.
    QTemporaryDir tmp;
};

void tst_GraphFileValues::readAndSave_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // null: no key in the file
    QTest::addColumn<QString>("read"); // as the check lists it; %G is the graph folder
    QTest::addColumn<QString>("saved"); // null: no key after the save

    // A default-constructed QString is null, while "" in a row becomes an empty but non-null text.
    // readAndSave tells them apart with isNull(): null means no key at all, empty means a key with
    // nothing after "=".
    const QString none;
    // clang-format off
    QTest::newRow("flag true") << "Flag" << "true" << "1" << "true";
    // Flags are listed as 1 or 0 but saved as true or false, whatever spelling was read.
    QTest::newRow("flag 0") << "Flag" << "0" << "0" << "false";
    QTest::newRow("flag TRUE") << "Flag" << "TRUE" << "1" << "true";
    QTest::newRow("flag wrong type") << "Flag" << "yes" << "0" << "false";
    QTest::newRow("flag missing") << "Flag" << none << "0" << "false";

    QTest::newRow("number") << "Byte" << "200" << "200" << "200";
    QTest::newRow("number spaced") << "Byte" << " 12 " << "12" << "12";
    // The field is a quint8, so 255 is the last value that fits; 256 falls back to the default 7,
    // and the save then writes 7 over the bad text.
    QTest::newRow("number out of range") << "Byte" << "256" << "7" << "7";
    QTest::newRow("number negative") << "Byte" << "-1" << "7" << "7";
    QTest::newRow("number wrong type") << "Byte" << "abc" << "7" << "7";
    QTest::newRow("number hex") << "Byte" << "0x10" << "7" << "7";
    QTest::newRow("number empty") << "Byte" << "" << "7" << "7";
    QTest::newRow("number missing") << "Byte" << none << "7" << "7";

    // 257 is 256 + 1, and only the low eight bits stay: 1. A text that is no number gives 0 here,
    // not the default 1, which is left for the missing key.
    QTest::newRow("low bits") << "Wrapped" << "257" << "1" << "1";
    QTest::newRow("low bits, no number is 0") << "Wrapped" << "abc" << "0" << "0";
    QTest::newRow("low bits missing") << "Wrapped" << none << "1" << "1";

    QTest::newRow("kept in range") << "Kept" << "35" << "35" << "35";
    // 70000 does not fit a quint16, which ends at 65535, so listing and save can only get it from
    // the kept values, not from the record.
    QTest::newRow("kept out of range") << "Kept" << "70000" << "70000" << "70000";
    QTest::newRow("kept wrong type") << "Kept" << "lots" << "lots" << "lots";
    QTest::newRow("kept missing") << "Kept" << none << "20" << "20";
    QTest::newRow("too large kept") << "KeptTooLarge" << "70000" << "70000" << "70000";
    // This rule holds on to a number that is too large, but not to a text that is no number: "abc"
    // gives the default 19.
    QTest::newRow("too large, no number") << "KeptTooLarge" << "abc" << "19" << "19";

    // The file holds the unsigned form of a signed 32-bit value: 4294967196 - 4294967296 = -100.
    // The next row is 2^32 itself, one more than 32 bits hold, so the default -1 is taken and
    // saved as 4294967295.
    QTest::newRow("signed32") << "Offset" << "4294967196" << "-100" << "4294967196";
    QTest::newRow("signed32 too wide") << "Offset" << "4294967296" << "-1" << "4294967295";
    QTest::newRow("signed32 missing") << "Offset" << none << "-1" << "4294967295";

    QTest::newRow("real") << "Real" << "866.9" << "866.9" << "866.9";
    QTest::newRow("real wrong type") << "Real" << "abc" << "2.5" << "2.5";
    QTest::newRow("real, no number is 0") << "RealZero" << "abc" << "0" << "0";
    QTest::newRow("real kept") << "RealKept" << "high" << "high" << "high";
    QTest::newRow("real kept in range") << "RealKept" << "-12.5" << "-12.5" << "-12.5";

    QTest::newRow("text missing") << "Text" << none << "x" << "x";
    // An emptied text stays empty; only the missing key brings back the default "x".
    QTest::newRow("text emptied") << "Text" << "" << "" << "";
    // QSettings reads an unquoted comma as a list separator. The parts must be joined again to
    // "a,b", and the save puts quotes round them so that the next read sees one text.
    QTest::newRow("text listed unquoted") << "Text" << "a,b" << "a,b" << "\"a,b\"";
    QTest::newRow("text removed when empty") << "Removed" << "" << "" << none;
    QTest::newRow("text kept") << "Removed" << "COM4" << "COM4" << "COM4";
    QTest::newRow("empty text is default") << "Fallback" << "" << "dflt" << "dflt";
    QTest::newRow("fallback kept") << "Fallback" << "v" << "v" << "v";

    // Paths are absolute in the record and relative to the graph folder in the file, so a graph
    // folder can be moved with its files.
    QTest::newRow("path") << "Path" << "fw/a.bin" << "%G/fw/a.bin" << "fw/a.bin";
    QTest::newRow("path cleaned") << "Path" << "fw/../b.bin" << "%G/b.bin" << "b.bin";
    QTest::newRow("path emptied") << "Path" << "" << "" << none;
    QTest::newRow("path missing") << "Path" << none << "" << none;

    // Read as an unsigned number; what an older file holds above INT_MAX is written negative.
    QTest::newRow("stored signed") << "Code" << "7" << "7" << "7";
    // 4294967295 - 2^32 = -1, the same 32 bits written as signed. A negative number in the file is
    // refused on reading and gives the default 3.
    QTest::newRow("stored signed, largest") << "Code" << "4294967295" << "4294967295" << "-1";
    QTest::newRow("stored signed, negative") << "Code" << "-1" << "3" << "3";

    QTest::newRow("folder") << "Folder" << "reports" << "%G/reports" << "reports";
    // The folder is listed with its ".." still in place and is cleaned only when saved. An empty
    // or missing folder means the graph folder itself, saved as ".".
    QTest::newRow("folder as written") << "Folder" << "a/../reports" << "%G/a/../reports" << "reports";
    QTest::newRow("folder emptied") << "Folder" << "" << "%G" << ".";
    QTest::newRow("folder missing") << "Folder" << none << "%G" << ".";

    // The key of the inner record lies in the same group as the others, with no group of its own.
    QTest::newRow("part") << "Level" << "9" << "9" << "9";
    QTest::newRow("part out of range") << "Level" << "300" << "4" << "4";
    QTest::newRow("part missing") << "Level" << none << "4" << "4";
    // clang-format on
}

void tst_GraphFileValues::readAndSave()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, read);
    QFETCH(QString, saved);

    // Numbers a fresh folder for each data row, so that no row meets the in.ini or out.ini of an
    // earlier one.
    static int round = 0;
    QVERIFY(tmp.isValid());
    const QDir graphDir(tmp.filePath(QString::number(++round)));
    QVERIFY(graphDir.mkpath("."));
    {
        // Written as raw bytes, not through QSettings, which would add quotes and escapes that a
        // hand edit lacks. The scope closes the file before QSettings opens it.
        QFile in(graphDir.filePath("in.ini"));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("[Step_0]\n");
        if (!stored.isNull())
            in.write((key + "=" + stored + "\n").toUtf8());
    }
    QSettings inFile(graphDir.filePath("in.ini"), QSettings::IniFormat);
    Sample record;
    GraphKeptValues kept;
    sampleFields().load(&inFile, "Step_0", graphDir, record, &kept);

    const QString prefix = key + "=";
    QString line;
    for (const QString &l : sampleFields().listing(record, &kept))
        if (l.startsWith(prefix))
            line = l.mid(prefix.size());
    QCOMPARE(line, QString(read).replace("%G", graphDir.absolutePath()));

    {
        // The scope matters: the QSettings destructor writes the changes to disk, and out.ini is
        // read right after it.
        QSettings outFile(graphDir.filePath("out.ini"), QSettings::IniFormat);
        outFile.setValue("Step_0/" + key, "old"); // an emptied key must not survive
        sampleFields().save(&outFile, "Step_0", graphDir, record, &kept);
    }
    QFile out(graphDir.filePath("out.ini"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    // Stays null if no line starts with the key, which tells a removed key from one saved empty.
    QString savedLine;
    for (const QString &l : QString::fromUtf8(out.readAll()).split('\n'))
        if (l.startsWith(prefix))
            savedLine = l.mid(prefix.size());
    if (saved.isNull())
        QVERIFY2(savedLine.isNull(), qPrintable(savedLine));
    else
        QCOMPARE(savedLine, saved);
}

void tst_GraphFileValues::noFileGivesDefaults()
{
    // Every field checked below starts with a foreign value, and kept with a leftover, so load
    // must reset them and not just leave them alone. Without a file the folder becomes empty, not
    // the graph folder as for a missing key.
    Sample record;
    record.byte = 99;
    record.text = "changed";
    record.folder = "/somewhere";
    record.part.level = 99;
    GraphKeptValues kept{{"Kept", "lots"}};
    sampleFields().load(nullptr, "Step_0", QDir(), record, &kept);
    QCOMPARE(record.byte, quint8(7));
    QCOMPARE(record.text, QString("x"));
    QCOMPARE(record.folder, QString());
    QCOMPARE(record.part.level, quint8(4));
    QVERIFY(kept.isEmpty());
}

void tst_GraphFileValues::listedOnlyWhileSwitchOn()
{
    // A table of its own, since the switch row has no listing text and the Byte row needs the
    // condition. With the switch on, the one line is the prefix and the default: " Byte: 7".
    static const Fields fields{
            Fields::flag("Switch", &Sample::listSwitch),
            Fields::number("Byte", &Sample::byte, Rule::Default, " Byte: ")
                    .listedWhen(&Sample::listSwitch),
    };
    Sample record;
    QCOMPARE(fields.listing(record), QStringList());
    record.listSwitch = true;
    QCOMPARE(fields.listing(record), QStringList{" Byte: 7"});
}

QTEST_GUILESS_MAIN(tst_GraphFileValues)
#include "tst_graphfilevalues.moc"
