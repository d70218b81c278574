/*
 * Gathers what a reader run reports and writes it as an XML file when the record is closed.
 * startRecord opens the record, setKeyInformation and taskResult add to it and drop what arrives
 * while it is closed, and finishRecord writes it through writeReport, asking for another folder
 * until the file is stored or the operator gives up. The collected items go with the record, while
 * the folder stays for the next one.
 */
#include "documentationcontroller.h"

#include "qzatglobal.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

// The items of the "reader" element, in the order of the file.
const DocumentationController::KeyInformationType readerElements[]
        = {DocumentationController::readerID, DocumentationController::readerType,
           DocumentationController::hardwareRevision, DocumentationController::softwareRevision,
           DocumentationController::bootloaderRevision};

// What XML 1.0 cannot hold, and what the writer refuses the whole document for: the C0
// controls but tab, line feed and carriage return, the non-characters U+FFFE and U+FFFF, and
// a surrogate without its partner.
bool xmlCannotHold(uint c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF
            || (c >= 0xD800 && c <= 0xDFFF);
}

} // namespace

DocumentationController *DocumentationController::instance()
{
    // Built at the first call, so it does not depend on the order in which other static objects
    // are constructed.
    static DocumentationController record;
    return &record;
}

void DocumentationController::setDefaultReportPath()
{
    m_reportPath = QCoreApplication::applicationDirPath();
}

void DocumentationController::startRecord()
{
    // An open record keeps its start time, and with it its file name, as well as a refusal already
    // noted.
    if (recording)
        return;
    clear();
    recording = true;
    m_finishRefused = false;
    startTime = QDateTime::currentDateTime();
    emit recordStarted();
}

void DocumentationController::clear()
{
    keyInformation.clear();
    tasks.clear();
}

void DocumentationController::setKeyInformation(KeyInformationType type, uint value)
{
    if (!recording)
        return;
    // A later value of the same type replaces the earlier one. The text is padded to a fixed
    // width: 26 becomes "0000001a".
    keyInformation.insert(type, QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')));
    emit newKeyInformation(keyInformationName(type), value);
    emit newHumanKeyInformation(keyInformationLabel(type), keyInformationHumanText(type, value));
}

void DocumentationController::taskResult(const QString &key, uint index, const QVariant &value,
                                         bool result)
{
    if (!recording)
        return;
    // Appended rather than keyed by index, so a step that runs twice in one record is listed
    // twice, in the order of the results.
    tasks.append(TaskRecord{QDateTime::currentDateTime(), key, index, value, result});
    // The signal counts from 1 while the record keeps the index from 0: index 0 is announced as
    // "#1" and the key.
    emit newTaskResult(QStringLiteral("#") + QString::number(index + 1) + QLatin1Char(' ') + key,
                       result);
}

QString DocumentationController::reportFileName(
        const QMap<KeyInformationType, QString> &keyInformation, const QDateTime &startTime)
{
    QString fileName;
    if (keyInformation.contains(readerID))
        fileName = keyInformation.value(readerID) + QStringLiteral(" - ");
    // The time goes down to milliseconds, which keeps records of the same reader apart, and has no
    // colons, which Windows refuses in file names: 14:07:09.042 becomes "T140709042".
    return fileName + startTime.toString(QStringLiteral("yyyyMMdd'T'hhmmsszzz"))
            + QStringLiteral(".xml");
}

bool DocumentationController::finishRecord()
{
    if (!recording)
        return true;
    // Emptied before any way out below, so neither a record without key information nor a
    // cancelled one leaves the previous path standing.
    m_lastReportFile.clear();
    if (keyInformation.isEmpty()) {
        // Nothing identifies the reader: no report to file.
        recording = false;
        clear();
        return true;
    }

    // Fixed once before the loop: a retry changes the folder only, never the name.
    const QString fileName = reportFileName(keyInformation, startTime);
    // Each turn builds the path from the current folder. The loop ends with a stored file or with
    // a return that leaves the record open.
    forever {
        const QString path = m_reportPath + QLatin1Char('/') + fileName;
        QString failure;
        {
            // Written beside its final name and renamed into place only once complete: a full
            // disk leaves no report cut short behind. An uncommitted file takes its temporary
            // copy with it.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                failure = tr("Could not open Report File: ");
            // commit() would take a buffered write that fails as it flushes for success:
            // flushed here first, where a failure is seen.
            else if (!writeReport(file) || !file.flush() || !file.commit())
                failure = tr("Could not write Report File: ");
        }
        if (failure.isEmpty()) {
            m_lastReportFile = path;
            break;
        }
        // Cancelling keeps the record open: Stop Report can write it later.
        m_finishRefused = true;
        if (!m_questions)
            return false;
        m_questions->reportError(tr("Error"),
                                 failure + path
                                         + tr("\nPlease specify a new path, where to save the "
                                              "report."));
        const QString folder = m_questions->reportFolder(tr("Save Log"), m_reportPath);
        if (folder.isEmpty())
            return false;
        m_reportPath = folder;
    }

    // The record is closed and emptied before the signal, so a slot may open a new one at once.
    // The path of the written file can still be read then.
    recording = false;
    m_finishRefused = false;
    clear();
    emit recordFinished();
    return true;
}

bool DocumentationController::writeReport(QIODevice &file) const
{
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("reader"));
    // Each listed item gets its element even when it was never documented; it is then empty.
    // readerIDdec is not in the list, so it reaches listeners by signal but not the file.
    for (KeyInformationType type : readerElements)
        writeKeyInformation(writer, type);
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("production"));
    writer.writeAttribute(QStringLiteral("started"), startTime.toString(Qt::ISODate));
    // The time of this writing, so a record stored at a second attempt carries the later time.
    writer.writeAttribute(QStringLiteral("finished"),
                          QDateTime::currentDateTime().toString(Qt::ISODate));
    for (const TaskRecord &task : qAsConst(tasks))
        writeTask(writer, task);
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer remembers an error from any earlier write, so one test at the end covers the
    // whole document.
    return !writer.hasError();
}

