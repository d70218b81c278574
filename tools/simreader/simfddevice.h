#ifndef SIMFDDEVICE_H
#define SIMFDDEVICE_H

#include <QByteArray>
#include <QIODevice>

class QSocketNotifier;

// A sequential device over a non-blocking file descriptor that it owns (the master side of a
// pseudo-terminal). Reads as data arrives, writes what the descriptor takes at once and
// keeps the rest until it can take more.
class SimFdDevice : public QIODevice
{
    Q_OBJECT
public:
    explicit SimFdDevice(int fd, QObject *parent = nullptr);
    ~SimFdDevice() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_in.size() + QIODevice::bytesAvailable(); }
    qint64 bytesToWrite() const override { return m_out.size(); }
    void close() override;

signals:
    // The descriptor reported an error or end of file; the device has been closed.
    void hungUp();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void readAvailable();
    void writePending();

    int m_fd;
    QSocketNotifier *m_readNotifier;
    QSocketNotifier *m_writeNotifier;
    QByteArray m_in;
    QByteArray m_out;
};

#endif // SIMFDDEVICE_H
