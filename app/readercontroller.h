#ifndef READERCONTROLLER_H
#define READERCONTROLLER_H

#include "controller.h"
#include "readerconnection.h"

#include <QStringList>

#include <functional>

class QIODevice;
class QzatReaderInterface;
class QzatZatMoxReader;

// A step whose work is a series of reader operations on the connection that GlobalSettings
// gives for its index. run() opens that connection (serial 115200 8N1 or TCP), has the
// factory create the reader, identifies it, documents its identification and calls doTest()
// from the event loop. setResult() asks the reader to restore its settings (unless the step
// cleared restoreSettingsOnResult) and deletes it with its connection.
class ReaderController : public Controller
{
    Q_OBJECT
public:
    ReaderController(QString key, QString name, bool replugAfter, bool longWaitAfter,
                     bool hasSettings, uint index, uint count, QWidget *parentWidget,
                     QObject *parent);
    ~ReaderController() override;

    // No keys of its own.
    void loadSettings(QDir graphDir) override;
    // The connection of the step's index (checkConnection), then the settings listing, then
    // the problems.
    bool checkSettings() override;
    void saveSettings(QDir graphDir) override;

    // Port used when a TCP address has no ":port".
    static const quint16 DefaultTcpPort = 12345;
    // How long a TCP connection may take.
    static const int TcpConnectTimeoutMs = 2000;

    using Report = std::function<void(const QString &)>;
    // Opens the connection that globals give for the step at index (serial 115200 8N1, or TCP
    // to a numeric address) and sets deviceType; null after a failure. Progress lines go to
    // say, the failure to fail.
    static QIODevice *openConnection(const GlobalSettings *globals, uint index, int &deviceType,
                                     const Report &say, const Report &fail);
    // Opens that connection and has the factory create and identify the reader, a child of
    // parent; null after a failure ("Could not initialize reader interface" once the
    // connection is open). A reader that usable refuses is not identified.
    static QzatReaderInterface *openReader(const GlobalSettings *globals, uint index,
                                           QObject *parent, const Report &say, const Report &fail,
                                           const std::function<bool(QzatReaderInterface *)> &usable
                                           = nullptr);

    using KeyReport = std::function<void(DocumentationController::KeyInformationType, uint)>;
    // Files the reader's identification as key information: ID (twice), type, boot loader and
    // hardware revision, and then the software revision when asked for.
    static void documentIdentity(const QzatReaderInterface *reader, bool softwareRevision,
                                 const KeyReport &file);

    // The connection that globals give for the step at index; the default one without globals.
    static ReaderConnection connectionOf(const GlobalSettings *globals, uint index);
    // The check of a connection: its problem line, none when there is none; and the lines that
    // show it ("Settings:" first).
    static QStringList connectionProblems(const ReaderConnection &connection);
    static QStringList connectionListing(const ReaderConnection &connection);

protected:
    void run() override;
    // The connection of the step's index: false once its problem is shown; otherwise its lines.
    bool checkConnection();

protected slots:
    // The step's work on an opened, identified reader; ends in exactly one setResult.
    virtual void doTest() = 0;
    void setResult(bool result) override;

protected:
    // Announces and sends a command after which the reader restarts, and ends the run. After
    // success the reader object lets go of its connection at once, so nothing more (no
    // restore command either) reaches the restarting reader.
    void sendRestartCommand(const QString &announcement, const std::function<int()> &command,
                            const QString &failure);
    // The run's reader as a MOX reader (a subclass passes); null after the run has failed for
    // another reader.
    QzatZatMoxReader *moxReader();
    // The same, then the settings as passesRunCheck sees them: null after the run has failed
    // for another reader or for the problems.
    QzatZatMoxReader *moxReaderFor(const QStringList &problems);

    // The reader of the current run, a child of this step; null outside a run. A step that
    // releases the reader itself (destroy, delete) sets it to null.
    QzatReaderInterface *reader = nullptr;
    // Set again at the start of every run; a step whose change must survive clears it after
    // the change succeeded, and setResult then sends no restore command.
    bool restoreSettingsOnResult = true;

private:
    void releaseReader();

    // Counts runs, so that a run started again before its work began does not get the work
    // of the earlier one as well.
    quint64 runSerial = 0;
};

#endif // READERCONTROLLER_H
