#include "readercontroller.h"

#include "globalsettings.h"
#include "qzatglobal.h"
#include "qzatreaderfactory.h"
#include "qzatreaderinterface.h"
#include "qzatserialline.h"
#include "qzatzatmoxreader.h"
#include "qzatzatreader.h"

#include <QHostAddress>
#include <QSerialPort>
#include <QTcpSocket>

ReaderController::ReaderController(QString key, QString name, bool replugAfter, bool longWaitAfter,
                                   bool hasSettings, uint index, uint count, QWidget *parentWidget,
                                   QObject *parent)
    : Controller(std::move(key), std::move(name), replugAfter, longWaitAfter, hasSettings, index,
                 count, parentWidget, parent)
{ }

ReaderController::~ReaderController()
{
    // A step deleted in the middle of a run takes its reader (and connection) with it.
    releaseReader();
}

void ReaderController::loadSettings(QDir) { }

void ReaderController::saveSettings(QDir) { }

ReaderConnection ReaderController::connectionOf(const GlobalSettings *globals, uint index)
{
    if (!globals)
        return ReaderConnection();
    return ReaderConnection{globals->readerInterface(index), globals->readerPort(index),
                            globals->readerAddress(index)};
}

QStringList ReaderController::connectionProblems(const ReaderConnection &connection)
{
    if ((connection.interface == 0 && connection.port.isEmpty())
        || (connection.interface == 1 && connection.address.isEmpty()))
        return {tr("Reader connection is not set. \n")};
    return {};
}

QStringList ReaderController::connectionListing(const ReaderConnection &connection)
{
    QStringList lines{tr("Settings:"),
                      QStringLiteral(" Reader Interface:     ")
                              + GlobalSettings::interfaceName(connection.interface)};
    if (connection.interface == 0)
        lines.append(QStringLiteral(" Reader Port:          ") + connection.port);
    else if (connection.interface == 1)
        lines.append(QStringLiteral(" Reader Address:       ") + connection.address);
    return lines;
}

bool ReaderController::checkConnection()
{
    const ReaderConnection connection = connectionOf(globals, index);
    if (!passesCheck(connectionProblems(connection)))
        return false;
    showLines(connectionListing(connection));
    return true;
}

bool ReaderController::checkSettings()
{
    if (!checkConnection())
        return false;
    showLines(settingsListing());
    return passesCheck(problems());
}

QIODevice *ReaderController::openConnection(const GlobalSettings *globals, uint index,
                                            int &deviceType, const Report &say, const Report &fail)
{
    const ReaderConnection connection = connectionOf(globals, index);
    if (connection.interface == 0) {
        say(tr("Trying to open reader port ") + connection.port);
        auto *port = new QSerialPort(connection.port);
        QzatSerialLine::set8N1(port);
        if (!port->open(QIODevice::ReadWrite)) {
            fail(tr("Could not open Reader port"));
            delete port;
            return nullptr;
        }
        say(tr("Reader port opened..."));
        deviceType = QzatGlobal::DEVICE_SERIAL;
        return port;
    }

    if (connection.interface == 1) {
        const QString &address = connection.address;
        say(tr("Trying to open reader address ") + address);
        // The host before the first ":", the port after it; a text that is no port gives 0.
        const QString hostText = address.section(QLatin1Char(':'), 0, 0);
        const quint16 tcpPort = address.contains(QLatin1Char(':'))
                ? address.section(QLatin1Char(':'), 1, 1).toUShort()
                : DefaultTcpPort;
        // Numeric addresses only: a name would be looked up, which the line must not need.
        QHostAddress host;
        if (!host.setAddress(hostText)) {
            fail(tr("Could not work with reader address ") + address);
            return nullptr;
        }
        auto *socket = new QTcpSocket;
        socket->connectToHost(host, tcpPort, QIODevice::ReadWrite);
        if (!socket->waitForConnected(TcpConnectTimeoutMs)) {
            fail(tr("Could not open reader address ") + address);
            delete socket;
            return nullptr;
        }
        say(tr("Reader address opened..."));
        deviceType = QzatGlobal::DEVICE_TCP;
        return socket;
    }

    fail(tr("Could not determine set device"));
    return nullptr;
}

