#ifndef QZATPROTOCOLHANDLERZAT_H
#define QZATPROTOCOLHANDLERZAT_H

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>

#include "qzatmessagequeue.h"
#include "qzatprotocolhandler.h"
#include "qzatresultcodes.h"
#include "qzattagevent.h"
#include "qzatzatframeparser.h"

// The connection object of one reader that speaks ZAT: the frame codec, the dispatcher that
// files replies and turns interrupts into signals, and the three exchanges every reader
// command is built on. Commands run in the caller's thread and block it without processing
// its events; interrupt signals are emitted in the thread that owns this object.
//
// The reader commands themselves live in files of their own, one per command family
// (qzatprotocolhandlerzat_<family>.cpp), all following the command pattern of
// sendCommandWaitForResponse / sendCommandWithoutResponse / waitForPendingResult.
//
// Final: the worker runs until the first line of the destructor, which no further subclass
// part could outlive. Tests shorten the timeouts through the setters instead.
class QzatProtocolHandlerZAT final : public QzatProtocolHandler
{
    Q_OBJECT
public:
    // The interrupt group and its ids.
    enum : uchar {
        INTERRUPT_GROUP = 0x90,
        INTERRUPT_HEARTBEAT = 0x01,
        INTERRUPT_CYCLIC_INVENTORY = 0x02,
        INTERRUPT_STATE_CHANGED = 0x03,
        INTERRUPT_STATUS_REGISTER = 0x04,
        INTERRUPT_BOOT_UP_FINISHED = 0x05,
        INTERRUPT_NOTIFICATION = 0x06,
        INTERRUPT_APPLICATION = 0x07,
        INTERRUPT_OPERATION_RESULT = 0x08,
        INTERRUPT_GPIO_VALUES = 0x09
    };

    QzatProtocolHandlerZAT(QIODevice *device, int deviceType, QObject *parent = nullptr);
    ~QzatProtocolHandlerZAT() override;

    // The status byte of the last rejected reply or operation result; 0 otherwise.
    int lastReturnCode() const { return m_lastReturnCode; }

    // Parses one tag event (a sequence of items). ok is false when the tag id is shorter or
    // longer than announced. Uses no connection state.
    static QzatGlobal::TagEvent parseTagEvent(const QByteArray &items, bool *ok);

    // One complete frame with its checksum byte. Payloads over 255 bytes give an empty array.
    static QByteArray buildFrame(uchar cmd1, uchar cmd2, const QByteArray &payload);
    static int commandKey(uchar cmd1, uchar cmd2) { return (int(cmd1) << 8) | cmd2; }

    // The exchanges, caller's thread.
    int sendCommandWaitForResponse(uchar cmd1, uchar cmd2, const QByteArray &payload, int timeoutMs,
                                   const QString &name, QByteArray &reply);
    int sendCommandWithoutResponse(uchar cmd1, uchar cmd2, const QByteArray &payload,
                                   const QString &name);
    int waitForPendingResult(uchar id, int timeoutMs, const QString &name, QByteArray &result);

    // Builds, remembers, traces and queues one frame: 0 queued, 1 refused, 2 device closed.
    int sendCommand(uchar cmd1, uchar cmd2, const QByteArray &payload);
    // The frame sendCommand built last (the one failure texts show); empty before the first.
    QByteArray lastSent() const;
    // Takes the oldest reply filed under commandKey(cmd1, cmd2), waiting up to timeoutMs;
    // ok tells whether there was one. The wait half of sendCommandWaitForResponse.
    QByteArray takeReply(int key, int timeoutMs, bool *ok = nullptr);

    // How long a command waits for its reply (1000 ms, 2000 ms over TCP) and for an
    // announced operation result (10000 ms). Any thread; a command reads them when it starts.
    int responseTimeout() const { return responseTimeoutMs; }
    int pendingTimeout() const { return pendingTimeoutMs; }
    void setResponseTimeout(int ms) { responseTimeoutMs = ms; }
    void setPendingTimeout(int ms) { pendingTimeoutMs = ms; }

    // Inventory, tag and application commands (qzatprotocolhandlerzat_inventory.cpp)

