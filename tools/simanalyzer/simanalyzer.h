#ifndef SIMANALYZER_H
#define SIMANALYZER_H

#include "simanalyzerreaction.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QQueue>
#include <QWaitCondition>

class QIODevice;
class QTimer;

// The spectrum analyzer's side of the serial command set: reads "#xx<value>\r" lines, logs
// them, and answers each with its reaction (scripted ones first, then the default). The
// object works in the thread that owns it and its device; the script, the log and the
// counters may be used from any thread.
class SimAnalyzer : public QObject
{
    Q_OBJECT
public:
    // The device stays the caller's; it must be open for reading and writing.
    explicit SimAnalyzer(QIODevice *device, QObject *parent = nullptr);
    ~SimAnalyzer() override;

    // Reactions for the next commands, in order; afterwards the default reaction applies.
    void queueReactions(const QList<SimAnalyzerReaction> &reactions);
    void setDefaultReaction(const SimAnalyzerReaction &reaction);
    // 0 writes replies as fast as the link takes them; 960 is the pace of 9600 baud 8N1.
    void setBytesPerSecond(int bytesPerSecond);
    // Bytes that the instrument sends on its own, such as a reply that came too late.
    void sendUnsolicited(const QByteArray &bytes);

    // Received command lines without their carriage return.
    QList<QByteArray> commands() const;
    bool waitForCommands(int count, int timeoutMs) const;
    // Replies whose last byte has been handed to the device.
    int repliesSent() const;
    bool waitForRepliesSent(int count, int timeoutMs) const;

signals:
    void commandReceived(const QByteArray &command);
    void replySent(const QByteArray &reply);

private slots:
    void readCommands();
    void writeSome();

private:
    void handle(const QByteArray &command);
    QByteArray replyFor(const QByteArray &command, const SimAnalyzerReaction &reaction) const;
    QByteArray dump(SimAnalyzerReaction::Kind kind) const;
    void enqueueReply(const QByteArray &reply);
    int paceBudget();

    QIODevice *m_device;
    QTimer *m_paceTimer;
    QByteArray m_input;
    // Replies in the order they are due; the bytes of each go out whole before the next.
    QQueue<QByteArray> m_output;
    int m_outputOffset = 0;
    // Bytes that the pace allows to go out now; timer ticks come late under load.
    QElapsedTimer m_paceClock;
    double m_paceCredit = 0;
    QByteArray m_centerText = QByteArrayLiteral("0000.000");

    mutable QMutex m_lock;
    mutable QWaitCondition m_changed;
    QQueue<SimAnalyzerReaction> m_script;
    SimAnalyzerReaction m_default;
    int m_bytesPerSecond = 0;
    QList<QByteArray> m_commands;
    int m_repliesSent = 0;
};

#endif // SIMANALYZER_H
