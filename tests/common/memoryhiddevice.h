#ifndef MEMORYHIDDEVICE_H
#define MEMORYHIDDEVICE_H

#include <QList>
#include <QMutex>

#include "qzathidbase.h"

// An in-memory HID device: every write is recorded as one output report, and input reports
// handed to feedReports() become readable in the device's own thread, as a report reader
// thread would make them.
class MemoryHidDevice : public QzatHidBase
{
    Q_OBJECT
public:
    explicit MemoryHidDevice(const QString &path = QStringLiteral("/dev/hidmemory0"),
                             QObject *parent = nullptr);
    ~MemoryHidDevice() override;

    // Any thread: bytes the "device" delivers, announced by a queued readyRead.
    void feedReports(const QByteArray &reports);
    // Output reports written so far.
    QList<QByteArray> writtenReports() const;
    int flushCount() const;
    // For each output report, how many flushes had happened when it was written.
    QList<int> flushesAtWrites() const;

    QString serialNumber() override { return QStringLiteral("HID"); }
    void timeouts(int &readTimeout, int &writeTimeout) override;
    void setTimeouts(int readTimeout, int writeTimeout) override;
    bool openPath(const QString &devicePath, OpenMode mode) override;
    bool isDeviceOpen() override { return m_opened; }
    bool flush() override;

    bool isSequential() const override { return true; }
    bool open(OpenMode mode) override;
    void close() override;
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override { return 0; }

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private slots:
    void _q_emitSignals();

private:
    mutable QMutex m_lock;
    QList<QByteArray> m_written;
    QList<int> m_flushesAtWrites;
    int m_flushes = 0;
};

#endif // MEMORYHIDDEVICE_H
