#ifndef SIMTRANSPORT_H
#define SIMTRANSPORT_H

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QIODevice>
class QLocalServer;
class QTcpServer;

// The simulated reader's end of the line: servers for TCP (127.0.0.1 only) and local sockets,
// a serial device, or a pseudo-terminal of its own; one client at a time. The serial line
// (device or pseudo-terminal) stays open while a socket client is served. Lives in the
// simulator's thread.
class SimTransport : public QObject
{
    Q_OBJECT
public:
    explicit SimTransport(QObject *parent = nullptr);
    ~SimTransport() override;

    quint16 listenTcp(quint16 port);
    bool listenLocal(const QString &name);
    bool openSerial(const QString &devicePath);
    QString openPty();
    void stopListening();
    void dropClient();

    QIODevice *client() const { return m_client; }

signals:
    void clientConnected(QIODevice *device);
    void clientDisconnected();
    void received(const QByteArray &bytes);

private:
    void acceptTcp();
    void acceptLocal();
    void openLine(QIODevice *line);
    void adopt(QIODevice *device);
    void closeClient();
    void readClient();
    void onClientGone(QIODevice *device);

    QTcpServer *m_tcpServer = nullptr;
    QLocalServer *m_localServer = nullptr;
    QPointer<QIODevice> m_client;
    QPointer<QIODevice> m_line; // the serial device or the pty master
    int m_ptySlaveFd = -1; // held open so the pty stays usable between clients
};

#endif // SIMTRANSPORT_H