    // Tag ids travel as a length byte and the id; passwords are exactly 4 bytes. Read and
    // write, and the application command, may have their outcome delivered later as an
    // operation result, which they wait for up to pendingTimeout().
    int activateNotification(uchar id);
    int deactivateNotification(uchar id);
    // Collects the tags of every reply frame of one inventory; on failure the list keeps the
    // tags received so far.
    int doSingleInventory(QList<QzatGlobal::TagEvent> &tags);
    // time 0 leaves the reader's own inventory time.
    int setCyclicInventory(bool on, ulong time);
    int readFromTag(const QByteArray &tagId, uchar memBank, ushort address,
                    const QByteArray &password, uchar count, QByteArray &data);
    int writeToTag(const QByteArray &tagId, uchar memBank, ushort address,
                   const QByteArray &password, const QByteArray &data);
    int lockTag(const QByteArray &tagId, uchar mode, uchar memory, const QByteArray &password);
    int killTag(const QByteArray &tagId, uchar rfu, uchar recom, const QByteArray &password);
    int customTagCommand(uchar commandId, const QByteArray &data, QByteArray &result);
    // One entry per bank, address, password and count; the four lists have the same length.
    int readMultipleFromTag(const QByteArray &tagId, const QList<uchar> &memBanks,
                            const QList<ushort> &addresses, const QList<QByteArray> &passwords,
                            const QList<uchar> &counts, QList<QByteArray> &data);
    int applicationCommand(const QByteArray &command, QByteArray &result);
    int applicationCommandNoResult(const QByteArray &command);

protected:
    // Masks the tag passwords in the worker's dump of what it wrote.
    void traceSentBytes(const QByteArray &data) const override;

private:
    // How a command judges its reply; every command of the three families has one.
    struct ReplyRule
    {
        int size; // the reply is rejected when shorter
        bool exactSize; // ... or, when set, of any other size
        bool checkStatus; // byte 0 must be 0
        bool recordsStatus; // a rejection makes byte 0 the lastReturnCode
        bool firstLineTraced = false; // the " - NOK - Payl" line is a level-1 trace
    };
    // A status byte 0 first, anything after it; a rejection records the status.
    static const ReplyRule statusReply;

    // The exchange of every command with a reply: the send and wait of
    // sendCommandWaitForResponse (exchangeName in its failure lines), then the reply test of
    // rule, which a rejected reply leaves with the two NOK lines under displayName.
    int exchangeCommand(uchar cmd1, uchar cmd2, const QByteArray &payload, int timeoutMs,
                        const QString &displayName, const QString &exchangeName,
                        const ReplyRule &rule, QByteArray &reply);
    // A command whose reply has nothing more to read: exchangeCommand, then okLine traced
    // (level 1) when the reply passed.
    int statusCommand(uchar cmd1, uchar cmd2, const QByteArray &payload, int timeoutMs,
                      const QString &displayName, const QString &exchangeName,
                      const ReplyRule &rule, const QString &okLine);
    // The two NOK lines of a rejected reply (the first a warning, or a level-1 trace), then
    // lastReturnCode = returnCode; returns RESULT_NOK.
    int rejectReply(const QString &name, const QByteArray &reply, int returnCode,
                    bool firstLineTraced = false);
    // The same for a rejected operation result announced by reply.
    int rejectResult(const QString &name, const QByteArray &reply, const QByteArray &result);
    static int statusOf(const QByteArray &reply)
    {
        return reply.isEmpty() ? 0 : quint8(reply.at(0));
    }
    // Exchange of Read From Tag and Write To Tag: status 0 now, or status 1 and an operation
    // result later. result is the accepted reply or operation result, status byte included;
    // announcement is the reply that announced it (empty for an immediate reply).
    int exchangeTagCommand(uchar cmd2, const QByteArray &payload, int timeoutMs,
                           const QString &name, QByteArray &result, QByteArray &announcement);
    // A reply or operation result that passed its status test and still cannot be read.
    int rejectMalformed(const QString &name, const QByteArray &result,
                        const QByteArray &announcement);
    // A tag command with a password and a status reply: Lock Tag, Kill Tag.
    int passwordTagCommand(uchar cmd2, const QString &name, const QString &trying,
                           const QByteArray &tagId, const QByteArray &fields,
                           const QByteArray &password);
    // The lastSentFrame as failure texts show it, tag passwords masked.
    QString sentFrameText() const;

public:
    // Identity and information commands (qzatprotocolhandlerzat_identity.cpp)

    // Identity values are the reader's 32-bit words, whatever the width of ulong.
    int getReaderID(ulong &id);
    int getReaderType(ulong &type);
    int getHardwareRevision(ulong &revision);
    int getSoftwareRevision(ulong &revision);
    int getBootloaderRevision(ulong &revision);
    int getCurrentSystem(QString &system);
    int getCurrentState(int &state);
    int getStatusRegister(qulonglong &statusRegister);
    int getAntennaCount(uchar &count);
    int getAttenuation(ushort &maximum, ushort &current);
    int getFrequency(uchar &mode, uchar &extra, QList<uint> &frequencies);
    int getSensitivity(short &maximum, short &minimum, short &current);
    int getLBTParams(ushort &listenTime, ushort &idleTime, ushort &maxAllocationTime,
                     short &rssiThreshold);
    int getParam(ushort address, QByteArray &value);
    int getDeviceName(QString &name);
    int getDeviceLocation(QString &location);
    int getGPIOCaps(ulong &mask, ulong &output, ulong &input);
    int getGPIODirection(ulong &direction);
    int getGPIO(ulong &values);
    int getAntennaSequence(QList<QPair<uchar, ulong>> &sequence);
    int getWorkingAntenna(uchar &antenna);
    int acknowledgeStatusBit(uchar bit);
    int executeAnalysisFunction(uchar id, QByteArray data, QByteArray &result);

private:
    struct IdentityWordQuery;
    // The "Trying" line, then exchangeCommand.
    int queryCommand(uchar cmd1, uchar cmd2, const QByteArray &payload, int timeoutMs,
                     const QString &trying, const QString &displayName, const QString &exchangeName,
                     const ReplyRule &rule, QByteArray &reply);
    // The queries whose reply is one 32-bit word without a status byte.
    int queryIdentityWord(const IdentityWordQuery &query, ulong &value);

public:
    // Configuration, GPIO, antenna and system commands
    // (qzatprotocolhandlerzat_configuration.cpp)

