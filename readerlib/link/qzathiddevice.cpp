/*
 * Runs a HID device on top of a backend object that a factory makes afresh for each handle. open()
 * stores the report lengths and the backend and then starts the reader thread, which fills the
 * input buffer that readData() empties; writeData() goes straight to the backend in the caller's
 * thread. A failed open, close() and a handle found closed end in reset(), which stops the thread
 * before it lets go of the handle. The reader thread uses the backend, the lengths and the opened
 * flag directly, so they must be set before it starts and outlive it.
 */
#include "qzathiddevice.h"

#include "qzatfifo.h"
#include "qzathiddevicereaderthread.h"

namespace {
const int defaultReadTimeout = 500;
const int defaultWriteTimeout = 3000;
} // namespace

Win_QzatHidDevice::Win_QzatHidDevice(const QString &devicePath, QObject *parent)
    : Win_QzatHidDevice(devicePath, &QzatHidBackend::createPlatformBackend, parent)
{ }

Win_QzatHidDevice::Win_QzatHidDevice(const QString &devicePath,
                                     QzatHidBackendFactory backendFactory, QObject *parent)
    : QzatHidBase(devicePath, parent)
    , QzatTraceModule(QStringLiteral("Win_QzatHidDevice"))
    , m_backendFactory(std::move(backendFactory))
{
    // Replaces the zero timeouts of the base class with the defaults. The qualified name makes
    // plain that no override of a derived class can run from a constructor.
    Win_QzatHidDevice::reset();
}

Win_QzatHidDevice::~Win_QzatHidDevice()
{
    // The reader thread is a child object, which QObject would delete only after m_backend is
    // destroyed, and stopping it needs m_backend. It therefore has to end here.
    releaseHandle();
}

std::unique_ptr<QzatHidBackend> Win_QzatHidDevice::openHandle(const QString &path)
{
    if (!m_backendFactory)
        return nullptr;
    std::unique_ptr<QzatHidBackend> backend = m_backendFactory();
    if (!backend || !backend->open(path))
        return nullptr;
    return backend;
}

QString Win_QzatHidDevice::serialNumber()
{
    QString serial = QStringLiteral("HID");
    std::unique_ptr<QzatHidBackend> temporary;
    QzatHidBackend *backend = m_backend.get();
    // A closed device is opened just for this query through a handle of its own, so neither
    // m_backend nor the opened flag changes.
    if (!backend || !backend->isOpen()) {
        temporary = openHandle(m_devicePath);
        backend = temporary.get();
    }
    // Read into a separate string, so that a failed query leaves the "HID" fallback untouched.
    QString read;
    if (backend && backend->serialNumber(read))
        serial = read;
    if (temporary)
        temporary->close();
    return serial;
}

void Win_QzatHidDevice::timeouts(int &readTimeout, int &writeTimeout)
{
    readTimeout = m_readTimeout;
    writeTimeout = m_writeTimeout;
}

void Win_QzatHidDevice::setTimeouts(int readTimeout, int writeTimeout)
{
    m_readTimeout = readTimeout;
    m_writeTimeout = writeTimeout;
}

bool Win_QzatHidDevice::openPath(const QString &devicePath, OpenMode mode)
{
    setDevicePath(devicePath);
    return open(mode);
}

bool Win_QzatHidDevice::isDeviceOpen()
{
    if (!m_opened)
        return false;
    // An opened flag without a usable handle is cleaned up here, so even this query can end the
    // reader thread and put the timeouts back to their defaults.
    if (!m_backend || !m_backend->isOpen()) {
        reset();
        return false;
    }
    return true;
}

bool Win_QzatHidDevice::flush()
{
    return isDeviceOpen() && m_backend->flushQueue();
}

bool Win_QzatHidDevice::reset()
{
    releaseHandle();
    QzatHidBase::reset();
    m_inputReportLength = 0;
    m_outputReportLength = 0;
    m_featureReportLength = 0;
    m_readTimeout = defaultReadTimeout;
    m_writeTimeout = defaultWriteTimeout;
    return true;
}

bool Win_QzatHidDevice::isSequential() const
{
    return true;
}

bool Win_QzatHidDevice::open(OpenMode mode)
{
    if (isDeviceOpen())
        return false;
    std::unique_ptr<QzatHidBackend> backend = openHandle(m_devicePath);
    if (!backend)
        return false;
    QzatHidBackend::Capabilities caps;
    if (!backend->capabilities(caps)) {
        backend->close();
        return false;
    }
    if (caps.inputReportLength)
        m_inputReportLength = caps.inputReportLength;
    if (caps.outputReportLength)
        m_outputReportLength = caps.outputReportLength;
    if (caps.featureReportLength)
        m_featureReportLength = caps.featureReportLength;

    // The thread's run() fetches the backend and the input length once at its start and leaves its
    // loop when m_opened is false. All three must be in place before startReading().
    m_backend = std::move(backend);
    m_opened = true;
    m_readerThread = new Win_QzatHidDeviceReaderThread(this);
    m_readerThread->startReading();
    if (!QIODevice::open(mode)) {
        // Do not leave a handle and a reading thread behind an open that answered false.
        reset();
        return false;
    }
    return true;
}

void Win_QzatHidDevice::close()
{
    QIODevice::close();
    if (m_opened || m_backend || m_readerThread)
        reset();
}

// Does nothing when neither thread nor handle exists, so repeated calls from reset(), close() and
// the destructor do no harm.
void Win_QzatHidDevice::releaseHandle()
{
    if (m_readerThread) {
        m_readerThread->stopReading();
        delete m_readerThread;
        m_readerThread = nullptr;
    }
    if (m_backend) {
        m_backend->close();
        m_backend.reset();
    }
}

qint64 Win_QzatHidDevice::bytesAvailable() const
{
    // Bytes the device class already took into its own buffer (buffered open mode) count too.
    return m_inputBuffer->bytesAvailable() + QIODevice::bytesAvailable();
}

qint64 Win_QzatHidDevice::bytesToWrite() const
{
    // writeData() hands each report to the backend before it returns, so no bytes are left waiting
    // here.
    return 0;
}

qint64 Win_QzatHidDevice::readData(char *data, qint64 maxlen)
{
    if (!isDeviceOpen())
        return -1;
    return m_inputBuffer->read(data, maxlen);
}

qint64 Win_QzatHidDevice::writeData(const char *data, qint64 len)
{
    if (!isDeviceOpen())
        return 0;
    // With an output length of 65, a 65-byte write passes and a 66-byte write is refused whole. A
    // device without output reports has length 0 and refuses anything longer than that.
    if (len > m_outputReportLength)
        return 0; // one write is one report
    if (m_backend->writeReport(data, len, m_writeTimeout) != QzatHidBackend::Result::Ok)
        return 0;
    return len;
}

void Win_QzatHidDevice::_q_emitSignals()
{
    emit readyRead();
}

void Win_QzatHidDevice::_q_deviceGone()
{
    setErrorString(tr("The HID device %1 has gone.").arg(m_devicePath));
    emit readChannelFinished();
}

QzatHidDevice::QzatHidDevice(const QString &devicePath, QObject *parent)
    : Win_QzatHidDevice(devicePath, parent)
{ }

QzatHidDevice::QzatHidDevice(const QString &devicePath, QzatHidBackendFactory backendFactory,
                             QObject *parent)
    : Win_QzatHidDevice(devicePath, std::move(backendFactory), parent)
{ }

QzatHidDevice::~QzatHidDevice()
{
    // Closing here runs while the object is still complete; the base destructor then finds nothing
    // left to release.
    close();
}
