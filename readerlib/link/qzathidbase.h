#ifndef QZATHIDBASE_H
#define QZATHIDBASE_H

#include <QIODevice>
#include <QString>

#include <atomic>

class QzatFifo;

// Abstract HID byte device: one write is one output report, input reports are gathered by a
// reader thread of the concrete class into the input buffer, from which read() takes them.
// Reports on the wire are 65 bytes: report id 0, a count byte and up to 63 payload bytes;
// the protocol handler packs and unpacks them.
class QzatHidBase : public QIODevice
{
    Q_OBJECT
public:
    explicit QzatHidBase(const QString &devicePath, QObject *parent = nullptr);
    ~QzatHidBase() override;

    QString devicePath() const;

    // The device's serial number string; "HID" when it cannot be read.
    virtual QString serialNumber() = 0;
    virtual void timeouts(int &readTimeout, int &writeTimeout) = 0;
    virtual void setTimeouts(int readTimeout, int writeTimeout) = 0;
    // Takes the path as the device path, then opens with the mode.
    virtual bool openPath(const QString &devicePath, OpenMode mode) = 0;
    virtual bool isDeviceOpen() = 0;
    // Discards the input reports waiting in the system's queue of the device.
    virtual bool flush() = 0;
    // Returns the device to its closed state: opened cleared, both timeouts 0, the input
    // buffer open. Overrides QIODevice::reset(), which has no meaning for a sequential device;
    // always true.
    bool reset() override;

    bool isSequential() const override = 0;
    bool open(OpenMode mode) override = 0;
    void close() override = 0;
    qint64 bytesAvailable() const override = 0;
    qint64 bytesToWrite() const override = 0;

protected:
    qint64 readData(char *data, qint64 maxlen) override = 0;
    qint64 writeData(const char *data, qint64 len) override = 0;

    void setDevicePath(const QString &devicePath);

    // The report reader thread reads these while the device's thread changes them.
    QString m_devicePath;
    std::atomic<int> m_readTimeout{0};
    std::atomic<int> m_writeTimeout{0};
    std::atomic<bool> m_opened{false};
    // Owned; open for reading and writing from construction on.
    QzatFifo *m_inputBuffer = nullptr;
};

#endif // QZATHIDBASE_H