QString DocumentationController::keyInformationName(KeyInformationType type)
{
    // valueToKey gives null for a number that is no enumerator, which turns into an empty string
    // here.
    return QString::fromLatin1(QMetaEnum::fromType<KeyInformationType>().valueToKey(type));
}

QString DocumentationController::keyInformationLabel(KeyInformationType type)
{
    // In the order of the enumerators.
    static const char *const labels[]
            = {QT_TR_NOOP("Reader Serial"),     QT_TR_NOOP("Reader Serial Dec"),
               QT_TR_NOOP("Reader Type"),       QT_TR_NOOP("Hardware Revision"),
               QT_TR_NOOP("Software Revision"), QT_TR_NOOP("Bootloader Revision")};
    // The cast turns a negative value into a huge one, so one comparison guards both ends of the
    // array. A new enumerator needs its label at the same position and a new upper bound.
    return uint(type) <= bootloaderRevision ? tr(labels[type]) : tr("Unknown");
}

QString DocumentationController::keyInformationHumanText(KeyInformationType type, uint value)
{
    // There is no default label, so a compiler that checks enum switches can point out an
    // unhandled enumerator.
    switch (type) {
    case readerID:
    case readerType:
        return QzatGlobal::serialNumberToString(value);
    case readerIDdec:
        return QString::number(value);
    case hardwareRevision:
        return QzatGlobal::hardwareRevisionToString(value);
    case softwareRevision:
        return QzatGlobal::softwareRevisionToString(value);
    case bootloaderRevision:
        return QzatGlobal::bootloaderRevisionToString(value);
    }
    return tr("Unknown");
}

void DocumentationController::writeValue(QXmlStreamWriter &writer, const QVariant &value)
{
    const int type = value.userType();
    // The writer takes attributes only before an element's content, so the caller must have just
    // opened the element and written its own. The number is Qt's type id: a true bool gives type
    // "1" and the text "1".
    writer.writeAttribute(QStringLiteral("type"), QString::number(type));
    switch (type) {
    case QMetaType::Bool:
        writer.writeCharacters(value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
        writer.writeCharacters(value.toString());
        break;
    case QMetaType::Double:
        // Six significant digits: 12.3456789 is written as 12.3457, and 1234567 as 1.23457e+06.
        writer.writeCharacters(QString::number(value.toDouble(), 'g', 6));
        break;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        // The entries come out sorted by key, not in the order in which the step documented them.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writer.writeStartElement(QStringLiteral("info"));
            // A key may come from what a reader reported.
            writer.writeAttribute(QStringLiteral("name"), xmlText(it.key()));
            // Adds the type to the "info" element just opened and then its content, so a map
            // inside a map nests to any depth.
            writeValue(writer, it.value());
            writer.writeEndElement();
        }
        break;
    }
    case QMetaType::QString:
        writer.writeCharacters(xmlText(value.toString()));
        break;
    case QMetaType::QByteArray:
        // Two digits for each byte, so binary data needs no escaping: the bytes 1 and 255 become
        // "01ff".
        writer.writeCharacters(QString::fromLatin1(value.toByteArray().toHex()));
        break;
    // A value of another type leaves its type number in the file and no content.
    default:
        break;
    }
}

QString DocumentationController::xmlText(const QString &text)
{
    return QzatGlobal::escapeCharacters(text, xmlCannotHold);
}

void DocumentationController::writeKeyInformation(QXmlStreamWriter &writer,
                                                  KeyInformationType type) const
{
    writer.writeTextElement(keyInformationName(type), xmlText(keyInformation.value(type)));
}

void DocumentationController::writeTask(QXmlStreamWriter &writer, const TaskRecord &task) const
{
    writer.writeStartElement(QStringLiteral("task"));
    writer.writeAttribute(QStringLiteral("name"), xmlText(task.key));
    // Counted from 0, unlike the number in newTaskResult.
    writer.writeAttribute(QStringLiteral("index"), QString::number(task.index));
    writer.writeAttribute(QStringLiteral("finished"), task.finished.toString(Qt::ISODate));
    writer.writeAttribute(QStringLiteral("result"),
                          task.result ? QStringLiteral("1") : QStringLiteral("0"));
    // Called after the last attribute, as it adds one more to this element. For a documentation
    // map it then writes one "info" element for each documented value.
    writeValue(writer, task.value);
    writer.writeEndElement();
}
