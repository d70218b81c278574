#ifndef QZATHIDDEVICEREADERTHREAD_H
#define QZATHIDDEVICEREADERTHREAD_H

#include <QThread>

#include <atomic>

class Win_QzatHidDevice;

// Keeps one input-report read outstanding on the device and moves every report into the
// device's input buffer. Created and ended by the device; stopping wakes a waiting read.
class Win_QzatHidDeviceReaderThread : public QThread
{
    Q_OBJECT
public:
    explicit Win_QzatHidDeviceReaderThread(Win_QzatHidDevice *device);
    // Stops the thread and waits until it has finished.
    ~Win_QzatHidDeviceReaderThread() override;

    // Sets running before the thread starts, so that a stop right after the start is not lost.
    void startReading();
    // Clears running, wakes a waiting read and waits for the thread to finish.
    void stopReading();

    bool isRunning() const { return m_running; }

protected:
    void run() override;

private:
    Win_QzatHidDevice *m_device; // not owned
    std::atomic<bool> m_running{false};
};

#endif // QZATHIDDEVICEREADERTHREAD_H