    // The RF set commands (attenuation, frequency, sensitivity, LBT) exist under two codes;
    // true selects 03-04..03-07, false the older 02-81..02-84.
    void setUseNewRfCommands(bool on);
    bool usesNewRfCommands() const { return useNewRfCommands; }

    // What one frame can carry: the payload holds at most 255 bytes.
    enum : int {
        MAX_FREQUENCY_COUNT = 84,
        MAX_ANTENNA_SEQUENCE_ENTRIES = 50,
        MAX_PARAM_VALUE_SIZE = 252,
        MAX_BOOTLOADER_MESSAGE_SIZE = 255,
        MAX_DEVICE_TEXT_LENGTH = 254
    };

    int reboot();
    int setHeartBeat(int type, ushort interval);
    int setAntennaPower(bool on);
    int setAttenuation(ushort value);
    int setFrequency(uchar mode, const QList<uint> &frequencies);
    int setSensitivity(short value, short &actual);
    int setLBTParams(ushort listenTime, ushort idleTime, ushort maxAllocationTime,
                     short rssiThreshold);
    int restoreSettings();
    int saveSettings();
    int setParam(ushort address, const QByteArray &value);
    int setDeviceName(const QString &name);
    int setDeviceLocation(const QString &location);
    int switchCommBaudrate(ulong baudrate);
    int switchCommInterface(uchar commInterface);
    int switchSystem();
    int bootloaderCommand(QByteArray &reply, const QByteArray &message);
    int bootloaderCommandWithoutReply(const QByteArray &message);
    int setGPIODirection(ulong direction);
    int setGPIO(ulong mask);
    int clearGPIO(ulong mask);
    int setAntennaSequence(const QList<QPair<uchar, ulong>> &sequence);
    int setWorkingAntenna(uchar antenna);
    int sendHeartBeat();

private:
    // Set Reader Name and Set Reader Location: a Latin-1 text of at most
    // MAX_DEVICE_TEXT_LENGTH characters.
    int setDeviceText(uchar cmd2, const QString &displayName, const QString &exchangeName,
                      const QString &trying, const QString &tooLarge, const QString &text);
    // Send of a command without a reply; ownSendError is traced after the exchange's line.
    int sendConfigCommandWithoutReply(uchar cmd1, uchar cmd2, const QByteArray &payload,
                                      const QString &exchangeName, const QString &ownSendError,
                                      bool settle);
    // A failed argument test, before anything is sent: the " - NOK - Data" error.
    int refuseArguments(const QString &displayName);

public:
signals:
    void heartBeat();
    void cyclicInventory(QzatGlobal::TagEvent tagInfo);
    void stateChanged(int newState);
    void statusRegisterChanged(qulonglong statusRegister);
    void bootUpFinished(bool finished);
    void notification(uchar id, QByteArray data);
    void applicationInterrupt(QByteArray data);
    void gpioValuesChanged(ulong gpioValues);

public slots:
    void deviceWasRemoved() override;

private slots:
    void heartBeatISR(QByteArray payload);
    void cyclicInventoryISR(QByteArray payload);
    void stateChangedISR(QByteArray payload);
    void statusRegChangedISR(QByteArray payload);
    void bootUpFinishedISR(QByteArray payload);
    void notificationISR(QByteArray payload);
    void applicationISR(QByteArray payload);
    void operationResultISR(QByteArray payload);
    void gpioValuesChangedISR(QByteArray payload);

    void _q_emit_heartBeat();
    void _q_emit_cyclicInventory(QzatGlobal::TagEvent tagInfo);
    void _q_emit_stateChanged(int newState);
    void _q_emit_statusRegisterChanged(qulonglong statusRegister);
    void _q_emit_bootUpFinished(bool finished);
    void _q_emit_notification(uchar id, QByteArray data);
    void _q_emit_applicationInterrupt(QByteArray data);
    void _q_emit_gpioValuesChanged(ulong gpioValues);

protected:
    void computeData(const QByteArray &data) override;
    void computeMessage(const QByteArray &frame) override;
    void parserError(uint state, const QByteArray &buffer, uchar cmd1, uchar cmd2);

    int m_lastReturnCode = 0;
    QzatMessageQueue pendingQueue;
    std::atomic<int> pendingTimeoutMs{10000};

    // The receive side of the codec; worker thread only.
    QzatZatFrameParser parser;

    // Written by sendCommand (caller's thread); lastFrameByCommand is also taken out by the
    // resend after a parser error (worker thread). Guarded by lastSentMutex.
    QByteArray lastSentFrame;
    mutable QMutex lastSentMutex;
    QMap<int, QByteArray> lastFrameByCommand;

    bool useNewRfCommands = true;
};

#endif // QZATPROTOCOLHANDLERZAT_H
