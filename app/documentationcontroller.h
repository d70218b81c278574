#ifndef DOCUMENTATIONCONTROLLER_H
#define DOCUMENTATIONCONTROLLER_H

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class QIODevice;
class QXmlStreamWriter;

// One step's result in the report record.
struct TaskRecord
{
    QDateTime finished; // local time at which the result was filed
    QString key; // the step's key
    uint index = 0; // the step's 0-based index in the graph
    QVariant value; // the step's documentation map
    bool result = false;
};

// What the report record asks the operator when its file cannot be written. The application
// answers through its dialogs; without an answerer a failed file keeps the record open, as a
// cancelled folder choice does.
class ReportQuestions
{
public:
    virtual ~ReportQuestions() = default;
    // A critical box without parent, button OK.
    virtual void reportError(const QString &title, const QString &text) = 0;
    // A folder dialog without parent, folders only, starting at folder; the chosen folder,
    // empty when cancelled.
    virtual QString reportFolder(const QString &caption, const QString &folder) = 0;
};

// The report record of one reader run and the writer of its XML file. One instance for the
// whole process (instance()); GUI thread only.
//
// The file holds the XML declaration and two top-level elements, "reader" and "production",
// side by side: readers of the report expect exactly this shape.
class DocumentationController : public QObject
{
    Q_OBJECT
public:
    // The enumerator names are the element names in the report.
    enum KeyInformationType {
        readerID = 0,
        readerIDdec = 1,
        readerType = 2,
        hardwareRevision = 3,
        softwareRevision = 4,
        bootloaderRevision = 5
    };
    Q_ENUM(KeyInformationType)

    static DocumentationController *instance();

    // Folder of the report file: the program's folder, the graph's at each Start All or Start
    // From Here, or the one the operator chose when the file could not be written there.
    QString reportPath() const { return m_reportPath; }
    void setReportPath(const QString &folder) { m_reportPath = folder; }
    void setDefaultReportPath();
    // Who is asked when the file cannot be written; not owned, none to leave the record open.
    void setQuestions(ReportQuestions *questions) { m_questions = questions; }
    ReportQuestions *questions() const { return m_questions; }

    bool isRecording() const { return recording; }
    // Opens a record unless one is open already (a continued run adds to it).
    void startRecord();
    // Forgets the key information and the task records; the open state and folder stay.
    void clear();
    // Kept only while a record is open; the value is stored as 8 lower-case hex digits.
    void setKeyInformation(KeyInformationType type, uint value);
    // Kept only while a record is open.
    void taskResult(const QString &key, uint index, const QVariant &value, bool result);
    // Writes the file (when key information was documented) and closes the record. The file
    // appears whole or not at all. A file that cannot be opened or written makes the operator
    // choose another folder; when the operator cancels that choice the record stays open with
    // all it holds, and false is returned.
    bool finishRecord();
    // The open record was to be written and its file was refused: it is complete, and only
    // another finishRecord (Stop Report) closes it; no run may add to it.
    bool isFinishRefused() const { return recording && m_finishRefused; }

    // What the open record holds.
    QDateTime recordStartTime() const { return startTime; }
    QMap<KeyInformationType, QString> keyInformationTexts() const { return keyInformation; }
    QList<TaskRecord> taskRecords() const { return tasks; }
    // Path of the file the last closed record was written to; empty when it wrote none.
    QString lastReportFile() const { return m_lastReportFile; }

    // Element name of the type; empty for an unknown one.
    static QString keyInformationName(KeyInformationType type);
    // Label and readable text of an item, as the report dock shows them.
    static QString keyInformationLabel(KeyInformationType type);
    static QString keyInformationHumanText(KeyInformationType type, uint value);
    // The report file name of a record: reader ID + " - " (when documented), start time.
    static QString reportFileName(const QMap<KeyInformationType, QString> &keyInformation,
                                  const QDateTime &startTime);

    // The attribute "type" (the value's variant type) and the value's content.
    static void writeValue(QXmlStreamWriter &writer, const QVariant &value);

signals:
    void recordStarted();
    void newKeyInformation(QString name, uint value);
    void newHumanKeyInformation(QString name, QString value);
    void newTaskResult(QString name, bool result);
    void recordFinished();

private:
    DocumentationController() = default;
    ~DocumentationController() override = default;

    // A text as the report holds it: each character XML 1.0 cannot hold written visibly
    // ("\x01", "\ufffe"), so that the file is always well-formed and nothing is dropped.
    static QString xmlText(const QString &text);
    // Writes the XML document; false when the device refused some of it.
    bool writeReport(QIODevice &file) const;
    void writeKeyInformation(QXmlStreamWriter &writer, KeyInformationType type) const;
    void writeTask(QXmlStreamWriter &writer, const TaskRecord &task) const;

    QString m_reportPath;
    ReportQuestions *m_questions = nullptr;
    bool recording = false;
    bool m_finishRefused = false;
    QDateTime startTime;
    QMap<KeyInformationType, QString> keyInformation;
    QList<TaskRecord> tasks;
    QString m_lastReportFile;
};

#endif // DOCUMENTATIONCONTROLLER_H