QzatReaderInterface *ReaderController::openReader(
        const GlobalSettings *globals, uint index, QObject *parent, const Report &say,
        const Report &fail, const std::function<bool(QzatReaderInterface *)> &usable)
{
    int deviceType = QzatGlobal::DEVICE_SERIAL;
    QIODevice *device = openConnection(globals, index, deviceType, say, fail);
    if (!device)
        return nullptr;
    // From here on the connection owns the device.
    QzatReaderInterface *reader = QzatReaderFactory::getReader(device, deviceType, parent);
    if (!reader || (usable && !usable(reader)) || reader->initDevice() != 0) {
        fail(tr("Could not initialize reader interface"));
        delete reader;
        return nullptr;
    }
    return reader;
}

void ReaderController::documentIdentity(const QzatReaderInterface *reader, bool softwareRevision,
                                        const KeyReport &file)
{
    // The library keeps the identity in ulong; the reader sends 32-bit values.
    file(DocumentationController::readerID, quint32(reader->readerID()));
    file(DocumentationController::readerIDdec, quint32(reader->readerID()));
    file(DocumentationController::readerType, quint32(reader->readerType()));
    file(DocumentationController::bootloaderRevision, quint32(reader->bootloaderRevision()));
    file(DocumentationController::hardwareRevision, quint32(reader->hardwareRevision()));
    if (softwareRevision)
        file(DocumentationController::softwareRevision, quint32(reader->softwareRevision()));
}

void ReaderController::run()
{
    setState(Running);
    ++runSerial;
    releaseReader();
    // Every run restores the reader's settings unless this run's work says otherwise.
    restoreSettingsOnResult = true;

    reader = openReader(
            globals, index, this, [this](const QString &text) { showMessage(text); },
            [this](const QString &text) { showErrorMsg(text); });
    if (!reader) {
        setResult(false);
        return;
    }
    documentIdentity(reader, true,
                     [this](DocumentationController::KeyInformationType type, uint value) {
                         documentKeyInfo(type, value);
                     });

    showMessage(tr("Created reader object"));
    // The work starts from the event loop, once, and only for the run that is still going. A
    // close that waited behind the identification is taken first and ends the run there,
    // before the work has changed anything to restore.
    const quint64 thisRun = ++runSerial;
    startWork([this, thisRun] { return thisRun == runSerial && reader; }, [this] { doTest(); },
              [this] {
                  restoreSettingsOnResult = false;
                  setResult(false);
              });
}

void ReaderController::setResult(bool result)
{
    // Work still waiting for the event loop belongs to a run that has ended now.
    ++runSerial;
    // The restore command is a reader command of the ZAT family.
    auto *zatReader = qobject_cast<QzatZatReader *>(reader);
    if (restoreSettingsOnResult && zatReader)
        zatReader->restoreFactorySettings();
    releaseReader();
    Controller::setResult(result);
}

void ReaderController::sendRestartCommand(const QString &announcement,
                                          const std::function<int()> &command,
                                          const QString &failure)
{
    showMessage(announcement);
    if (command() != 0) {
        fail(failure);
        return;
    }
    // Released now and freed from the event loop; deleting it sends nothing.
    reader->destroy();
    reader->deleteLater();
    reader = nullptr;
    restoreSettingsOnResult = false;
    setResult(true);
}

QzatZatMoxReader *ReaderController::moxReader()
{
    auto *mox = qobject_cast<QzatZatMoxReader *>(reader);
    if (!mox)
        fail(tr("Reader is no MOX reader."));
    return mox;
}

QzatZatMoxReader *ReaderController::moxReaderFor(const QStringList &problems)
{
    QzatZatMoxReader *mox = moxReader();
    return mox && passesRunCheck(problems) ? mox : nullptr;
}

void ReaderController::releaseReader()
{
    delete reader;
    reader = nullptr;
}
