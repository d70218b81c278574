#ifndef QZATPIPE_H
#define QZATPIPE_H

#include <QByteArray>
#include <QIODevice>
#include <QPointer>

// One end of an in-process pipe. Two ends are joined with connectTo(); bytes written into one
// end become readable at the other, delivered by a queued call in the thread that owns the
// receiving end (readyRead follows). An end is open only while it is joined; joining and
// parting happen in the thread both ends belong to.
class QzatPipe : public QIODevice
{
    Q_OBJECT
public:
    explicit QzatPipe(QObject *parent = nullptr);
    ~QzatPipe() override;

    // Joins this end with remote; false when either end is joined already or remote is this.
    bool connectTo(QzatPipe *remote);
    // Parts the two ends; both close.
    void disconnectFromRemote();
    QzatPipe *remote() const { return m_remote; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

signals:
    void connected();
    void disconnected();

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private slots:
    void remoteConnect();
    void remoteDisconnect();

private:
    void deliver(const QByteArray &bytes);

    QPointer<QzatPipe> m_remote;
    QByteArray m_buffer;
};

#endif // QZATPIPE_H
